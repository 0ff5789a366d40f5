package e2e

// init / login: certificate enrolment against the stand-in service, the
// wrapper script, the docker runs and the shell instructions.
//
// The stand-in's CA is trusted through SSL_CERT_FILE, as a user would trust
// a private CA; the service host is the stand-in's loopback address, given
// with the host option. docker is the stand-in of kx/testbed/fakedocker.

import (
	"crypto/tls"
	"encoding/json"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"reflect"
	"strings"
	"sync"
	"testing"

	"kx/testbed/fakeproc"
	"kx/testbed/servicelib"
)

const (
	initRegHost   = "registry.test"
	initNamespace = "ns1"
	// LoggedIn's access token without its type prefix: what init sends.
	initToken    = "eyJhbGciOiJIUzI1NiJ9.e30.c2ln"
	initPassword = initToken + "|org-guid-1"
)

// initEnv is a stand-in service ready to enrol, a CA file that trusts it and
// a stand-in docker.
type initEnv struct {
	svc    *servicelib.Service
	fakes  *Fakes
	caFile string
	bundle map[string]string // what the enrolment reply carries
}

func newInitEnv(t *testing.T, tools ...string) *initEnv {
	t.Helper()
	return newInitEnvFor(t, servicelib.Case{}, tools...)
}

// newInitEnvFor is newInitEnv with a service started from c.
func newInitEnvFor(t *testing.T, c servicelib.Case, tools ...string) *initEnv {
	t.Helper()
	Binary(t)
	svc := servicelib.StartT(t, c)
	e := &initEnv{svc: svc, fakes: NewFakes(t, tools...), caFile: filepath.Join(t.TempDir(), "roots.pem")}
	if err := os.WriteFile(e.caFile, svc.CAPEM(), 0o644); err != nil {
		t.Fatal(err)
	}
	e.newBundle(t)
	svc.Handle(servicelib.Route{Method: "GET", Path: "/v3/registry/namespaces",
		Reply: servicelib.Reply{Body: `{"namespace":"` + initNamespace + `"}`}})
	svc.Handle(servicelib.Route{Method: "GET", Path: "/v3/containers/groups", Reply: servicelib.Reply{Body: "[]"}})
	return e
}

// newBundle makes the service hand out a fresh client pair from now on.
func (e *initEnv) newBundle(t *testing.T) {
	t.Helper()
	e.svc.Handle(e.bundleRoute(t))
}

// bundleRoute is an enrolment route with a fresh client pair, which becomes
// the bundle the stored files are checked against.
func (e *initEnv) bundleRoute(t *testing.T) servicelib.Route {
	t.Helper()
	route, err := e.svc.EnrolmentRoute(initRegHost)
	if err != nil {
		t.Fatal(err)
	}
	e.bundle = map[string]string{}
	if err := json.Unmarshal([]byte(route.Body), &e.bundle); err != nil {
		t.Fatal(err)
	}
	return route
}

// failEnrolment makes the certificate request answer with reply.
func (e *initEnv) failEnrolment(reply servicelib.Reply) {
	e.svc.Handle(servicelib.Route{Method: "PUT", Path: "/v3/tlskey/refresh", Anonymous: true, Reply: reply})
}

func (e *initEnv) run(t *testing.T, home string, words []string, env ...string) Result {
	t.Helper()
	return RunKx(t, Case{
		Words: words,
		Host:  LoggedIn(),
		Home:  home,
		Env:   append(append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile), env...),
	})
}

func (e *initEnv) init(t *testing.T, home string, env ...string) Result {
	t.Helper()
	return e.run(t, home, []string{"kx", "init", "--host", e.svc.Host()}, env...)
}

func (e *initEnv) certDir(home string) string {
	return filepath.Join(home, ".vor", "certs", e.svc.Host())
}

