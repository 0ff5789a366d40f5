package e2e

// Fault injection: the host, the service and the disk misbehave, and kx must
// still end as specified: the failure's message and exit status, never a
// crash, a hang of its own making or a damaged file.
//
// The host faults come from hostlib (Answers.Faults), the service faults from
// servicelib (Reply.Fault). A full disk and a kill in the middle of a save
// come from a file size limit: with SIGXFSZ ignored a write past the limit
// fails with EFBIG, as on a full disk; with it at its default the kernel kills
// kx inside that write. A read-only state directory is a read-only bind mount
// in a mount namespace of kx's own when the tests run as root (root writes
// through permission bits), and permission bits otherwise.
//
// A tool these tests need that is missing (prlimit, GNU time, unshare, mount,
// strace)
// fails them unless KX_SKIP_MISSING_TOOLS=1 asks to skip them; a read-only
// bind mount that root may not make fails its test unless
// KX_SKIP_READ_ONLY_MOUNT=1 does.

import (
	"bytes"
	"debug/elf"
	"fmt"
	"io"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"syscall"
	"testing"
	"time"

	"kx/testbed/hostlib"
	"kx/testbed/servicelib"
)

// runOutcome runs kx as RunKx does, but through binary (KX_BIN or a wrapper
// script that ends by exec'ing it), with standard output going to stdout, and
// returns the whole outcome: for runs that a signal ends, that print more
// than a test should hold in memory, or whose peak memory matters.
func runOutcome(t *testing.T, c Case, binary string, stdout io.Writer) (hostlib.Outcome, string) {
	t.Helper()
	if c.Home == "" {
		c.Home = t.TempDir()
	}
	env := BaseEnv(c.Home)
	for _, entry := range c.Env {
		name, value, _ := strings.Cut(entry, "=")
		env[name] = value
	}
	timeout := c.Timeout
	if timeout == 0 {
		timeout = time.Minute
	}
	var stderr bytes.Buffer
	outcome, err := hostlib.Run(c.Host, hostlib.Invocation{
		Binary: binary, Words: c.Words, Env: envList(env), Dir: c.Home,
		Stdin: strings.NewReader(""), Stdout: stdout, Stderr: &stderr, Timeout: timeout,
	})
	if err != nil {
		t.Fatalf("running %s %q: %v", binary, c.Words, err)
	}
	if outcome.TimedOut {
		t.Fatalf("%q: killed after %v\nstderr:\n%s", c.Words, timeout, stderr.String())
	}
	return outcome, stderr.String()
}

// sanitized reports whether kx is a sanitizer build, AddressSanitizer or
// ThreadSanitizer: it runs several times slower and its memory holds shadow
// and quarantine besides its own. g++ links the runtime as a shared library,
// clang into the binary; either way the runtime's entry is among its symbols.
func sanitized(t *testing.T) bool {
	t.Helper()
	file, err := elf.Open(Binary(t))
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	symbols, _ := file.Symbols()
	dynamic, _ := file.DynamicSymbols()
	for _, symbol := range append(symbols, dynamic...) {
		if symbol.Name == "__asan_init" || symbol.Name == "__tsan_init" {
			return true
		}
	}
	return false
}

// withSmallQuarantine keeps freed memory of a sanitizer build from counting
// as peak memory: ASan holds up to 256 MiB of it by default.
func withSmallQuarantine() string {
	options := os.Getenv("ASAN_OPTIONS")
	if options != "" {
		options += ":"
	}
	return "ASAN_OPTIONS=" + options + "quarantine_size_mb=8"
}

// wrapper writes an executable shell script of the given lines, the last of
// which execs kx with the script's arguments, and returns its path. PATH may
// hold nothing but stand-in tools, so the script names what it runs in full.
func wrapper(t *testing.T, lines ...string) string {
	t.Helper()
	script := "#!/bin/sh\n" + strings.Join(lines, "\n") + "\n"
	path := filepath.Join(t.TempDir(), "kx-wrapper")
	if err := os.WriteFile(path, []byte(script), 0o755); err != nil {
		t.Fatal(err)
	}
	return path
}

// skipOnlyIfAsked skips the test when the environment variable named by
// asked is 1, and fails it otherwise: a test that cannot run here must not
// pass unnoticed.
func skipOnlyIfAsked(t *testing.T, asked, reason, remedy string) {
	t.Helper()
	if os.Getenv(asked) == "1" {
		t.Skipf("%s=1: %s", asked, reason)
	}
	t.Fatalf("%s: %s, or set %s=1 to skip the tests that need it", reason, remedy, asked)
}

