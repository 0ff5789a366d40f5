package e2e

// The CA stored beside the client pair: one that cannot be read fails the
// command with the file system's words before any connection, rather than
// the server being of unknown authority; a missing one is passed over.

import (
	"os"
	"path/filepath"
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

func TestStoredCaThatCannotBeReadIsNamed(t *testing.T) {
	// Root reads past permission bits, so the unreadable files here are ones
	// that fail for everybody.
	cases := []struct {
		name  string
		spoil func(t *testing.T, ca string)
		cause string // CA stands for the file's path
	}{
		{"a link that leads to itself", func(t *testing.T, ca string) {
			if err := os.Symlink("ca.pem", ca); err != nil {
				t.Fatal(err)
			}
		}, "open CA: too many levels of symbolic links"},
		{"a directory", func(t *testing.T, ca string) {
			if err := os.Mkdir(ca, 0o700); err != nil {
				t.Fatal(err)
			}
		}, "read CA: is a directory"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t)
			ca := filepath.Join(f.CertDir(), "ca.pem")
			f.RemoveCertFile(t, "ca.pem")
			c.spoil(t, ca)
			for _, words := range [][]string{{"group", "list"}, {"group", "update", "--min", "1", "web"}} {
				r := f.Run(t, append([]string{"kx"}, words...)...)
				Check(t, r, Want{Stdout: "FAILED\n" + strings.Replace(c.cause, "CA", ca, 1) + "\n", ExitStatus: 1})
			}
			f.CheckRequests(t)
			if errs := f.Service.HandshakeErrors(); len(errs) != 0 {
				t.Errorf("connections were opened: %q", errs)
			}
		})
	}
}

func TestStoredCaThatIsMissingIsPassedOver(t *testing.T) {
	t.Parallel()
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
		Reply: servicelib.Reply{Body: `[]`}})
	ca, err := os.ReadFile(filepath.Join(f.CertDir(), "ca.pem"))
	if err != nil {
		t.Fatal(err)
	}
	roots := filepath.Join(t.TempDir(), "roots.pem")
	if err := os.WriteFile(roots, ca, 0o644); err != nil {
		t.Fatal(err)
	}
	f.RemoveCertFile(t, "ca.pem")
	r := f.RunCase(t, Case{Words: []string{"kx", "group", "list"}, Env: []string{"SSL_CERT_FILE=" + roots}})
	Check(t, r, Want{Stdout: groupListHeader, ExitStatus: 0})
	f.CheckRequests(t, "GET /v3/containers/groups")
}
