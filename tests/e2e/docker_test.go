package e2e

import (
	"os"
	"path/filepath"
	"reflect"
	"strings"
	"testing"

	"kx/testbed/fakeproc"
)

const dockerServiceHost = "containers-api.test.ostrel.example"

// dockerHome is an initialised user's home as far as the pass-through
// cares: a configuration naming the service host and its certificate
// directory (whose files docker itself reads, not kx).
func dockerHome(t *testing.T) (home, certDir string) {
	home = t.TempDir()
	certDir = filepath.Join(home, ".vor", "certs", dockerServiceHost)
	mustMkdir(t, certDir)
	writeConfigFile(t, home, "tkr_host = "+dockerServiceHost+"\nreg_host = registry.test.ostrel.example\n\n")
	return home, certDir
}

func writeConfigFile(t *testing.T, home, text string) {
	t.Helper()
	mustMkdir(t, filepath.Join(home, ".vor"))
	if err := os.WriteFile(filepath.Join(home, ".vor", "vor-cfg.ini"), []byte(text), 0o644); err != nil {
		t.Fatal(err)
	}
}

func mustMkdir(t *testing.T, dir string) {
	t.Helper()
	if err := os.MkdirAll(dir, 0o755); err != nil {
		t.Fatal(err)
	}
}

// tlsFlags are the five words that point docker at the service.
func tlsFlags(certDir string) []string {
	return []string{
		"--tlsverify",
		"--tlscacert=" + certDir + "/ca.pem",
		"--tlscert=" + certDir + "/cert.pem",
		"--tlskey=" + certDir + "/key.pem",
		"-H=" + dockerServiceHost + ":8443",
	}
}

const (
	notSupported   = "FAILED\nCommand was not supported. See 'cf kx help' for a list of supported commands.\n\n"
	dockerNotFound = "FAILED\nDocker was not found.\n"
)

// The words the user gives reach docker after the TLS flags, with "-d" put
// in front of a run that is not interactive; docker's output and error
// output both appear on kx's standard output.
func TestDockerPassThrough(t *testing.T) {
	cases := []struct {
		name     string
		words    []string
		stdin    string
		toDocker []string
		action   fakeproc.Action
		wantOut  string
		wantExit int
	}{
		{name: "run detached", words: []string{"kx", "run", "nginx"},
			toDocker: []string{"run", "-d", "nginx"},
			action:   fakeproc.Action{Stdout: "4f2a9c\n"}, wantOut: "4f2a9c\n"},
		{name: "run interactive", words: []string{"kx", "run", "-it", "alpine", "sh"}, stdin: "echo hi\nexit\n",
			toDocker: []string{"run", "-it", "alpine", "sh"},
			action:   fakeproc.Action{Stdout: "hi\n"}, wantOut: "hi\n"},
		{name: "run alone", words: []string{"kx", "run"},
			toDocker: []string{"run"}},
		{name: "ps with an option", words: []string{"kx", "ps", "-a"},
			toDocker: []string{"ps", "-a"},
			action:   fakeproc.Action{Stdout: "CONTAINER ID   IMAGE\n", Stderr: "WARNING: 100%s sure\n"},
			wantOut:  "CONTAINER ID   IMAGE\nWARNING: 100%s sure\n"},
		{name: "build", words: []string{"kx", "build", "-t", "web:1", "."},
			toDocker: []string{"build", "-t", "web:1", "."},
			action:   fakeproc.Action{Stdout: "Successfully built 0e5574283393\n"},
			wantOut:  "Successfully built 0e5574283393\n"},
		{name: "rmi", words: []string{"kx", "rmi", "web:1"},
			toDocker: []string{"rmi", "web:1"},
			action:   fakeproc.Action{Stdout: "Untagged: web:1\n"}, wantOut: "Untagged: web:1\n"},
		{name: "words are never read by a shell", words: []string{"kx", "ps", "--filter", "name=$(touch x); `id` *"},
			toDocker: []string{"ps", "--filter", "name=$(touch x); `id` *"}},
		{name: "a later -v stays a docker word", words: []string{"kx", "ps", "-v"},
			toDocker: []string{"ps", "-v"}},
		{name: "docker exits 1", words: []string{"kx", "bogus"},
			toDocker: []string{"bogus"},
			action:   fakeproc.Action{Stderr: "docker: 'bogus' is not a docker command.\n", Exit: 1},
			wantOut:  "docker: 'bogus' is not a docker command.\n" + notSupported, wantExit: 1},
		{name: "docker exits 125", words: []string{"kx", "run", "nginx"},
			toDocker: []string{"run", "-d", "nginx"},
			action:   fakeproc.Action{Stderr: "docker: Error response from daemon.\n", Exit: 125},
			wantOut:  "docker: Error response from daemon.\n" + dockerNotFound, wantExit: 1},
		{name: "docker killed by a signal", words: []string{"kx", "images"},
			toDocker: []string{"images"},
			action:   fakeproc.Action{Stdout: "REPOSITORY\n", Signal: 9},
			wantOut:  "REPOSITORY\n" + dockerNotFound, wantExit: 1},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home, certDir := dockerHome(t)
			fakes := NewFakes(t, "docker", "curl")
			fakes.Docker(fakeproc.Case{Default: c.action})
			r := RunKx(t, Case{Words: c.words, Host: LoggedIn(), Home: home, Env: fakes.Env(), Stdin: c.stdin})
			Check(t, r, Want{Stdout: c.wantOut, ExitStatus: c.wantExit})

			calls := fakes.DockerCalls(t)
			if len(calls) != 1 {
				t.Fatalf("docker ran %d times, want once", len(calls))
			}
			if want := append(tlsFlags(certDir), c.toDocker...); !reflect.DeepEqual(calls[0].Args, want) {
				t.Errorf("docker arguments:\n got %q\nwant %q", calls[0].Args, want)
			}
			if calls[0].Stdin != c.stdin {
				t.Errorf("docker read %q from its standard input, want %q", calls[0].Stdin, c.stdin)
			}
			if fds := calls[0].Fds; fds[1] != fds[2] {
				t.Errorf("docker's standard error %s is not its standard output %s", fds[2], fds[1])
			}
			if curl := fakes.CurlCalls(t); len(curl) != 0 {
				t.Errorf("the pass-through ran curl: %q", curl)
			}
		})
	}
}