// The Debian package of each tool the fault tests run (scripts/setup.sh
// installs them).
var faultToolPackages = map[string]string{"prlimit": "util-linux", "unshare": "util-linux", "mount": "mount",
	"/usr/bin/time": "time", "strace": "strace"}

func lookPath(t *testing.T, tool string) string {
	t.Helper()
	path, err := exec.LookPath(tool)
	if err != nil {
		skipOnlyIfAsked(t, "KX_SKIP_MISSING_TOOLS", fmt.Sprintf("%s is not installed (%v)", tool, err),
			fmt.Sprintf("install Debian's %s (scripts/setup.sh does)", faultToolPackages[tool]))
	}
	return path
}

// fileSizeLimit is a wrapper that runs kx with files limited to bytes. With
// full, SIGXFSZ is ignored and a write past the limit fails as on a full
// disk; otherwise the write kills kx.
func fileSizeLimit(t *testing.T, bytes int, full bool) string {
	t.Helper()
	prlimit := lookPath(t, "prlimit")
	trap := ""
	if full {
		trap = "trap '' XFSZ"
	}
	return wrapper(t, trap, fmt.Sprintf("exec %s --fsize=%d --core=0 -- %s \"$@\"", shellQuote(prlimit), bytes, shellQuote(Binary(t))))
}

// peakMemory is a wrapper that runs kx under GNU time, and the file to which
// that writes kx's peak resident memory in KiB. The figure must come from a
// parent that forks for real: Go starts children with vfork, and Linux then
// counts the test process's own size in the child's ru_maxrss.
func peakMemory(t *testing.T) (binary, report string) {
	t.Helper()
	report = filepath.Join(t.TempDir(), "peak-kib")
	return wrapper(t, fmt.Sprintf("exec %s -q -f %%M -o %s %s \"$@\"", shellQuote(lookPath(t, "/usr/bin/time")),
		shellQuote(report), shellQuote(Binary(t)))), report
}

func readPeakKiB(t *testing.T, report string) int64 {
	t.Helper()
	var kib int64
	if _, err := fmt.Sscan(readFile(t, report), &kib); err != nil {
		t.Fatalf("reading the peak memory from %s: %v", report, err)
	}
	return kib
}

func shellQuote(text string) string { return "'" + strings.ReplaceAll(text, "'", `'\''`) + "'" }

// The host closes the connection in the middle of its reply, answers with
// bytes that are no gob stream, or answers nothing for a while and then goes
// away. Each ends kx with the error's text (under "FAILED" once Run has begun)
// and exit status 1; a silent host is waited for, as the protocol has no
// time limits.
func TestHostFaults(t *testing.T) {
	t.Parallel()
	fixture := NewServiceFixture(t) // a HOME with a configuration, for the questions after it
	cases := []struct {
		method string
		fault  hostlib.Fault
		words  []string
		stdout string
	}{
		{"SetPluginMetadata", hostlib.FaultCut, []string{"SendMetadata"}, "unexpected EOF\n"},
		{"SetPluginMetadata", hostlib.FaultGarbage, []string{"SendMetadata"}, "gob: undefined type id 42\n"},
		{"IsMinCliVersion", hostlib.FaultCut, []string{"kx", "group", "list"}, "unexpected EOF\n"},
		{"IsMinCliVersion", hostlib.FaultGarbage, []string{"kx", "group", "list"}, "gob: undefined type id 42\n"},
		{"IsMinCliVersion", hostlib.FaultSilent, []string{"kx", "group", "list"}, "unexpected EOF\n"},
		{"IsLoggedIn", hostlib.FaultCut, []string{"kx", "group", "list"}, "FAILED\nunexpected EOF\n"},
		{"ApiEndpoint", hostlib.FaultGarbage, []string{"kx", "group", "list"}, "FAILED\ngob: undefined type id 42\n"},
		{"AccessToken", hostlib.FaultSilent, []string{"kx", "group", "list"}, "FAILED\nunexpected EOF\n"},
		{"GetCurrentSpace", hostlib.FaultCut, []string{"kx", "group", "list"}, "FAILED\nreading body unexpected EOF\n"},
		{"GetCurrentOrg", hostlib.FaultCut, []string{"kx", "group", "list"}, "FAILED\nreading body unexpected EOF\n"},
		{"GetCurrentOrg", hostlib.FaultGarbage, []string{"kx", "group", "list"}, "FAILED\ngob: undefined type id 42\n"},
		{"ApiVersion", hostlib.FaultCut, []string{"kx", "group", "list"}, "FAILED\nunexpected EOF\n"},
	}
	const silence = 400 * time.Millisecond
	for _, c := range cases {
		c := c
		t.Run(c.method+"/"+string(c.fault), func(t *testing.T) {
			t.Parallel()
			host := LoggedIn()
			host.Faults = map[string]hostlib.Fault{c.method: c.fault}
			host.SilentMS = int(silence / time.Millisecond)
			start := time.Now()
			r := fixture.RunCase(t, Case{Words: c.words, Host: host, Timeout: 20 * time.Second})
			Check(t, r, Want{Stdout: c.stdout, ExitStatus: 1})
			if calls := r.CallList(); len(calls) == 0 || !strings.HasPrefix(calls[len(calls)-1], c.method+"(") {
				t.Errorf("host calls %q: kx went on after the faulty %s", calls, c.method)
			}
			if elapsed := time.Since(start); c.fault == hostlib.FaultSilent && elapsed < silence {
				t.Errorf("kx gave up on a silent host after %v, before the host went away", elapsed)
			}
		})
	}
	t.Cleanup(func() { fixture.CheckRequests(t) }) // after the cases: none reached the service
}