// initialisedHome is a fresh HOME in which a first init succeeded.
func (e *initEnv) initialisedHome(t *testing.T) string {
	t.Helper()
	home := t.TempDir()
	if r := e.init(t, home); r.ExitStatus != 0 {
		t.Fatalf("first init: exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	return home
}

// The pieces of init's output, colours off.

func retrievingText(fresh bool) string {
	text := "Client certificates are being retrieved from Ostrel Containers...\n"
	if fresh {
		text = "No vor-cfg.ini found on the system. Creating...\n" + text
	}
	return text
}

func storedText(certDir string) string {
	return "Client certificates are being stored in " + certDir + "...\n" +
		"OK\nClient certificates were retrieved.\n\n" +
		"Checking local Docker configuration...\n"
}

const registryLoginText = "OK\n\nAuthenticating with registry at host name " + initRegHost + "\n" +
	"OK\nYour container was authenticated with the Ostrel Containers registry.\n"

const daemonWarningText = "Your system was authenticated with the Ostrel Containers API,\n" +
	"however the local Docker daemon is not reachable to authenticate it\n" +
	"with the Ostrel Containers registry. You can still run Ostrel Containers\n" +
	"on the cloud but will not be able to push or pull images.\n"

func repositoryText(namespace string) string {
	return "Your private Nimbara repository is URL: " + initRegHost + "/" + namespace + "\n"
}

func instructionsText(host, certDir string) string {
	return "\nYou can choose from two ways to use the Docker CLI with Ostrel Containers:\n" +
		"\nOption 1: This option allows you to use \"cf kx\" for managing containers on Ostrel Containers " +
		"while still using the Docker CLI directly to manage your local Docker host.\n" +
		"\tUse this Cloud Foundry Ostrel Containers plug-in without affecting the local Docker environment:\n" +
		"\n\tExample Usage:\n\tcf kx ps\n\tcf kx images\n" +
		"\nOption 2: Use the Docker CLI directly. In this shell, override the local Docker environment to " +
		"connect to Ostrel Containers by setting these variables. Copy and paste the following commands:\n" +
		"\tNote: Only Docker commands followed by (Docker) are supported with this option. \n\n" +
		" \texport DOCKER_HOST=tcp://" + host + ":8443\n" +
		" \texport DOCKER_CERT_PATH=" + certDir + "\n" +
		" \texport DOCKER_TLS_VERIFY=1\n" +
		"\n\tExample Usage:\n\tdocker ps\n\tdocker images\n\n"
}

// successText is the whole output of an init that succeeds.
func (e *initEnv) successText(home string, fresh bool) string {
	return retrievingText(fresh) + storedText(e.certDir(home)) + registryLoginText +
		repositoryText(initNamespace) + instructionsText(e.svc.Host(), e.certDir(home))
}

func fileMode(t *testing.T, path string) os.FileMode {
	t.Helper()
	info, err := os.Stat(path)
	if err != nil {
		t.Fatal(err)
	}
	return info.Mode().Perm()
}

func readFile(t *testing.T, path string) string {
	t.Helper()
	data, err := os.ReadFile(path)
	if err != nil {
		t.Fatal(err)
	}
	return string(data)
}

// checkConfig checks the configuration file against the one a first init
// writes, with these two values.
func checkConfig(t *testing.T, home, tkrHost, regHost string) {
	t.Helper()
	got := readFile(t, filepath.Join(home, ".vor", "vor-cfg.ini"))
	if want := servicelib.ConfigText(tkrHost, regHost); got != want {
		t.Errorf("configuration:\n got %q\nwant %q", got, want)
	}
}

// checkStoredBundle checks that the certificate directory holds exactly the
// service's bundle, key.pem readable by its owner alone.
func (e *initEnv) checkStoredBundle(t *testing.T, home string) {
	t.Helper()
	want := map[string]string{
		"ca.pem": e.bundle["ca_cert"], "server.pem": e.bundle["server_cert"],
		"cert.pem": e.bundle["user_cert"], "key.pem": e.bundle["user_key"],
	}
	if got := ReadTree(t, e.certDir(home)); !reflect.DeepEqual(got, want) {
		t.Errorf("certificate directory holds %d files, want the bundle's four", len(got))
	}
	for name, mode := range map[string]os.FileMode{"ca.pem": 0o644, "server.pem": 0o644, "cert.pem": 0o644, "key.pem": 0o600} {
		if got := fileMode(t, filepath.Join(e.certDir(home), name)); got != mode {
			t.Errorf("%s has mode %v, want %v", name, got, mode)
		}
	}
}

// checkGroupListAuthenticates runs a service command after init and checks
// that it presented the client pair init stored.
func (e *initEnv) checkGroupListAuthenticates(t *testing.T, home string) {
	t.Helper()
	r := e.run(t, home, []string{"kx", "group", "list"})
	if r.ExitStatus != 0 {
		t.Fatalf("group list after init: exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	reqs := e.svc.Requests()
	last := reqs[len(reqs)-1]
	if last.Path != "/v3/containers/groups" || last.ClientCert != servicelib.CertValid {
		t.Errorf("group list after init: %s %s with a %s client certificate", last.Method, last.Path, last.ClientCert)
	}
}

func dockerArgs(calls []fakeproc.Record) [][]string {
	args := make([][]string, len(calls))
	for i, call := range calls {
		args[i] = call.Args
	}
	return args
}

func finalCheckArgs(certDir, host string) []string {
	return []string{"--tlsverify", "--tlscacert", certDir + "/ca.pem", "--tlscert", certDir + "/cert.pem",
		"--tlskey", certDir + "/key.pem", "-H", host + ":8443"}
}

var loginArgs = []string{"login", "-u", "bearer", "--password-stdin", initRegHost}

// A whole successful init, under each spelling of the command and of the
// host option: output, files, docker runs, requests, and a service command
// afterwards that authenticates with the stored pair.
func TestInitEnrolsAndSetsUpDocker(t *testing.T) {
	forms := []struct {
		name  string
		words func(host string) []string
		// The API endpoint the host reports; "" keeps LoggedIn's.
		endpoint func(host string) string
	}{
		{"init --host", func(h string) []string { return []string{"kx", "init", "--host", h} }, nil},
		{"login -host=", func(h string) []string { return []string{"kx", "login", "-host=" + h} }, nil},
		{"with scheme", func(h string) []string { return []string{"kx", "init", "--host=https://" + h} }, nil},
		{"later words ignored", func(h string) []string { return []string{"kx", "login", "-host", h, "more", "-x"} }, nil},
		{"from the endpoint", func(string) []string { return []string{"kx", "init"} },
			func(h string) string { return "https://" + h }},
	}
	for _, form := range forms {
		form := form
		t.Run(form.name, func(t *testing.T) {
			t.Parallel()
			e := newInitEnv(t, "docker")
			host := e.svc.Host()
			answers := LoggedIn()
			if form.endpoint != nil {
				answers.Endpoint = form.endpoint(host)
			}
			home := t.TempDir()
			r := RunKx(t, Case{Words: form.words(host), Host: answers, Home: home,
				Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile)})
			Check(t, r, Want{Stdout: e.successText(home, true)})

			e.checkStoredBundle(t, home)
			checkConfig(t, home, host, initRegHost)
			certDir := e.certDir(home)
			wrapper := filepath.Join(home, ".vor", "ostrel-containers")
			wantScript := "docker --tlsverify --tlscacert=" + certDir + "/ca.pem --tlscert=" + certDir +
				"/cert.pem --tlskey=" + certDir + "/key.pem -H=" + host + ":8443 \"$@\"\n"
			if got := readFile(t, wrapper); got != wantScript {
				t.Errorf("wrapper script:\n got %q\nwant %q", got, wantScript)
			}
			if mode := fileMode(t, wrapper); mode != 0o755 {
				t.Errorf("wrapper script mode %v, want 0755", mode)
			}

			calls := e.fakes.DockerCalls(t)
			wantArgs := [][]string{{"info"}, loginArgs, finalCheckArgs(certDir, host)}
			if !reflect.DeepEqual(dockerArgs(calls), wantArgs) {
				t.Fatalf("docker runs:\n got %q\nwant %q", dockerArgs(calls), wantArgs)
			}
			for i, wantStdin := range []string{"", initPassword, ""} {
				if calls[i].Stdin != wantStdin {
					t.Errorf("docker %s read %q on standard input, want %q", calls[i].Args[0], calls[i].Stdin, wantStdin)
				}
			}
			if calls[0].Fds[1] != "/dev/null" || calls[2].Fds[1] != "/dev/null" {
				t.Errorf("the daemon test and the final check write to %q and %q, want /dev/null", calls[0].Fds[1], calls[2].Fds[1])
			}
			if calls[1].Fds[1] != calls[1].Fds[2] || calls[1].Fds[1] == "/dev/null" {
				t.Errorf("the registry login's output and error go to %q and %q, want one capture", calls[1].Fds[1], calls[1].Fds[2])
			}

			reqs := e.svc.Requests()
			if len(reqs) != 2 {
				t.Fatalf("%d requests, want the certificate request and the namespace query", len(reqs))
			}
			enrol, namespace := reqs[0], reqs[1]
			if enrol.Method != "PUT" || enrol.Path != "/v3/tlskey/refresh" || enrol.HasQuery || len(enrol.Body) != 0 ||
				enrol.ClientCert != servicelib.CertNone {
				t.Errorf("certificate request: %s %s query %q body %q, client certificate %s",
					enrol.Method, enrol.Path, enrol.RawQuery, enrol.Body, enrol.ClientCert)
			}
			if namespace.Method != "GET" || namespace.Path != "/v3/registry/namespaces" || namespace.ClientCert != servicelib.CertValid {
				t.Errorf("namespace query: %s %s, client certificate %s", namespace.Method, namespace.Path, namespace.ClientCert)
			}
			for _, req := range reqs {
				if got := req.Header.Get("X-Auth-Token"); got != initToken {
					t.Errorf("%s: X-Auth-Token %q, want %q", req.Path, got, initToken)
				}
				if got := req.Header.Get("X-Auth-Project-Id"); got != "space-guid-1" {
					t.Errorf("%s: X-Auth-Project-Id %q", req.Path, got)
				}
			}

			e.checkGroupListAuthenticates(t, home)
		})
	}
}

// A second init replaces all four certificate files and the wrapper script
// (mode 0755 again), and later commands use the new pair.
func TestInitAgainReplacesTheFiles(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	wrapper := filepath.Join(home, ".vor", "ostrel-containers")
	if err := os.Chmod(wrapper, 0o600); err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(wrapper, []byte("stale"), 0o600); err != nil {
		t.Fatal(err)
	}
	e.newBundle(t)

	r := e.init(t, home)
	Check(t, r, Want{Stdout: e.successText(home, false)})
	e.checkStoredBundle(t, home)
	if mode := fileMode(t, wrapper); mode != 0o755 {
		t.Errorf("wrapper script mode %v, want 0755", mode)
	}
	if got := readFile(t, wrapper); !strings.HasPrefix(got, "docker --tlsverify ") {
		t.Errorf("wrapper script not rewritten: %q", got)
	}
	checkConfig(t, home, e.svc.Host(), initRegHost)
	e.checkGroupListAuthenticates(t, home)
}

// Inits at once, against a service that issues a fresh pair to each and
// answers them together: after every round each init succeeded and the stored
// key belongs to the stored certificate, whichever init stored them last.
// (Four at once meet in the renames far more often than two.)
func TestConcurrentInitsStoreOneWholePair(t *testing.T) {
	t.Parallel()
	const rounds, together = 50, 4
	e := newInitEnv(t, "docker")
	e.svc.Handle(servicelib.Route{Method: "PUT", Path: "/v3/tlskey/refresh", Anonymous: true,
		Reply: servicelib.Reply{FreshPairFor: initRegHost, AwaitInFlight: together}})
	home := t.TempDir()
	certDir := e.certDir(home)
	for round := 0; round < rounds; round++ {
		var wg sync.WaitGroup
		results := make([]Result, together)
		for i := range results {
			wg.Add(1)
			go func(i int) {
				defer wg.Done()
				results[i] = e.init(t, home)
			}(i)
		}
		wg.Wait()
		for _, r := range results {
			if r.ExitStatus != 0 {
				t.Fatalf("round %d: exit status %d\n%s", round, r.ExitStatus, r.Stdout)
			}
		}
		if _, err := tls.LoadX509KeyPair(filepath.Join(certDir, "cert.pem"), filepath.Join(certDir, "key.pem")); err != nil {
			t.Fatalf("round %d: the stored pair does not match: %v", round, err)
		}
	}
	checkConfig(t, home, e.svc.Host(), initRegHost)
}

// Temporary files and backups that a killed init left (one may hold a copy
// of the private key) are removed by the next save once their process is
// gone; those of a running process and files of other forms stay.
func TestInitRemovesLeftoversOfEndedRuns(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	ended := exec.Command("true")
	if err := ended.Run(); err != nil {
		t.Fatal(err)
	}
	dead, alive := fmt.Sprint(ended.Process.Pid), fmt.Sprint(os.Getpid())
	certs := filepath.Join(".vor", "certs", e.svc.Host())
	removed := []string{
		filepath.Join(".vor", ".vor-cfg.ini.tmp-"+dead+"-0"),
		filepath.Join(".vor", ".ostrel-containers.old-"+dead+"-3"),
		filepath.Join(certs, ".key.pem.tmp-"+dead+"-1"),
		filepath.Join(certs, ".cert.pem.old-"+dead+"-2"),
	}
	kept := []string{
		filepath.Join(certs, ".key.pem.tmp-"+alive+"-0"),
		filepath.Join(certs, ".key.pem.tmp-"+dead),
		filepath.Join(certs, ".key.pem.bak-"+dead+"-0"),
		filepath.Join(".vor", ".other.tmp-"+dead+"-0"),
	}
	for _, name := range append(append([]string(nil), removed...), kept...) {
		WriteFiles(t, home, map[string]string{name: "-----BEGIN PRIVATE KEY-----"})
	}
	if r := e.init(t, home); r.ExitStatus != 0 {
		t.Fatalf("init: exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	for _, name := range removed {
		if _, err := os.Stat(filepath.Join(home, name)); !os.IsNotExist(err) {
			t.Errorf("%s is still there (%v)", name, err)
		}
	}
	for _, name := range kept {
		if _, err := os.Stat(filepath.Join(home, name)); err != nil {
			t.Errorf("%s was removed: %v", name, err)
		}
	}
}

// A configuration file or wrapper script that is a symbolic link (to a
// user's dotfiles) stays a link; the file it leads to gets the new text.
func TestInitWritesThroughSymbolicLinks(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	dotfiles := filepath.Join(home, "dotfiles")
	mustMkdir(t, dotfiles)
	config, wrapper := filepath.Join(home, ".vor", "vor-cfg.ini"), filepath.Join(home, ".vor", "ostrel-containers")
	links := map[string]string{ // link -> what it holds: relative, and absolute
		config:  filepath.Join("..", "dotfiles", "kx.ini"),
		wrapper: filepath.Join(dotfiles, "kx-docker"),
	}
	WriteFiles(t, dotfiles, map[string]string{"kx.ini": servicelib.ConfigText(e.svc.Host(), "old.registry"),
		"kx-docker": "stale"})
	for link, target := range links {
		if err := os.Remove(link); err != nil {
			t.Fatal(err)
		}
		if err := os.Symlink(target, link); err != nil {
			t.Fatal(err)
		}
	}

	if r := e.init(t, home); r.ExitStatus != 0 {
		t.Fatalf("init: exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	for link, target := range links {
		if got, err := os.Readlink(link); err != nil || got != target {
			t.Errorf("%s: link to %q (%v), want one to %q", link, got, err, target)
		}
	}
	checkConfig(t, home, e.svc.Host(), initRegHost)
	if got := readFile(t, filepath.Join(dotfiles, "kx-docker")); !strings.HasPrefix(got, "docker --tlsverify ") {
		t.Errorf("wrapper script not rewritten: %q", got)
	}
	if mode := fileMode(t, wrapper); mode != 0o755 {
		t.Errorf("wrapper script mode %v, want 0755", mode)
	}
	if files := ReadTree(t, dotfiles); len(files) != 2 {
		t.Errorf("the links' directory holds %d files, want the two targets", len(files))
	}
}

// The wrapper script works from a home whose path holds a blank and a quote.
func TestInitWrapperScriptQuotesPaths(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := filepath.Join(t.TempDir(), "o'neil home")
	if err := os.Mkdir(home, 0o755); err != nil {
		t.Fatal(err)
	}
	if r := e.init(t, home); r.ExitStatus != 0 {
		t.Fatalf("init: exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	script := exec.Command("/bin/sh", filepath.Join(home, ".vor", "ostrel-containers"), "run", "-it", "a b")
	script.Env = e.fakes.Env()
	if out, err := script.CombinedOutput(); err != nil {
		t.Fatalf("running the wrapper script: %v\n%s", err, out)
	}
	calls := e.fakes.DockerCalls(t)
	certDir := e.certDir(home)
	want := []string{"--tlsverify", "--tlscacert=" + certDir + "/ca.pem", "--tlscert=" + certDir + "/cert.pem",
		"--tlskey=" + certDir + "/key.pem", "-H=" + e.svc.Host() + ":8443", "run", "-it", "a b"}
	if got := calls[len(calls)-1].Args; !reflect.DeepEqual(got, want) {
		t.Errorf("docker run through the wrapper script:\n got %q\nwant %q", got, want)
	}
}

// With colours on, OK is green, "cf kx" and each export line are coloured
// whole, the line end inside the colour.
func TestInitColours(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := t.TempDir()
	r := e.init(t, home, "NIMBARA_COLOR=true")
	if r.ExitStatus != 0 {
		t.Fatalf("exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	certDir := e.certDir(home)
	for _, part := range []string{
		"\x1b[1;32mOK\x1b[0m\nClient certificates were retrieved.\n\n",
		"\x1b[1;36mYour private Nimbara repository is URL: " + initRegHost + "/" + initNamespace + "\x1b[0m\n",
		"use \"\x1b[1;33mcf kx\x1b[0m\" for managing",
		"option. \n\n \x1b[1;33m\texport DOCKER_HOST=tcp://" + e.svc.Host() + ":8443\n\x1b[0m \x1b[1;33m\texport DOCKER_CERT_PATH=" +
			certDir + "\n\x1b[0m \x1b[1;33m\texport DOCKER_TLS_VERIFY=1\x1b[0m\n\n\tExample Usage:",
	} {
		if !strings.Contains(r.Stdout, part) {
			t.Errorf("output lacks %q:\n%q", part, r.Stdout)
		}
	}
}

// The trace follows the host option and the request, but never shows the
// token, the registry password or the private key.
func TestInitTraceHidesSecrets(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := t.TempDir()
	host := e.svc.Host()
	r := e.run(t, home, []string{"kx", "init", "--host", host}, "CF_TRACE=true")
	if r.ExitStatus != 0 {
		t.Fatalf("exit status %d\n%s", r.ExitStatus, r.Stdout)
	}
	for _, line := range []string{
		"host_flag [" + host + "]\nhost_flag [https://" + host + "]\n",
		"parsed_url [https://" + host + ":8443/v3]\nparsed_host [" + host + "]\nparsed_port []\n" +
			"parsed_registry [registryhttps://" + host + "]\n",
		"Url [https://" + host + ":8443/v3/tlskey/refresh]\n" +
			"Request Header [map[X-Auth-Project-Id:[space-guid-1] X-Auth-Token:[[PRIVATE DATA HIDDEN]]]]\n" +
			"Response Status [201 Created]\n",
		`"user_key":"[PRIVATE DATA HIDDEN]"`,
		"cf_api [https://api.ostrel.example]\nhost [" + host + "]\nreg_host [" + initRegHost + "]\n",
	} {
		if !strings.Contains(r.Stdout, line) {
			t.Errorf("trace lacks %q", line)
		}
	}
	for _, secret := range []string{initToken, e.bundle["user_key"], "PRIVATE KEY"} {
		if strings.Contains(r.Stdout, secret) || strings.Contains(r.Stderr, secret) {
			t.Errorf("the output shows a secret: %q", secret)
		}
	}
	for _, call := range e.fakes.DockerCalls(t) {
		if strings.Contains(strings.Join(call.Args, " "), initToken) {
			t.Errorf("docker %q got the password on its command line", call.Args)
		}
	}
}

// Replies that carry no usable certificates fail with their message and
// leave the certificate files of an earlier init untouched.
func TestInitCertificateReplyFailures(t *testing.T) {
	const certFailure = "FAILED\nThe attempt to get certificates failed. Try again later.\n"
	bundleWith := func(changes map[string]interface{}) string {
		bundle := map[string]interface{}{"ca_cert": "CA", "server_cert": "SRV", "user_cert": "CERT", "user_key": "KEY", "reg_host": "r"}
		for key, value := range changes {
			if value == nil {
				delete(bundle, key)
			} else {
				bundle[key] = value
			}
		}
		data, _ := json.Marshal(bundle)
		return string(data)
	}
	retrieveFailure := func(body string) string {
		return "FAILED\nThe attempt to retrieve client certificates failed.\nUse \"cf login\" to log in again, or try again later.\n\n" +
			body + "\n\n"
	}
	cases := []struct {
		name  string
		reply servicelib.Reply
		want  string // after the retrieving line; a trailing "…" means a prefix
	}{
		{"401 without a namespace", servicelib.Reply{Status: 401, Body: `{"code":"AUTH_WITH_NO_NAMESPACE"}`},
			"FAILED\nThe namespace must be set. Run \"cf kx namespace set NAMESPACE\" to set the namespace.\n\n"},
		{"401", servicelib.Reply{Status: 401, Body: "token expired 100%s %d"},
			"FAILED\nYour login state might have expired. Use \"cf login\" to login again.\n\ntoken expired 100%s %d\n\n"},
		{"200 is no success", servicelib.Reply{Status: 200, Body: bundleWith(nil)}, retrieveFailure(bundleWith(nil))},
		{"500", servicelib.Reply{Status: 500, Body: "boom %v"}, retrieveFailure("boom %v")},
		{"not JSON", servicelib.Reply{Status: 201, Body: "<html>"},
			"FAILED\ninvalid character '<' looking for beginning of value\n"},
		{"empty body", servicelib.Reply{Status: 201}, "FAILED\nunexpected end of JSON input\n"},
		{"byte-order mark", servicelib.Reply{Status: 201, Body: "\ufeff" + bundleWith(nil)},
			"FAILED\ninvalid character 'ï' looking for beginning of value\n"},
		{"not an object", servicelib.Reply{Status: 201, Body: `["CA"]`},
			"FAILED\njson: cannot unmarshal array into Go value of type main.ClientCertBundle\n"},
		{"empty key", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"user_key": ""})}, certFailure},
		{"no key", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"user_key": nil})}, certFailure},
		{"null CA", servicelib.Reply{Status: 201, Body: `{"ca_cert":null,"server_cert":"S","user_cert":"C","user_key":"K","reg_host":"r"}`}, certFailure},
		{"number", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"server_cert": 42})}, certFailure},
		{"no registry host", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"reg_host": nil})},
			"FAILED\nThe attempt to get certificates failed: the reply names no registry host. Try again later.\n"},
		// docker would log in to its default public registry, read an
		// option, or the configuration would hold a line its reader refuses.
		{"empty registry host", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"reg_host": ""})},
			"FAILED\nThe attempt to get certificates failed: the registry host \"\" in the reply is empty. Try again later.\n"},
		{"option-like registry host", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"reg_host": "--config=/tmp/x"})},
			"FAILED\nThe attempt to get certificates failed: the registry host \"--config=/tmp/x\" in the reply begins with \"-\". Try again later.\n"},
		{"registry host with a line feed", servicelib.Reply{Status: 201, Body: bundleWith(map[string]interface{}{"reg_host": "registry.ok\nx"})},
			"FAILED\nThe attempt to get certificates failed: the registry host \"registry.ok\\nx\" in the reply holds white space or a control character. Try again later.\n"},
		{"oversized", servicelib.Reply{Status: 201, Fault: servicelib.FaultHuge, HugeBytes: 2 << 20},
			"FAILED\nPut \"https://HOST:8443/v3/tlskey/refresh\": http: response body is longer than 1048576 bytes\n"},
		{"connection closed", servicelib.Reply{Fault: servicelib.FaultClose}, "FAILED\nPut \"https://HOST:8443/v3/tlskey/refresh\": …"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			e := newInitEnv(t, "docker")
			home := e.initialisedHome(t)
			before := ReadTree(t, e.certDir(home))
			dockerRuns := len(e.fakes.DockerCalls(t))
			e.failEnrolment(c.reply)

			r := e.init(t, home)
			want := retrievingText(false) + strings.ReplaceAll(c.want, "HOST", e.svc.Host())
			if prefix := strings.TrimSuffix(want, "…"); prefix != want {
				if !strings.HasPrefix(r.Stdout, prefix) || r.ExitStatus != 1 {
					t.Errorf("stdout %q, exit status %d; want a prefix %q, exit status 1", r.Stdout, r.ExitStatus, prefix)
				}
			} else {
				Check(t, r, Want{Stdout: want, ExitStatus: 1})
			}
			if after := ReadTree(t, e.certDir(home)); !reflect.DeepEqual(after, before) {
				t.Errorf("the stored certificates changed")
			}
			if calls := e.fakes.DockerCalls(t); len(calls) != dockerRuns {
				t.Errorf("docker ran after the failed reply: %q", dockerArgs(calls[dockerRuns:]))
			}
			// The provisional configuration write stays.
			checkConfig(t, home, e.svc.Host(), "registryhttps://"+e.svc.Host())
		})
	}
}

