package e2e

// kx's name lookup against Go's own resolver, on the networks users have:
// for each case, `kx group list` reaches the service by a name that the
// stand-in DNS server answers (or fails to), and so does a minimal Go
// program making the same request with Go's pure resolver (bench/goget run
// with GODEBUG=netdns=go). Both read the same resolv.conf and hosts file,
// bind-mounted over the machine's own in a private mount namespace of each
// program's own, so the machine's resolver is never asked. They must agree:
// both reach the service, or both fail with the same words (the ports of
// their sockets aside); and no query of either may be dropped by a stand-in
// that drops repeats from one source port.
//
// It needs root; without, it fails unless KX_SKIP_RESOLVER_COMPARISON=1
// skips it. A case that cannot run here fails, unless KX_SKIP_MISSING_TOOLS=1
// skips those that need unshare and mount, or KX_SKIP_LINK_LOCAL=1 the one
// that adds a link-local address to the loopback interface.

import (
	"bytes"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"kx/testbed/dnsstub"
	"kx/testbed/servicelib"
)

const resolverTestName = "svc.resolver.test"

// A case's servers, as the stand-in DNS server's configurations, and the
// resolv.conf lines after their nameserver lines.
type resolverCase struct {
	name    string
	host    string // the service's name; resolverTestName if empty
	servers []dnsstub.Config
	options string
	// Addresses the name has besides the service's, answered before it.
	before []string
	// Nothing listens at the name's addresses: the dial fails.
	unreachable bool
	linkLocal   bool // the first server listens on a link-local address of lo
}

func TestResolverAgreesWithGo(t *testing.T) {
	if os.Geteuid() != 0 {
		skipOnlyIfAsked(t, "KX_SKIP_RESOLVER_COMPARISON",
			"the comparison with Go's resolver needs root (the DNS port 53, mounts in a namespace of its own)",
			"run the tests as root")
	}
	answer := dnsstub.Config{}
	drops := dnsstub.Config{DropRepeatsWithin: 50 * time.Millisecond}
	silent := dnsstub.Config{UDP: dnsstub.Silent, TCP: dnsstub.Silent}
	cases := []resolverCase{
		{name: "repeats dropped", servers: []dnsstub.Config{drops}},
		{name: "repeats dropped, single-request", servers: []dnsstub.Config{drops}, options: "options single-request\n"},
		{name: "repeats dropped, single-request-reopen", servers: []dnsstub.Config{drops},
			options: "options single-request-reopen\n"},
		{name: "repeats dropped, three search domains and ndots:5", servers: []dnsstub.Config{drops},
			options: "search a.resolver.test b.resolver.test c.resolver.test\noptions ndots:5\n"},
		{name: "TCP only, use-vc", servers: []dnsstub.Config{{UDP: dnsstub.Silent}}, options: "options use-vc timeout:1\n"},
		{name: "UDP only, TCP refused, a 1000-byte reply",
			servers: []dnsstub.Config{{TCP: dnsstub.Closed, PadTo: 1000}}, options: "options timeout:1\n"},
		{name: "UDP only, TCP silent, a 1000-byte reply",
			servers: []dnsstub.Config{{TCP: dnsstub.Silent, PadTo: 1000}}, options: "options timeout:1\n"},
		{name: "a lame referral first", servers: []dnsstub.Config{{Lame: true}, answer}},
		{name: "a zoned link-local server", servers: []dnsstub.Config{answer}, linkLocal: true},
		{name: "addresses in order", servers: []dnsstub.Config{answer}, before: []string{"127.254.53.1"}},
		{name: "no address answers", servers: []dnsstub.Config{answer}, before: []string{"127.254.53.1", "127.254.53.2"},
			unreachable: true},
		{name: "no such name", host: "gone.resolver.test", servers: []dnsstub.Config{answer}},
		{name: "lame referrals alone", servers: []dnsstub.Config{{Lame: true}}, options: "options attempts:1\n"},
		{name: "a silent server", servers: []dnsstub.Config{silent}, options: "options timeout:1 attempts:1\n"},
		{name: "a refusing server", servers: []dnsstub.Config{{UDP: dnsstub.Closed}}, options: "options attempts:1\n"},
		{name: "an onion name", host: "svc.onion", servers: []dnsstub.Config{answer}},
	}
	// Written before the cases run side by side: a script being written
	// while another case forks could not be run ("text file busy").
	programs := comparedPrograms{kx: privateResolverFiles(t, Binary(t)), goget: privateResolverFiles(t, buildGoGet(t))}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			compareWithGo(t, c, programs)
		})
	}
}

// comparedPrograms are kx and the Go program, each run by a wrapper of
// privateResolverFiles.
type comparedPrograms struct{ kx, goget string }