// The service resets the connection in the middle of the body, closes it
// before the status line, announces a body far beyond any real reply, or
// says nothing for a while: kx ends with "FAILED" and Go's wording of the
// transport error, or waits and then succeeds.
func TestServiceFaults(t *testing.T) {
	t.Parallel()
	localPort := regexp.MustCompile(`tcp 127\.0\.0\.1:\d+->`)
	cases := []struct {
		name   string
		reply  servicelib.Reply
		status int
		stdout string // BASE stands for the service's base URL
	}{
		{"reset mid-body", servicelib.Reply{Fault: servicelib.FaultReset, Body: `[{"Id":"g1","Name":"web"}]`}, 1,
			"FAILED\nGet \"BASE/v3/containers/groups\": read tcp 127.0.0.1:PORT->ADDR:8443: read: connection reset by peer\n"},
		{"closed before the status line", servicelib.Reply{Fault: servicelib.FaultClose}, 1,
			"FAILED\nGet \"BASE/v3/containers/groups\": EOF\n"},
		{"a body of 4 GiB announced", servicelib.Reply{Fault: servicelib.FaultHuge, HugeBytes: 4<<30 + 1}, 1,
			"FAILED\nGet \"BASE/v3/containers/groups\": http: response body is longer than 67108864 bytes\n"},
		{"silent, then closed", servicelib.Reply{Fault: servicelib.FaultClose, DelayMS: 400}, 1,
			"FAILED\nGet \"BASE/v3/containers/groups\": EOF\n"},
		{"slow", servicelib.Reply{Body: `[]`, DelayMS: 400}, 0,
			"Group Id   Name   Status   Created   Updated   Port   \n"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups", Reply: c.reply})
			start := time.Now()
			r := f.RunCase(t, Case{Words: []string{"kx", "group", "list"}, Timeout: 30 * time.Second})
			r.Stdout = localPort.ReplaceAllString(r.Stdout, "tcp 127.0.0.1:PORT->")
			want := strings.NewReplacer("BASE", f.Service.BaseURL(), "ADDR", f.Service.Host()).Replace(c.stdout)
			Check(t, r, Want{Stdout: want, ExitStatus: c.status})
			if elapsed := time.Since(start); elapsed < time.Duration(c.reply.DelayMS)*time.Millisecond {
				t.Errorf("kx ended after %v, before the service answered", elapsed)
			}
			f.CheckRequests(t, "GET /v3/containers/groups")
		})
	}
}

// A container log of several gigabytes streams to standard output as it
// arrives: every byte comes out, and kx's memory stays small. The sanitizer
// build streams a quarter of it, to stay quick.
func TestHugeLogStreamsInBoundedMemory(t *testing.T) {
	t.Parallel()
	size, bound := int64(4<<30+7), int64(64<<10) // bytes; KiB of peak memory
	if sanitized(t) {
		size, bound = 1<<30+7, 256<<10
	}
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c1/logs",
		Reply: servicelib.Reply{Fault: servicelib.FaultHuge, HugeBytes: size}})
	binary, report := peakMemory(t)
	var out tailWriter
	outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "logs", "c1"}, Host: LoggedIn(), Home: f.Home,
		Env: []string{withSmallQuarantine()}, Timeout: 2 * time.Minute}, binary, &out)
	if outcome.ExitStatus != 0 || stderr != "" {
		t.Fatalf("exit status %d (signal %v), stderr %q, output ends %q after %d bytes", outcome.ExitStatus, outcome.Signal, stderr, out.tail, out.count)
	}
	if want := size + 2; out.count != want || out.tail != "xxxx\n\n" {
		t.Errorf("printed %d bytes ending %q, want the %d-byte log and an empty line", out.count, out.tail, size)
	}
	peak := readPeakKiB(t, report)
	t.Logf("peak memory %d KiB for a %d-byte log", peak, size)
	if peak > bound {
		t.Errorf("peak memory %d KiB for a %d-byte log, want at most %d KiB", peak, size, bound)
	}
}