// Failures before any reply: the option set's own errors, a service URL
// that cannot be used, an untrusted service, a home that cannot hold the
// certificates.
func TestInitFailuresBeforeTheCertificates(t *testing.T) {
	const listing = "Usage of plugin_command:\n  -host=\"\": TKRAPI_HOST\n"
	cases := []struct {
		name       string
		words      func(host string) []string
		noCAFile   bool
		prepare    func(t *testing.T, home string)
		stdout     string // a prefix of what follows the retrieving line; "" for option errors
		stderr     string
		exitStatus int
		tkrHost    func(host string) string // the provisional tkr_host and, after "|", reg_host
	}{
		{name: "unknown option", words: func(h string) []string { return []string{"kx", "init", "--hots", h} },
			stderr: "flag provided but not defined: -hots\n" + listing, exitStatus: 2},
		{name: "help", words: func(string) []string { return []string{"kx", "login", "-h"} },
			stderr: listing, exitStatus: 2},
		{name: "missing value", words: func(string) []string { return []string{"kx", "init", "--host"} },
			stderr: "flag needs an argument: -host\n" + listing, exitStatus: 2},
		{name: "a port in the host option", words: func(h string) []string { return []string{"kx", "init", "--host", h + ":9000"} },
			stdout: "FAILED\n", exitStatus: 1,
			tkrHost: func(h string) string { return h + "|registryhttps://" + h + ":9000" }},
		{name: "http scheme", words: func(h string) []string { return []string{"kx", "init", "--host", "http://" + h} },
			stdout: "FAILED\n", exitStatus: 1,
			tkrHost: func(h string) string { return h + "|registryhttps://http://" + h }},
		{name: "untrusted service", words: func(h string) []string { return []string{"kx", "init", "--host", h} },
			noCAFile: true, stdout: "FAILED\nPut \"https://HOST:8443/v3/tlskey/refresh\": ", exitStatus: 1,
			tkrHost: func(h string) string { return h + "|registryhttps://" + h }},
		{name: "certificate directory blocked", words: func(h string) []string { return []string{"kx", "init", "--host", h} },
			prepare: func(t *testing.T, home string) { WriteFiles(t, home, map[string]string{".vor/certs": "in the way"}) },
			stdout:  "FAILED\nmkdir HOME/.vor/certs: not a directory\n", exitStatus: 1,
			tkrHost: func(h string) string { return h + "|registryhttps://" + h }},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			e := newInitEnv(t, "docker")
			host := e.svc.Host()
			home := t.TempDir()
			if c.prepare != nil {
				c.prepare(t, home)
			}
			env := e.fakes.Env()
			if !c.noCAFile {
				env = append(env, "SSL_CERT_FILE="+e.caFile)
			}
			r := RunKx(t, Case{Words: c.words(host), Host: LoggedIn(), Home: home, Env: env})
			if r.ExitStatus != c.exitStatus || r.Stderr != c.stderr {
				t.Errorf("exit status %d, stderr %q; want %d, %q", r.ExitStatus, r.Stderr, c.exitStatus, c.stderr)
			}
			if c.tkrHost == nil {
				if r.Stdout != "" {
					t.Errorf("stdout %q, want nothing", r.Stdout)
				}
				if _, err := os.Stat(filepath.Join(home, ".vor")); err == nil {
					t.Errorf("an option error left a state directory")
				}
				return
			}
			want := retrievingText(true) + strings.NewReplacer("HOST", host, "HOME", home).Replace(c.stdout)
			if !strings.HasPrefix(r.Stdout, want) {
				t.Errorf("stdout %q, want a prefix %q", r.Stdout, want)
			}
			tkr, reg, _ := strings.Cut(c.tkrHost(host), "|")
			checkConfig(t, home, tkr, reg)
			if len(e.fakes.DockerCalls(t)) != 0 {
				t.Errorf("docker ran")
			}
		})
	}
}

