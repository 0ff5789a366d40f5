package e2e

// The service fixture: kx run by a user who has run init, against a stand-in
// container service of the test's own.
//
//	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
//		Reply: servicelib.Reply{Body: `[{"Id":"g1","Name":"web"}]`}})
//	r := f.Run(t, "kx", "group", "list")
//	Check(t, r, Want{Stdout: "...", ExitStatus: 0})
//	f.CheckRequests(t, "GET /v3/containers/groups")
//
// Each fixture starts its service on a loopback address of its own (port
// 8443, as every service URL has it), so tests may call t.Parallel(). HOME is
// a fresh directory holding what a successful init leaves: the configuration
// file naming the service's address, and the certificate directory with the
// service's CA and a client pair it issued. Routes can be added later with
// f.Service.Handle, and HOME changed freely (e.g. to remove key.pem) before a
// run.

import (
	"fmt"
	"os"
	"path/filepath"
	"testing"

	"kx/testbed/servicelib"
)

// FixtureRegistry is the registry host written into the fixture's configuration.
const FixtureRegistry = "registry.ostrel.test"

// ServiceFixture is one stand-in service and the HOME of an initialised user.
type ServiceFixture struct {
	Service *servicelib.Service
	Home    string
}

// NewServiceFixture starts a service answering routes (paths begin with
// "/v3") and writes the user's state. Without KX_BIN the test ends first (see Binary).
func NewServiceFixture(t *testing.T, routes ...servicelib.Route) *ServiceFixture {
	t.Helper()
	Binary(t)
	return NewServiceFixtureCase(t, servicelib.Case{Routes: routes})
}

// NewServiceFixtureCase is NewServiceFixture with a whole service case, e.g.
// one whose server presents an untrusted certificate.
func NewServiceFixtureCase(t *testing.T, c servicelib.Case) *ServiceFixture {
	t.Helper()
	Binary(t)
	service := servicelib.StartT(t, c)
	home := t.TempDir()
	if err := service.WriteUserState(home, service.Host(), FixtureRegistry); err != nil {
		t.Fatalf("writing the user's state: %v", err)
	}
	return &ServiceFixture{Service: service, Home: home}
}

// Run runs kx with the words under a logged-in host, in the fixture's HOME.
func (f *ServiceFixture) Run(t *testing.T, words ...string) Result {
	t.Helper()
	return f.RunCase(t, Case{Words: words})
}

// RunCase runs a case in the fixture's HOME; a case without host answers gets
// a logged-in host (LoggedIn).
func (f *ServiceFixture) RunCase(t *testing.T, c Case) Result {
	t.Helper()
	if c.Home == "" {
		c.Home = f.Home
	}
	if !c.Host.LoggedIn && c.Host.Endpoint == "" {
		c.Host = LoggedIn()
	}
	return RunKx(t, c)
}

// CertDir is the certificate directory of the service host: ca.pem,
// server.pem, cert.pem and key.pem.
func (f *ServiceFixture) CertDir() string {
	return filepath.Join(f.Home, ".vor", "certs", f.Service.Host())
}

// RemoveCertFile deletes one file of the certificate directory.
func (f *ServiceFixture) RemoveCertFile(t *testing.T, name string) {
	t.Helper()
	if err := os.Remove(filepath.Join(f.CertDir(), name)); err != nil {
		t.Fatal(err)
	}
}

// WriteCertFile replaces one file of the certificate directory.
func (f *ServiceFixture) WriteCertFile(t *testing.T, name, contents string) {
	t.Helper()
	if err := os.WriteFile(filepath.Join(f.CertDir(), name), []byte(contents), 0o600); err != nil {
		t.Fatal(err)
	}
}

// Requests is what the service received, in order.
func (f *ServiceFixture) Requests() []servicelib.Request { return f.Service.Requests() }

// CheckRequests compares the requests received with the wanted request lines
// and checks that each came with the client pair the fixture wrote. Call it
// with no lines to check that nothing was sent.
func (f *ServiceFixture) CheckRequests(t *testing.T, want ...string) []servicelib.Request {
	t.Helper()
	got := f.Requests()
	lines := make([]string, len(got))
	for i, r := range got {
		lines[i] = r.Line()
		if r.ClientCert != servicelib.CertValid {
			t.Errorf("%s: client certificate %s, want %s", lines[i], r.ClientCert, servicelib.CertValid)
		}
	}
	if fmt.Sprint(lines) != fmt.Sprint(want) {
		t.Errorf("requests:\n got %q\nwant %q", lines, want)
	}
	return got
}

// CheckNoTokenHeaders checks that no request carried the access token or the
// space identifier.
func CheckNoTokenHeaders(t *testing.T, requests []servicelib.Request) {
	t.Helper()
	for _, r := range requests {
		for _, name := range []string{"X-Auth-Token", "X-Auth-Project-Id"} {
			if values, ok := r.Header[name]; ok {
				t.Errorf("%s carried %s %q", r.Line(), name, values)
			}
		}
	}
}