func compareWithGo(t *testing.T, c resolverCase, programs comparedPrograms) {
	service := servicelib.StartT(t, servicelib.Case{DNSName: resolverTestName, Routes: []servicelib.Route{
		{Method: "GET", Path: "/v3/containers/groups", Reply: reply(200, mixedGroups)},
	}})
	host := c.host
	if host == "" {
		host = resolverTestName
	}
	addresses := append(append([]string(nil), c.before...), service.Host())
	if c.unreachable {
		addresses = c.before
	}
	var servers []*dnsstub.Server
	resolvConf := ""
	for i, config := range c.servers {
		config.Records = map[string][]string{resolverTestName: addresses, "svc.onion": addresses}
		if i == 0 && c.linkLocal {
			config.Address = linkLocalOnLoopback(t)
		}
		dns := dnsstub.StartConfigT(t, config)
		servers = append(servers, dns)
		resolvConf += "nameserver " + dns.Addr() + "\n"
	}
	resolvConf += c.options
	home := t.TempDir()
	if err := service.WriteUserState(home, host, FixtureRegistry); err != nil {
		t.Fatal(err)
	}
	files := t.TempDir()
	WriteFiles(t, files, map[string]string{"resolv.conf": resolvConf, "hosts": "127.0.0.1 localhost\n"})
	mounted := []string{resolvConfVariable + "=" + filepath.Join(files, "resolv.conf"),
		hostsVariable + "=" + filepath.Join(files, "hosts")}

	var kxOut bytes.Buffer
	outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "group", "list"}, Host: LoggedIn(), Home: home, Env: mounted},
		programs.kx, &kxOut)
	url := fmt.Sprintf("https://%s:%d/v3/containers/groups", host, servicelib.Port)
	cmd := exec.Command(programs.goget, "-certs", filepath.Join(home, ".vor", "certs", host), url)
	cmd.Env = append(append(os.Environ(), mounted...), "GODEBUG=netdns=go")
	var goOut, goErr bytes.Buffer
	cmd.Stdout, cmd.Stderr = &goOut, &goErr
	goFailed := cmd.Run() != nil

	t.Logf("resolv.conf:\n%s", resolvConf)
	if goFailed {
		want := "FAILED\n" + withoutPorts(goErr.String())
		if got := withoutPorts(kxOut.String()); outcome.ExitStatus != 1 || got != want {
			t.Errorf("kx: exit status %d, stdout %q, stderr %q; Go failed with %q", outcome.ExitStatus, got, stderr, want)
		}
	} else if outcome.ExitStatus != 0 || kxOut.String() != mixedGroupsTable {
		t.Errorf("kx: exit status %d, stdout %q, stderr %q; Go reached the service", outcome.ExitStatus, kxOut.String(), stderr)
	}
	for _, dns := range servers {
		if dropped := dns.Dropped(); dropped > 0 {
			t.Errorf("%d queries were sent again from the same source port at once, and dropped; questions %q", dropped, dns.Questions())
		}
	}
}

// withoutPorts writes the local port of each socket as PORT: the kernel picks it.
func withoutPorts(text string) string {
	return regexp.MustCompile(`:\d+->`).ReplaceAllString(text, ":PORT->")
}

// The files that privateResolverFiles mounts: their paths in the environment.
const (
	resolvConfVariable = "KX_TEST_RESOLV_CONF"
	hostsVariable      = "KX_TEST_HOSTS"
)

// privateResolverFiles is a wrapper that runs program with the files that
// the environment names bind-mounted over /etc/resolv.conf and /etc/hosts, in
// a mount namespace of its own.
func privateResolverFiles(t *testing.T, program string) string {
	t.Helper()
	unshare, mount := lookPath(t, "unshare"), lookPath(t, "mount")
	script := fmt.Sprintf(`%s --bind "$%s" /etc/resolv.conf && %s --bind "$%s" /etc/hosts && exec "$@"`,
		shellQuote(mount), resolvConfVariable, shellQuote(mount), hostsVariable)
	return wrapper(t, fmt.Sprintf("exec %s --mount --propagation private /bin/sh -c %s sh %s \"$@\"",
		shellQuote(unshare), shellQuote(script), shellQuote(program)))
}

// linkLocalOnLoopback adds a link-local address of this process's own to
// the loopback interface until the test ends, and returns it with its zone.
func linkLocalOnLoopback(t *testing.T) string {
	t.Helper()
	address := fmt.Sprintf("fe80::53:%x", os.Getpid()&0xFFFF)
	ip, err := exec.LookPath("ip")
	if err == nil {
		var out []byte
		if out, err = exec.Command(ip, "-6", "addr", "add", address+"/128", "dev", "lo", "nodad").CombinedOutput(); err != nil {
			err = fmt.Errorf("%v: %s", err, strings.TrimSpace(string(out)))
		}
	}
	if err != nil {
		skipOnlyIfAsked(t, "KX_SKIP_LINK_LOCAL", fmt.Sprintf("a link-local address cannot be added to lo here (%v)", err),
			"install iproute2 and run as root with CAP_NET_ADMIN")
	}
	t.Cleanup(func() { exec.Command(ip, "-6", "addr", "del", address+"/128", "dev", "lo").Run() })
	return address + "%lo"
}

// buildGoGet builds the Go program that makes the same request as kx.
func buildGoGet(t *testing.T) string {
	t.Helper()
	binary := filepath.Join(t.TempDir(), "goget")
	cmd := exec.Command("go", "build", "-o", binary, "./bench/goget")
	cmd.Dir = filepath.Join("..", "..")
	if out, err := cmd.CombinedOutput(); err != nil {
		t.Fatalf("go build ./bench/goget: %v\n%s", err, out)
	}
	return binary
}
