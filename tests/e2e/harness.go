// Package e2e runs the built kx binary as the cf host would, under the
// stand-in host of kx/testbed/hostlib, and compares what it did: standard
// output and error byte for byte, the exit status, the host calls it made,
// and the files it left.
//
// A test states a Case and checks the Result:
//
//	r := e2e.RunKx(t, e2e.Case{
//		Words: []string{"kx", "group", "list"},
//		Host:  e2e.LoggedIn(),
//	})
//	e2e.Check(t, r, e2e.Want{Stdout: "...", ExitStatus: 0})
//
// The binary comes from the environment variable KX_BIN; without it every
// test fails, unless KX_E2E=skip asks for them to be skipped. Each run gets a
// fresh HOME and a clean environment (see BaseEnv), so nothing of the
// developer's own cf or kx set-up leaks in.
package e2e

import (
	"bytes"
	"fmt"
	"io"
	"io/fs"
	"os"
	"path/filepath"
	"sort"
	"strings"
	"testing"
	"time"

	"kx/testbed/hostlib"
)

// Case is one invocation of kx under the stand-in host.
type Case struct {
	// The words after the port: {"SendMetadata"} is the install-time metadata
	// request, {"kx", ...} a command run.
	Words []string
	// What the host answers.
	Host hostlib.Answers
	// "NAME=value" entries set over BaseEnv, later ones winning (so
	// Env: fakes.Env() puts the stand-in tools on PATH), and names of
	// variables to leave out.
	Env   []string
	Unset []string
	// Standard input of a command run.
	Stdin string
	// Standard output is a pipe whose reader has already gone (as in
	// `cf kx init | head -3` once head has ended): Result.Stdout stays empty.
	ClosedStdout bool
	// HOME; "" is a fresh temporary directory. The working directory is HOME
	// unless Dir says otherwise.
	Home string
	Dir  string
	// Killed after this long; 0 is a minute (sanitizer builds are slow).
	Timeout time.Duration
	// Runs kx with this directory as its root; Home and Dir are then paths
	// inside it, and the binary is /kx (see static_test.go).
	Root string
}

// Result is what the run produced.
type Result struct {
	Stdout     string
	Stderr     string
	ExitStatus int
	Home       string // the HOME it ran with
	Port       int    // the port it was given
	hostlib.Record
}

// Want is what a test expects. Calls, when not nil, is compared with
// Result.CallList.
type Want struct {
	Stdout     string
	Stderr     string
	ExitStatus int
	Calls      []string
}

// Binary returns the kx binary under test. Without one the test fails: a
// suite that skips everything must not pass unnoticed; KX_E2E=skip skips.
func Binary(t testing.TB) string {
	t.Helper()
	bin := os.Getenv("KX_BIN")
	if bin == "" {
		if os.Getenv("KX_E2E") == "skip" {
			t.Skip("KX_E2E=skip")
		}
		t.Fatal("KX_BIN is not set: build kx and run with KX_BIN=<build dir>/kx (or KX_E2E=skip to skip)")
	}
	return bin
}

// BaseEnv is the environment every run starts from: HOME, PATH from this
// process, colour off, and the sanitizer settings of a sanitizer build.
func BaseEnv(home string) map[string]string {
	env := map[string]string{
		"HOME":          home,
		"PATH":          os.Getenv("PATH"),
		"NIMBARA_COLOR": "false",
	}
	for _, name := range []string{"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"} {
		if value, ok := os.LookupEnv(name); ok {
			env[name] = value
		}
	}
	return env
}

// LoggedIn is a host with a user logged in and a target set.
func LoggedIn() hostlib.Answers {
	return hostlib.Answers{
		LoggedIn:   true,
		Endpoint:   "https://api.ostrel.example",
		Token:      "bearer eyJhbGciOiJIUzI1NiJ9.e30.c2ln",
		SpaceGuid:  "space-guid-1",
		SpaceName:  "dev",
		OrgGuid:    "org-guid-1",
		OrgName:    "acme",
		User:       "ann@example.com",
		APIVersion: "3.99.0",
	}
}

