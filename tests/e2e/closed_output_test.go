package e2e

// Standard output whose reader has gone (`cf kx init | head -3` once head has
// ended): a write that fails is ignored, so every command runs to its end
// and exits with the status it would have had; only a log stops early, since
// nobody can see the rest of it.

import (
	"os"
	"path/filepath"
	"reflect"
	"testing"

	"kx/testbed/servicelib"
)

func TestInitIntoAClosedPipeCompletes(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := t.TempDir()
	r := RunKx(t, Case{Words: []string{"kx", "init", "--host", e.svc.Host()}, Host: LoggedIn(), Home: home,
		Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile), ClosedStdout: true})
	Check(t, r, Want{})
	e.checkStoredBundle(t, home)
	checkConfig(t, home, e.svc.Host(), initRegHost)
	if _, err := os.Stat(filepath.Join(home, ".vor", "ostrel-containers")); err != nil {
		t.Errorf("no wrapper script: %v", err)
	}
	want := [][]string{{"info"}, loginArgs, finalCheckArgs(e.certDir(home), e.svc.Host())}
	if got := dockerArgs(e.fakes.DockerCalls(t)); !reflect.DeepEqual(got, want) {
		t.Errorf("docker runs:\n got %q\nwant %q", got, want)
	}
}

func TestGroupListIntoAClosedPipeExitsZero(t *testing.T) {
	t.Parallel()
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
		Reply: servicelib.Reply{Body: `[{"Id":"g1","Name":"web"}]`}})
	r := f.RunCase(t, Case{Words: []string{"kx", "group", "list"}, ClosedStdout: true})
	Check(t, r, Want{})
	f.CheckRequests(t, "GET /v3/containers/groups")
}

// A log of a terabyte, which no run could download, ends as soon as kx finds
// standard output gone.
func TestLogIntoAClosedPipeStopsReading(t *testing.T) {
	t.Parallel()
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c1/logs",
		Reply: servicelib.Reply{Fault: servicelib.FaultHuge, HugeBytes: 1 << 40, Chunked: true}})
	r := f.RunCase(t, Case{Words: []string{"kx", "logs", "c1"}, ClosedStdout: true})
	Check(t, r, Want{})
}
