package e2e

// The release binary is one file that needs nothing from the machine it runs
// on: no program interpreter, no shared library, no name-service code of the
// C library. Proved on the file itself and by running it in a root that holds
// nothing but the binary, the resolver's files and the user's state.
//
// These tests run when KX_STATIC_BINARY=1 says that KX_BIN is the static
// release build (scripts/run-tests.sh sets it from the build's
// configuration). The empty-root runs need root (chroot, the DNS port); where
// that cannot be had they fail, unless KX_SKIP_EMPTY_ROOT=1 asks to skip them.

import (
	"debug/elf"
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"testing"

	"kx/testbed/dnsstub"
	"kx/testbed/servicelib"
)

func staticBinary(t *testing.T) string {
	t.Helper()
	bin := Binary(t)
	if os.Getenv("KX_STATIC_BINARY") != "1" {
		t.Skip("KX_STATIC_BINARY is not 1: the binary under test is not the static release build")
	}
	return bin
}

// Entry points of the C library that reach its name service, which loads
// modules of the C library that built them; and its character-set converter
// and locale loader, which do the same.
var nameServiceSymbols = []string{
	"getaddrinfo", "getnameinfo", "gethostbyname", "gethostbyname_r", "gethostbyaddr",
	"getservbyname", "getservbyname_r", "getservbyport_r", "getprotobyname",
	"getpwnam", "getpwnam_r", "getpwuid", "getpwuid_r", "getgrnam", "getgrgid", "getgrouplist",
	"initgroups", "__nss_module_load", "__nss_lookup_function", "iconv_open", "newlocale",
}

func TestStaticBinaryLoadsNothing(t *testing.T) {
	file, err := elf.Open(staticBinary(t))
	if err != nil {
		t.Fatal(err)
	}
	defer file.Close()
	for _, program := range file.Progs {
		if program.Type == elf.PT_INTERP {
			t.Errorf("the binary has a program interpreter (PT_INTERP)")
		}
	}
	needed, err := file.DynString(elf.DT_NEEDED)
	if err != nil && file.Section(".dynamic") != nil {
		t.Fatal(err)
	}
	if len(needed) > 0 {
		t.Errorf("the binary needs shared libraries (DT_NEEDED): %q", needed)
	}
	symbols, err := file.Symbols()
	if err != nil || len(symbols) == 0 {
		t.Fatalf("the binary has no symbol table to check (stripped?): %v", err)
	}
	defined := map[string]bool{}
	for _, symbol := range symbols {
		if symbol.Section != elf.SHN_UNDEF {
			defined[symbol.Name] = true
		}
	}
	for _, name := range nameServiceSymbols {
		if defined[name] {
			t.Errorf("the binary holds %s", name)
		}
	}
}

const emptyRootService = "containers.kx.test"

// A config file that stops OpenSSL if it is read: it asks for a provider
// module that does not exist, and for errors in the file to count.
const poisonedOpenSSLConfig = `openssl_conf = kx_init
config_diagnostics = 1
[kx_init]
providers = kx_providers
[kx_providers]
missing = missing_provider
[missing_provider]
module = /nonexistent/missing.so
activate = 1
`

func TestEmptyRootGroupListReachesTheServiceByName(t *testing.T) {
	bin := staticBinary(t)
	if os.Getenv("KX_SKIP_EMPTY_ROOT") == "1" {
		t.Skip("KX_SKIP_EMPTY_ROOT=1: the empty-root runs are skipped")
	}
	if os.Geteuid() != 0 {
		t.Fatal("the empty-root runs need root (chroot, the DNS port 53); " +
			"run as root, or set KX_SKIP_EMPTY_ROOT=1 to skip them")
	}
	service := servicelib.StartT(t, servicelib.Case{DNSName: emptyRootService, Routes: []servicelib.Route{
		{Method: "GET", Path: "/v3/containers/groups", Reply: reply(200, mixedGroups)},
	}})
	dns := dnsstub.StartT(t, map[string]string{emptyRootService: service.Host()})

	for _, c := range []struct {
		name      string
		hosts     string
		questions []string
	}{
		{name: "through the hosts file",
			hosts:     "127.0.0.1 localhost\n" + service.Host() + " " + emptyRootService + "\n",
			questions: nil},
		{name: "through DNS",
			hosts:     "127.0.0.1 localhost\n",
			questions: []string{emptyRootService + " A", emptyRootService + " AAAA"}},
	} {
		t.Run(c.name, func(t *testing.T) {
			before := len(dns.Questions())
			root := emptyRoot(t, bin, service, map[string]string{
				"etc/hosts":       c.hosts,
				"etc/resolv.conf": "nameserver " + dns.Addr() + "\noptions timeout:2 attempts:1\n",
				"openssl.cnf":     poisonedOpenSSLConfig,
			})
			r := RunKx(t, Case{Words: []string{"kx", "group", "list"}, Host: LoggedIn(), Root: root,
				Home: "/home", Env: []string{"OPENSSL_CONF=/openssl.cnf", "PATH=/bin"}})
			Check(t, r, Want{Stdout: mixedGroupsTable})
			if got := dns.Questions()[before:]; fmt.Sprint(got) != fmt.Sprint(c.questions) {
				t.Errorf("DNS questions: got %q, want %q", got, c.questions)
			}
			if got := service.Requests(); len(got) == 0 || got[len(got)-1].Line() != "GET /v3/containers/groups" {
				t.Errorf("the service did not see the request")
			}
		})
	}
}

// emptyRoot makes a directory holding the binary as /kx, the user's state
// under /home (configuration naming the service by name, certificates) and
// files, and nothing else: no /lib, no /usr, no /etc/ssl.
func emptyRoot(t *testing.T, bin string, service *servicelib.Service, files map[string]string) string {
	t.Helper()
	root := t.TempDir()
	if err := os.Chmod(root, 0o755); err != nil {
		t.Fatal(err)
	}
	binary, err := os.ReadFile(bin)
	if err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(filepath.Join(root, "kx"), binary, 0o755); err != nil {
		t.Fatal(err)
	}
	if err := service.WriteUserState(filepath.Join(root, "home"), emptyRootService, FixtureRegistry); err != nil {
		t.Fatalf("writing the user's state: %v", err)
	}
	WriteFiles(t, root, files)
	var tree []string
	filepath.WalkDir(root, func(path string, entry os.DirEntry, err error) error {
		if err == nil && !entry.IsDir() {
			tree = append(tree, strings.TrimPrefix(path, root))
		}
		return err
	})
	t.Logf("root %s: %s", root, strings.Join(tree, " "))
	return root
}
