package e2e

// The table runner of the commands that send a JSON body (group create, group
// update, route map and unmap): what kx prints, and the one request it sends
// with its body compared byte for byte.

import (
	"net/http"
	"strings"
	"testing"

	"kx/testbed/hostlib"
	"kx/testbed/servicelib"
)

// fixtureToken is the access token of LoggedIn less its type and blank: what
// the route commands send in X-Auth-Token.
const fixtureToken = "eyJhbGciOiJIUzI1NiJ9.e30.c2ln"

type bodyCase struct {
	name  string
	words []string // after "kx"
	// The path the service answers and the body kx must send to it; an empty
	// path means nothing may be sent.
	path  string
	body  string
	reply servicelib.Reply
	env   []string
	host  *hostlib.Answers // nil: LoggedIn
	setup func(t *testing.T, f *ServiceFixture)
	// Expected output; "{host}" stands for the service host (https://<address>),
	// "{base}" for the service URL base ({host}:8443/v3) and "{certs}" for the
	// certificate directory.
	stdout string
	stderr string
	exit   int
	// The token headers the request must carry; nil: neither may be sent.
	tokenHeaders *tokenHeaders
}

type tokenHeaders struct{ token, space string }

func runBodyCases(t *testing.T, method string, cases []bodyCase) {
	t.Helper()
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			reply := c.reply
			if reply.Status == 0 {
				reply.Status = http.StatusOK
			}
			var f *ServiceFixture
			if c.path == "" {
				f = NewServiceFixture(t)
			} else {
				f = NewServiceFixture(t, servicelib.Route{Method: method, Path: c.path, Reply: reply})
			}
			if c.setup != nil {
				c.setup(t, f)
			}
			run := Case{Words: append([]string{"kx"}, c.words...), Env: c.env}
			if c.host != nil {
				run.Host = *c.host
			}
			r := f.RunCase(t, run)
			expand := strings.NewReplacer("{host}", "https://"+f.Service.Host(),
				"{base}", f.Service.BaseURL()+"/v3", "{certs}", f.CertDir())
			Check(t, r, Want{Stdout: expand.Replace(c.stdout), Stderr: c.stderr, ExitStatus: c.exit})
			if c.path == "" {
				f.CheckRequests(t)
				return
			}
			requests := f.CheckRequests(t, method+" "+c.path)
			if len(requests) != 1 {
				return
			}
			checkJSONBodyRequest(t, requests[0], c.body, c.tokenHeaders)
		})
	}
}

func checkJSONBodyRequest(t *testing.T, r servicelib.Request, body string, token *tokenHeaders) {
	t.Helper()
	if string(r.Body) != body {
		t.Errorf("body:\n got %s\nwant %s", r.Body, body)
	}
	for _, name := range []string{"Accept", "Content-Type"} {
		if got := r.Header.Values(name); len(got) != 1 || got[0] != "application/json" {
			t.Errorf("%s: %q, want application/json", name, got)
		}
	}
	if token == nil {
		CheckNoTokenHeaders(t, []servicelib.Request{r})
		return
	}
	for name, want := range map[string]string{"X-Auth-Token": token.token, "X-Auth-Project-Id": token.space} {
		if got, ok := r.Header[name]; !ok || len(got) != 1 || got[0] != want {
			t.Errorf("%s: %q (present %v), want %q", name, got, ok, want)
		}
	}
}

// removeCertFile is a setup step that takes one file of the key pair away.
func removeCertFile(name string) func(*testing.T, *ServiceFixture) {
	return func(t *testing.T, f *ServiceFixture) { f.RemoveCertFile(t, name) }
}