// Any other reply of several gigabytes, sent without a length up front, is
// read only up to the HTTPS layer's limit of 64 MiB, far above any real
// reply: kx fails with that limit in the message, in bounded memory.
func TestHugeReplyStopsAtTheLimit(t *testing.T) {
	t.Parallel()
	bound := int64(256 << 10) // KiB: the 64 MiB body and the growth of its buffer
	if sanitized(t) {
		bound = 512 << 10
	}
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
		Reply: servicelib.Reply{Fault: servicelib.FaultHuge, HugeBytes: 4 << 30, Chunked: true}})
	binary, report := peakMemory(t)
	var stdout bytes.Buffer
	outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "group", "list"}, Host: LoggedIn(), Home: f.Home,
		Env: []string{withSmallQuarantine()}}, binary, &stdout)
	want := "FAILED\nGet \"" + f.Service.BaseURL() + "/v3/containers/groups\": http: response body is longer than 67108864 bytes\n"
	if outcome.ExitStatus != 1 || stdout.String() != want || stderr != "" {
		t.Errorf("exit status %d, stdout %q, stderr %q; want status 1 and %q", outcome.ExitStatus, stdout.String(), stderr, want)
	}
	peak := readPeakKiB(t, report)
	t.Logf("peak memory %d KiB", peak)
	if peak > bound {
		t.Errorf("peak memory %d KiB, want at most %d KiB", peak, bound)
	}
}

// tailWriter counts what it is given and keeps the last few bytes.
type tailWriter struct {
	count int64
	tail  string
}

func (w *tailWriter) Write(p []byte) (int, error) {
	const keep = 6
	n := len(p)
	w.count += int64(n)
	if n > keep {
		p = p[n-keep:]
	}
	w.tail += string(p)
	if len(w.tail) > keep {
		w.tail = w.tail[len(w.tail)-keep:]
	}
	return n, nil
}

// The state that switch saves: a configuration naming the stage environment,
// and a client pair for the dev environment to switch to.
func switchHome(t *testing.T) string {
	t.Helper()
	home := t.TempDir()
	WriteFiles(t, home, map[string]string{".vor/vor-cfg.ini": switchConfig})
	writeClientPair(t, home, devServiceHost)
	return home
}

// stateFiles lists the files of the state directory, certificates and the
// (empty) lock file aside.
func stateFiles(t *testing.T, home string) []string {
	t.Helper()
	entries, err := os.ReadDir(filepath.Join(home, ".vor"))
	if err != nil {
		t.Fatal(err)
	}
	var names []string
	for _, entry := range entries {
		if entry.Name() != "certs" && entry.Name() != ".lock" {
			names = append(names, entry.Name())
		}
	}
	sort.Strings(names)
	return names
}

// A save that cannot complete, because the state directory is read-only or
// the disk is full, fails the command with the error's text and leaves the
// old configuration whole, with no temporary file behind.
func TestConfigurationSurvivesAFailedSave(t *testing.T) {
	t.Parallel()
	cases := []struct {
		name    string
		prepare func(t *testing.T, home string) (binary string)
		cause   string
	}{
		{"read-only state directory", readOnlyStateDirectory, "read-only file system|permission denied"},
		{"full disk", func(t *testing.T, home string) string { return fileSizeLimit(t, 16, true) }, "file too large"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home := switchHome(t)
			binary := c.prepare(t, home)
			var stdout bytes.Buffer
			outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "switch", "dev"}, Host: LoggedIn(), Home: home},
				binary, &stdout)
			failure := regexp.MustCompile(`^FAILED\n[a-z]+ ` + regexp.QuoteMeta(filepath.Join(home, ".vor")) +
				`/\S+: (` + c.cause + `)\n$`)
			if outcome.ExitStatus != 1 || stderr != "" || !failure.MatchString(stdout.String()) {
				t.Errorf("exit status %d, stdout %q, stderr %q; want FAILED and the save's error", outcome.ExitStatus, stdout.String(), stderr)
			}
			if got := readConfig(t, home); got != switchConfig {
				t.Errorf("configuration after the failed save:\n got %q\nwant %q", got, switchConfig)
			}
			if files := stateFiles(t, home); fmt.Sprint(files) != "[vor-cfg.ini]" {
				t.Errorf("state directory holds %q, want the configuration alone", files)
			}
		})
	}
}