// A service host that would put a line into the configuration that its
// reader refuses, or a certificate directory outside ~/.vor/certs/, is
// refused before anything is written or sent, whether it comes from the host
// option or from the API endpoint.
func TestInitRefusesUnusableHosts(t *testing.T) {
	const blanks, dots = " holds white space or a control character.", ` holds a "." or ".." path segment.`
	for _, c := range []struct {
		name     string
		option   string // the host option; "" for none
		endpoint string // the host's API endpoint; "" for LoggedIn's
		quoted   string
		fault    string
	}{
		{name: "line feed", option: "10.0.0.1\nx", quoted: `"10.0.0.1\nx"`, fault: blanks},
		{name: "blank", option: "a b", quoted: `"a b"`, fault: blanks},
		{name: "tab", option: "h\t", quoted: `"h\t"`, fault: blanks},
		{name: "endpoint with a carriage return", endpoint: "https://api.ostrel\r.example",
			quoted: `"https://containers-api.ostrel\r.example"`, fault: blanks},
		{name: "endpoint with an escape sequence", endpoint: "https://api.ostrel.example\x1b[2J",
			quoted: `"https://containers-api.ostrel.example\x1b[2J"`, fault: blanks},
		{name: "parent directories", option: "SVC/../../../x", quoted: `"SVC/../../../x"`, fault: dots},
		{name: "the certificates directory's parent", option: "..", quoted: `".."`, fault: dots},
		{name: "parent directory before a port", option: "SVC/..:8443", quoted: `"SVC/..:8443"`, fault: dots},
		{name: "endpoint with a parent directory", endpoint: "https://api.ostrel.example/..",
			quoted: `"https://containers-api.ostrel.example/.."`, fault: dots},
	} {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			e := newInitEnv(t, "docker")
			home := t.TempDir()
			host := LoggedIn()
			if c.endpoint != "" {
				host.Endpoint = c.endpoint
			}
			words := []string{"kx", "init"}
			if c.option != "" {
				words = append(words, "--host", strings.ReplaceAll(c.option, "SVC", e.svc.Host()))
			}
			r := RunKx(t, Case{Words: words, Host: host, Home: home, Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile)})
			quoted := strings.ReplaceAll(c.quoted, "SVC", e.svc.Host())
			Check(t, r, Want{Stdout: "FAILED\nThe host " + quoted + c.fault + "\n", ExitStatus: 1})
			// "SVC/../../../x" would have put the certificates in HOME/x.
			if entries, err := os.ReadDir(home); err != nil || len(entries) != 0 {
				t.Errorf("a refused host left %v in HOME (%v)", entries, err)
			}
			if len(e.svc.Requests()) != 0 || len(e.fakes.DockerCalls(t)) != 0 {
				t.Errorf("a refused host reached the service or docker")
			}
		})
	}
}

