package e2e

// Stand-in `docker` and `curl` for the black-box tests.
//
//	fakes := NewFakes(t, "docker", "curl")        // a PATH directory holding only these
//	fakes.Docker(fakeproc.Case{Match: map[string]fakeproc.Action{"info": {Exit: 1}}})
//	fakes.Curl(fakeproc.Case{Default: fakeproc.Action{Stdout: "764\n"}})
//	env := fakes.Env()                            // PATH and the KX_FAKE_* variables for kx
//	... run kx with env ...
//	calls := fakes.DockerCalls(t)                 // []fakeproc.Record in run order
//
// Without a case a stand-in prints nothing and exits 0. PATH holds nothing but
// the chosen stand-ins, so a tool left out is "not installed".

import (
	"crypto/sha256"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"runtime"
	"strings"
	"sync"
	"testing"

	"kx/testbed/fakeproc"
)

// Fakes is one test's set of stand-in tools.
type Fakes struct {
	Dir  string // the PATH directory
	work string
}

var fakeTools = map[string]string{"docker": "kx/testbed/fakedocker", "curl": "kx/testbed/fakecurl"}

var (
	fakeBuildOnce sync.Once
	fakeBuildDir  string
	fakeBuildErr  error
)

// NewFakes makes a PATH directory holding the named stand-ins ("docker", "curl").
func NewFakes(t *testing.T, tools ...string) *Fakes {
	t.Helper()
	fakeBuildOnce.Do(func() { fakeBuildDir, fakeBuildErr = buildFakeTools() })
	if fakeBuildErr != nil {
		t.Fatalf("building the stand-in tools: %v", fakeBuildErr)
	}
	f := &Fakes{Dir: t.TempDir(), work: t.TempDir()}
	for _, tool := range tools {
		if _, ok := fakeTools[tool]; !ok {
			t.Fatalf("no stand-in named %q", tool)
		}
		if err := os.Symlink(filepath.Join(fakeBuildDir, tool), filepath.Join(f.Dir, tool)); err != nil {
			t.Fatal(err)
		}
	}
	return f
}

// Docker sets the case of the stand-in docker.
func (f *Fakes) Docker(c fakeproc.Case) { f.writeCase("docker", c) }

// Curl sets the case of the stand-in curl.
func (f *Fakes) Curl(c fakeproc.Case) { f.writeCase("curl", c) }

// Env is the environment that points kx at the stand-ins.
func (f *Fakes) Env() []string {
	env := []string{"PATH=" + f.Dir}
	for _, tool := range []string{"docker", "curl"} {
		env = append(env,
			fmt.Sprintf("KX_FAKE_%s_CASE=%s", upper(tool), f.path(tool, "case")),
			fmt.Sprintf("KX_FAKE_%s_LOG=%s", upper(tool), f.path(tool, "log")))
	}
	return env
}

// DockerCalls returns the recorded runs of docker, in order.
func (f *Fakes) DockerCalls(t *testing.T) []fakeproc.Record { return f.calls(t, "docker") }

// CurlCalls returns the recorded runs of curl, in order.
func (f *Fakes) CurlCalls(t *testing.T) []fakeproc.Record { return f.calls(t, "curl") }

func (f *Fakes) calls(t *testing.T, tool string) []fakeproc.Record {
	t.Helper()
	recs, err := fakeproc.ReadLog(f.path(tool, "log"))
	if err != nil {
		t.Fatal(err)
	}
	return recs
}

func (f *Fakes) writeCase(tool string, c fakeproc.Case) {
	data, err := json.Marshal(c)
	if err == nil {
		err = os.WriteFile(f.path(tool, "case"), data, 0o644)
	}
	if err != nil {
		panic(err)
	}
}

func (f *Fakes) path(tool, kind string) string {
	return filepath.Join(f.work, tool+"."+kind+".json")
}

func upper(tool string) string {
	if tool == "docker" {
		return "DOCKER"
	}
	return "CURL"
}