// readOnlyStateDirectory makes HOME/.vor read-only for kx and returns what to
// run: kx itself, or as root a wrapper that bind-mounts the directory
// read-only in a mount namespace of kx's own.
func readOnlyStateDirectory(t *testing.T, home string) string {
	t.Helper()
	dir := filepath.Join(home, ".vor")
	if os.Geteuid() != 0 {
		if err := os.Chmod(dir, 0o555); err != nil {
			t.Fatal(err)
		}
		t.Cleanup(func() { os.Chmod(dir, 0o755) })
		return Binary(t)
	}
	unshare, mount := lookPath(t, "unshare"), lookPath(t, "mount")
	bindReadOnly := fmt.Sprintf("%s --bind %s %s && %s -o remount,bind,ro %s", shellQuote(mount), shellQuote(dir), shellQuote(dir),
		shellQuote(mount), shellQuote(dir))
	probe := exec.Command(unshare, "--mount", "--propagation", "private", "/bin/sh", "-c", bindReadOnly)
	if output, err := probe.CombinedOutput(); err != nil {
		skipOnlyIfAsked(t, "KX_SKIP_READ_ONLY_MOUNT",
			fmt.Sprintf("running as root, and a read-only bind mount is not allowed here (%v: %s)", err, output),
			"allow mounts in a new mount namespace (CAP_SYS_ADMIN) or run the tests as another user")
	}
	return wrapper(t, fmt.Sprintf("exec %s --mount --propagation private /bin/sh -c %s sh \"$@\"", shellQuote(unshare),
		shellQuote(bindReadOnly+" && exec "+shellQuote(Binary(t))+" \"$@\"")))
}

// kx killed in the middle of writing the configuration leaves the old file
// whole: the new text goes to a temporary file first.
func TestConfigurationSurvivesAKillDuringTheSave(t *testing.T) {
	t.Parallel()
	home := switchHome(t)
	var stdout bytes.Buffer
	outcome, _ := runOutcome(t, Case{Words: []string{"kx", "switch", "dev"}, Host: LoggedIn(), Home: home},
		fileSizeLimit(t, 16, false), &stdout)
	if outcome.Signal != syscall.SIGXFSZ {
		t.Fatalf("exit status %d, signal %v, stdout %q; want kx killed by SIGXFSZ while saving", outcome.ExitStatus, outcome.Signal, stdout.String())
	}
	if got := readConfig(t, home); got != switchConfig {
		t.Errorf("configuration after the kill:\n got %q\nwant %q", got, switchConfig)
	}
	for _, name := range stateFiles(t, home) {
		if name != "vor-cfg.ini" && !strings.HasPrefix(name, ".vor-cfg.ini.tmp-") {
			t.Errorf("state directory holds %q besides the configuration and a temporary file", name)
		}
	}
}

// init killed while storing a new client pair leaves the old four
// certificate files as they were: a later command still authenticates.
func TestCertificatesSurviveAKillDuringInit(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	before := ReadTree(t, e.certDir(home))
	config := readConfig(t, home)
	e.newBundle(t)

	// Large enough for the configuration (the provisional one is a little
	// longer), too small for any certificate.
	limit := len(config) + 64
	for name, content := range e.bundle {
		if name != "reg_host" && len(content) <= limit {
			t.Fatalf("the bundle's %s has %d bytes, not more than the limit of %d", name, len(content), limit)
		}
	}
	var stdout bytes.Buffer
	outcome, _ := runOutcome(t, Case{Words: []string{"kx", "init", "--host", e.svc.Host()}, Host: LoggedIn(), Home: home,
		Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile)}, fileSizeLimit(t, limit, false), &stdout)
	if outcome.Signal != syscall.SIGXFSZ || !strings.Contains(stdout.String(), "Client certificates are being stored in") {
		t.Fatalf("exit status %d, signal %v, stdout %q; want kx killed while storing the certificates",
			outcome.ExitStatus, outcome.Signal, stdout.String())
	}
	after := ReadTree(t, e.certDir(home))
	for name, content := range before {
		if after[name] != content {
			t.Errorf("%s changed although init was killed before it finished", name)
		}
	}
	e.checkGroupListAuthenticates(t, home)
}