// RunKx runs the case and returns its result; a run that cannot start or
// times out fails the test.
func RunKx(t testing.TB, c Case) Result {
	t.Helper()
	bin := Binary(t)
	home := c.Home
	if home == "" {
		home = t.TempDir()
	}
	env := BaseEnv(home)
	for _, entry := range c.Env {
		name, value, _ := strings.Cut(entry, "=")
		env[name] = value
	}
	for _, name := range c.Unset {
		delete(env, name)
	}
	dir := c.Dir
	if dir == "" {
		dir = home
	}
	timeout := c.Timeout
	if timeout == 0 {
		timeout = time.Minute
	}

	if c.Root != "" {
		bin = "/kx"
	}
	var stdout, stderr bytes.Buffer
	var stdoutWriter io.Writer = &stdout
	if c.ClosedStdout {
		reader, writer, err := os.Pipe()
		if err != nil {
			t.Fatal(err)
		}
		reader.Close()
		defer writer.Close()
		stdoutWriter = writer // an *os.File: kx gets the pipe itself, not a copier
	}
	outcome, err := hostlib.Run(c.Host, hostlib.Invocation{
		Root:    c.Root,
		Binary:  bin,
		Words:   c.Words,
		Env:     envList(env),
		Dir:     dir,
		Stdin:   strings.NewReader(c.Stdin),
		Stdout:  stdoutWriter,
		Stderr:  &stderr,
		Timeout: timeout,
	})
	if err != nil {
		t.Fatalf("running %s %q: %v", bin, c.Words, err)
	}
	if outcome.TimedOut {
		t.Fatalf("%q: killed after %v\nstdout:\n%s\nstderr:\n%s", c.Words, timeout, stdout.String(), stderr.String())
	}
	if outcome.Signal != 0 {
		t.Errorf("%q: ended by %v\nstderr:\n%s", c.Words, outcome.Signal, stderr.String())
	}
	return Result{
		Stdout:     stdout.String(),
		Stderr:     stderr.String(),
		ExitStatus: outcome.ExitStatus,
		Home:       home,
		Port:       outcome.Port,
		Record:     outcome.Record,
	}
}

// CallList is the host calls as `Method("arg")`, in order.
func (r Result) CallList() []string {
	list := make([]string, len(r.Calls))
	for i, call := range r.Calls {
		list[i] = call.String()
	}
	return list
}

// Check compares the result with what the test wants and reports every
// difference at once.
func Check(t testing.TB, r Result, w Want) {
	t.Helper()
	if r.Stdout != w.Stdout {
		t.Errorf("stdout:\n got %q\nwant %q", r.Stdout, w.Stdout)
	}
	if r.Stderr != w.Stderr {
		t.Errorf("stderr:\n got %q\nwant %q", r.Stderr, w.Stderr)
	}
	if r.ExitStatus != w.ExitStatus {
		t.Errorf("exit status %d, want %d", r.ExitStatus, w.ExitStatus)
	}
	if w.Calls != nil && fmt.Sprint(r.CallList()) != fmt.Sprint(w.Calls) {
		t.Errorf("host calls:\n got %q\nwant %q", r.CallList(), w.Calls)
	}
}

// ReadTree returns every regular file below root as relative path to
// content, for comparing the files a command left behind.
func ReadTree(t testing.TB, root string) map[string]string {
	t.Helper()
	files := map[string]string{}
	err := filepath.WalkDir(root, func(path string, entry fs.DirEntry, err error) error {
		if err != nil || !entry.Type().IsRegular() {
			return err
		}
		data, err := os.ReadFile(path)
		if err != nil {
			return err
		}
		rel, _ := filepath.Rel(root, path)
		files[rel] = string(data)
		return nil
	})
	if err != nil {
		t.Fatalf("reading %s: %v", root, err)
	}
	return files
}

// WriteFiles creates files below root from relative path to content,
// making directories as needed: a HOME prepared before a run.
func WriteFiles(t testing.TB, root string, files map[string]string) {
	t.Helper()
	for rel, content := range files {
		path := filepath.Join(root, rel)
		if err := os.MkdirAll(filepath.Dir(path), 0o755); err != nil {
			t.Fatal(err)
		}
		if err := os.WriteFile(path, []byte(content), 0o644); err != nil {
			t.Fatal(err)
		}
	}
}

func envList(env map[string]string) []string {
	list := make([]string, 0, len(env))
	for name, value := range env {
		list = append(list, name+"="+value)
	}
	sort.Strings(list)
	return list
}