// buildFakeTools builds each stand-in once into a directory named after a hash
// of their sources, so repeated runs reuse it and nothing piles up in the
// temporary directory.
func buildFakeTools() (string, error) {
	_, here, _, _ := runtime.Caller(0)
	root := filepath.Join(filepath.Dir(here), "..", "..")
	hash := sha256.New()
	for _, dir := range []string{"fakeproc", "fakedocker", "fakecurl"} {
		files, _ := filepath.Glob(filepath.Join(root, "testbed", dir, "*.go"))
		for _, file := range files {
			data, err := os.ReadFile(file)
			if err != nil {
				return "", err
			}
			fmt.Fprintf(hash, "%s %d\n", filepath.Base(file), len(data))
			hash.Write(data)
		}
	}
	final := filepath.Join(os.TempDir(), "kx-e2e-fakes-"+hex.EncodeToString(hash.Sum(nil))[:16])
	if _, err := os.Stat(filepath.Join(final, "curl")); err == nil {
		return final, nil
	}
	staging, err := os.MkdirTemp(os.TempDir(), "kx-e2e-fakes-build-")
	if err != nil {
		return "", err
	}
	defer os.RemoveAll(staging)
	for tool, pkg := range fakeTools {
		cmd := exec.Command("go", "build", "-o", filepath.Join(staging, tool), pkg)
		cmd.Dir = root
		if out, err := cmd.CombinedOutput(); err != nil {
			return "", fmt.Errorf("go build %s: %v\n%s", pkg, err, out)
		}
	}
	// Another test binary may have won the race; its directory is as good.
	if err := os.Rename(staging, final); err != nil {
		if _, statErr := os.Stat(filepath.Join(final, "curl")); statErr != nil {
			return "", err
		}
	}
	return final, nil
}

// The stand-ins themselves: what they record and how they answer.
func TestFakesRecordAndAnswer(t *testing.T) {
	fakes := NewFakes(t, "docker")
	fakes.Docker(fakeproc.Case{
		Match: map[string]fakeproc.Action{
			"login": {Stdout: "Login Succeeded\n", Stderr: "warn\n", Exit: 0},
			"ps":    {Exit: 125},
			"run":   {Signal: 9},
		},
		Default: fakeproc.Action{Stdout: "ab", Repeat: 3},
	})
	run := func(stdin string, args ...string) (string, *exec.ExitError) {
		cmd := exec.Command(filepath.Join(fakes.Dir, "docker"), args...)
		cmd.Env = fakes.Env()
		cmd.Stdin = strings.NewReader(stdin)
		out, err := cmd.Output()
		exitErr, _ := err.(*exec.ExitError)
		if err != nil && exitErr == nil {
			t.Fatal(err)
		}
		return string(out), exitErr
	}
	if out, err := run("secret", "login", "-u", "bearer", "--password-stdin", "reg"); out != "Login Succeeded\n" || err != nil {
		t.Errorf("login: %q %v", out, err)
	}
	if _, err := run("", "-H", "h:8443", "ps"); err == nil || err.ExitCode() != 125 {
		t.Errorf("ps: %v, want exit status 125", err)
	}
	if _, err := run("", "--tlsverify", "run", "-d", "img"); err == nil || err.String() != "signal: killed" {
		t.Errorf("run: %v, want killed", err)
	}
	if out, _ := run("", "--tlscacert", "/x", "images"); out != "ababab" {
		t.Errorf("default: %q", out)
	}
	calls := fakes.DockerCalls(t)
	if len(calls) != 4 {
		t.Fatalf("%d calls recorded, want 4", len(calls))
	}
	if got := calls[0]; got.Stdin != "secret" || len(got.Args) != 5 || got.Args[4] != "reg" {
		t.Errorf("login record: %+v", got)
	}
	if calls[3].Args[1] != "/x" {
		t.Errorf("images record: %+v", calls[3])
	}
}