// An IPv6 literal as the host option is stored whole, brackets and all, and
// a later command reads the certificate directory of that same host. Nothing
// of the test listens on [::1], so each request fails once it is on its way,
// which shows where it went.
func TestInitKeepsAnIPv6LiteralWhole(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := t.TempDir()
	r := e.run(t, home, []string{"kx", "init", "--host", "[::1]"})
	want := retrievingText(true) + "FAILED\nPut \"https://[::1]:8443/v3/tlskey/refresh\": "
	if !strings.HasPrefix(r.Stdout, want) || r.ExitStatus != 1 {
		t.Errorf("init: stdout %q, exit status %d; want a prefix %q, exit status 1", r.Stdout, r.ExitStatus, want)
	}
	checkConfig(t, home, "[::1]", "registryhttps://[::1]")

	if err := e.svc.WriteUserState(home, "[::1]", initRegHost); err != nil {
		t.Fatal(err)
	}
	r = e.run(t, home, []string{"kx", "group", "list"})
	want = "FAILED\nGet \"https://[::1]:8443/v3/containers/groups\": "
	if !strings.HasPrefix(r.Stdout, want) || r.ExitStatus != 1 {
		t.Errorf("group list: stdout %q, exit status %d; want a prefix %q, exit status 1", r.Stdout, r.ExitStatus, want)
	}
}