// Before docker is started: the certificate directory must exist, and docker
// must be on PATH.
func TestDockerPassThroughRefusals(t *testing.T) {
	notInitialized := "FAILED\nThe Ostrel Containers CLI must be initialized. Enter \"cf kx init\" to initialize it.\n\n"
	cases := []struct {
		name    string
		prepare func(t *testing.T, home, certDir string)
		tools   []string
		want    string
	}{
		{name: "certificate directory missing", tools: []string{"docker"},
			prepare: func(t *testing.T, home, certDir string) { os.RemoveAll(certDir) },
			want:    notInitialized},
		{name: "certificate directory unreachable", tools: []string{"docker"},
			prepare: func(t *testing.T, home, certDir string) {
				certs := filepath.Dir(certDir)
				os.RemoveAll(certs)
				if err := os.WriteFile(certs, nil, 0o644); err != nil {
					t.Fatal(err)
				}
			},
			want: "FAILED\nstat {certDir}: not a directory\n"},
		{name: "docker not installed", tools: nil, want: dockerNotFound},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home, certDir := dockerHome(t)
			if c.prepare != nil {
				c.prepare(t, home, certDir)
			}
			fakes := NewFakes(t, c.tools...)
			r := RunKx(t, Case{Words: []string{"kx", "ps"}, Host: LoggedIn(), Home: home, Env: fakes.Env()})
			Check(t, r, Want{Stdout: strings.ReplaceAll(c.want, "{certDir}", certDir), ExitStatus: 1})
			if calls := fakes.DockerCalls(t); len(calls) != 0 {
				t.Errorf("docker ran: %q", calls)
			}
		})
	}
}

// With colours on, FAILED and the help command are coloured; with debug on,
// the two trace lines show the vector handed to docker and kx's own words,
// each a list inside the trace's brackets.
func TestDockerPassThroughColoursAndTrace(t *testing.T) {
	t.Run("colours", func(t *testing.T) {
		t.Parallel()
		home, _ := dockerHome(t)
		fakes := NewFakes(t, "docker")
		fakes.Docker(fakeproc.Case{Default: fakeproc.Action{Exit: 1}})
		r := RunKx(t, Case{Words: []string{"kx", "bogus"}, Host: LoggedIn(), Home: home,
			Env: append(fakes.Env(), "NIMBARA_COLOR=true")})
		Check(t, r, Want{ExitStatus: 1, Stdout: "\x1b[1;31mFAILED\x1b[0m\nCommand was not supported. See '" +
			"\x1b[1;33mcf kx help\x1b[0m' for a list of supported commands.\n\n"})
	})
	t.Run("trace", func(t *testing.T) {
		t.Parallel()
		home, certDir := dockerHome(t)
		fakes := NewFakes(t, "docker")
		r := RunKx(t, Case{Words: []string{"kx", "-v", "run", "nginx"}, Host: LoggedIn(), Home: home, Env: fakes.Env()})
		vector := strings.Join(append(tlsFlags(certDir), "run", "-d", "nginx"), " ")
		Check(t, r, Want{Stdout: "tkrHost in not login cmd [https://" + dockerServiceHost + "]\n" +
			"Handled by Docker CLi [[" + vector + "]]\n" +
			"Current in args [[kx run nginx]]\n"})
	})
}