// The Docker half: a missing or failing docker, a rejected login, and the
// namespace replies.
func TestInitDockerSetUp(t *testing.T) {
	loginFailure := func(errorText, captured string) string {
		return "FAILED\nThe attempt to authenticate with the Ostrel Containers registry at host name " + initRegHost + " failed.\n" +
			"**** " + errorText + "\n****" + captured + "\n\nThe Docker local daemon might not be running. You can still run Ostrel Containers on the cloud.\n"
	}
	cases := []struct {
		name       string
		noDocker   bool
		docker     fakeproc.Case
		namespace  *servicelib.Reply
		tail       func(e *initEnv, home string) string // the output after storedText
		exitStatus int
		runs       [][]string // the docker runs, with CERTS and HOST filled in
		final      bool       // the configuration holds the reply's registry host
		queried    bool       // the namespace was asked for
	}{
		{name: "docker missing", noDocker: true,
			tail: func(e *initEnv, home string) string {
				return daemonWarningText + instructionsText(e.svc.Host(), e.certDir(home)) +
					"FAILED\nexec: \"docker\": executable file not found in $PATH\n"
			},
			exitStatus: 1, final: true},
		{name: "daemon not reachable", docker: fakeproc.Case{Match: map[string]fakeproc.Action{"info": {Exit: 1, Stdout: "no daemon"}}},
			tail: func(e *initEnv, home string) string {
				return daemonWarningText + instructionsText(e.svc.Host(), e.certDir(home))
			},
			runs: [][]string{{"info"}, {"FINAL"}}, final: true},
		{name: "login rejected", docker: fakeproc.Case{Match: map[string]fakeproc.Action{
			"login": {Exit: 1, Stdout: "Error response from daemon: unauthorized 100%\n", Stderr: "warning\n"}}},
			tail: func(*initEnv, string) string {
				return "OK\n\nAuthenticating with registry at host name " + initRegHost + "\n" +
					loginFailure("exit status 1", "Error response from daemon: unauthorized 100%\nwarning\n")
			},
			exitStatus: 1, runs: [][]string{{"info"}, loginArgs}},
		{name: "login hung up", docker: fakeproc.Case{Match: map[string]fakeproc.Action{"login": {Signal: 1}}},
			tail: func(*initEnv, string) string {
				return "OK\n\nAuthenticating with registry at host name " + initRegHost + "\n" + loginFailure("signal: hangup", "")
			},
			exitStatus: 1, runs: [][]string{{"info"}, loginArgs}},
		{name: "final check fails", docker: fakeproc.Case{Match: map[string]fakeproc.Action{"": {Exit: 3}}},
			tail: func(e *initEnv, home string) string {
				return registryLoginText + repositoryText(initNamespace) + instructionsText(e.svc.Host(), e.certDir(home)) +
					"FAILED\nexit status 3\n"
			},
			exitStatus: 1, runs: [][]string{{"info"}, loginArgs, {"FINAL"}}, final: true, queried: true},
		{name: "no namespace", namespace: &servicelib.Reply{Status: 404, Body: "none"},
			tail: func(e *initEnv, home string) string {
				return registryLoginText + instructionsText(e.svc.Host(), e.certDir(home))
			},
			runs: [][]string{{"info"}, loginArgs, {"FINAL"}}, final: true, queried: true},
		{name: "namespace without its key", namespace: &servicelib.Reply{Body: `{"other":"x"}`},
			tail: func(e *initEnv, home string) string {
				return registryLoginText + repositoryText("") + instructionsText(e.svc.Host(), e.certDir(home))
			},
			runs: [][]string{{"info"}, loginArgs, {"FINAL"}}, final: true, queried: true},
		{name: "namespace with a percent sign", namespace: &servicelib.Reply{Body: `{"namespace":"a%sb%d"}`},
			tail: func(e *initEnv, home string) string {
				return registryLoginText + repositoryText("a%sb%d") + instructionsText(e.svc.Host(), e.certDir(home))
			},
			runs: [][]string{{"info"}, loginArgs, {"FINAL"}}, final: true, queried: true},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			tools := []string{"docker"}
			if c.noDocker {
				tools = nil
			}
			e := newInitEnv(t, tools...)
			e.fakes.Docker(c.docker)
			if c.namespace != nil {
				e.svc.Handle(servicelib.Route{Method: "GET", Path: "/v3/registry/namespaces", Reply: *c.namespace})
			}
			home := t.TempDir()
			r := e.init(t, home)
			Check(t, r, Want{Stdout: retrievingText(true) + storedText(e.certDir(home)) + c.tail(e, home), ExitStatus: c.exitStatus})

			e.checkStoredBundle(t, home)
			if _, err := os.Stat(filepath.Join(home, ".vor", "ostrel-containers")); err != nil {
				t.Errorf("no wrapper script: %v", err)
			}
			reg := "registryhttps://" + e.svc.Host()
			if c.final {
				reg = initRegHost
			}
			checkConfig(t, home, e.svc.Host(), reg)
			if !c.noDocker {
				var want [][]string
				for _, run := range c.runs {
					if run[0] == "FINAL" {
						run = finalCheckArgs(e.certDir(home), e.svc.Host())
					}
					want = append(want, run)
				}
				if got := dockerArgs(e.fakes.DockerCalls(t)); !reflect.DeepEqual(got, want) {
					t.Errorf("docker runs:\n got %q\nwant %q", got, want)
				}
			}
			if queried := len(e.svc.Requests()) == 2; queried != c.queried {
				t.Errorf("namespace queried: %v, want %v", queried, c.queried)
			}
		})
	}
}
