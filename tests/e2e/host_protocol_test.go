package e2e

import (
	"fmt"
	"os/exec"
	"reflect"
	"strings"
	"testing"

	"kx/testbed/hostlib"
)

const kxHelp = "cf kx COMMAND [COMMAND OPTIONS] [ARGUMENTS...]\n" +
	"\n" +
	"Ostrel Containers commands:\n" +
	"\n" +
	"    build(Docker)       Build an image from a Dockerfile.\n" +
	"    group               Manage scaling groups.\n" +
	"    images(Docker)      List images.\n" +
	"    inspect(Docker)     Return low-level information on a container or image.\n" +
	"    info                Display information about Ostrel Containers.\n" +
	"    login               Initialize Ostrel Containers CLI.\n" +
	"    init                Initialize Ostrel Containers CLI.\n" +
	"    ip                  Manage public IP addresses for single container.\n" +
	"    logs                Retrieve container logs.\n" +
	"    namespace           Manage your Ostrel Containers private registry.\n" +
	"    pause(Docker)       Pause all processes within a container.\n" +
	"    ps(Docker)          List containers.\n" +
	"    restart(Docker)     Restart a running container.\n" +
	"    rm(Docker)          Remove one or more containers.\n" +
	"    rmi                 Remove one or more images.\n" +
	"    run(Docker)         Run a command in a new container.\n" +
	"    route               Manage hostname routing to groups.\n" +
	"    search(Docker)      Search for an image on Docker Hub.\n" +
	"    start(Docker)       Start a stopped container.\n" +
	"    stop(Docker)        Stop a running container.\n" +
	"    unpause(Docker)     Unpause a paused container.\n" +
	"    update              Update Ostrel Containers plug-in.\n" +
	"    volume              Manage persistent volume storage.\n" +
	"    cpi                 Copy image.\n" +
	"    help\n" +
	"\n" +
	"You can run \"docker COMMAND --help\" for more information on commands that are followed by (Docker).\n" +
	"Use \"export CF_TRACE=true\" or \"cf kx [-v,--verbose] COMMAND [COMMAND OPTIONS] [ARGUMENTS...]\" to enable debug mode.\n" +
	"\n" +
	"For a full list of CLI commands, see the Ostrel Containers documentation at\n" +
	"https://docs.ostrel.example/containers/index.html\n" +
	"\n"

var sendMetadata = []string{"SendMetadata"}

// The install-time metadata request: the record arrives whole, nothing is
// printed, and the host's verdict decides the exit status.
func TestMetadataRequest(t *testing.T) {
	cases := []struct {
		name string
		host hostlib.Answers
		want Want
	}{
		{"accepted", hostlib.Answers{}, Want{ExitStatus: 0}},
		{"refused", hostlib.Answers{RefuseMetadata: true}, Want{ExitStatus: 1}},
		{"call fails", hostlib.Answers{Failures: map[string]string{"SetPluginMetadata": "gob: type mismatch"}},
			Want{Stdout: "gob: type mismatch\n", ExitStatus: 1}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			r := RunKx(t, Case{Words: sendMetadata, Host: c.host})
			c.want.Calls = []string{`SetPluginMetadata("")`}
			Check(t, r, c.want)
		})
	}
}

func TestMetadataIsTheRegisteredRecord(t *testing.T) {
	r := RunKx(t, Case{Words: sendMetadata})
	want := &hostlib.PluginMetadata{
		Name:          "Ostrel-Containers",
		Version:       hostlib.VersionType{Major: 0, Minor: 8, Build: 763},
		MinCliVersion: hostlib.VersionType{Major: 6, Minor: 11, Build: 763},
		Commands: []hostlib.Command{{
			Name:         "kx",
			HelpText:     "Ostrel Containers plug-in\n",
			UsageDetails: hostlib.Usage{Usage: kxHelp},
		}},
	}
	if !reflect.DeepEqual(r.Metadata, want) {
		t.Errorf("metadata:\n got %+v\nwant %+v", r.Metadata, want)
	}
	// A connection to make sure the host is there, then one per call.
	if r.Connections != 2 {
		t.Errorf("%d connections, want 2 (the first check and the call)", r.Connections)
	}
}

// Before any command runs, the host's version is put to it; an old host
// stops the plugin with status 0, a failing question with status 1.
func TestMinimumHostVersion(t *testing.T) {
	const versionLine = "Minimum CLI version 6.11.763 is required to run this plugin command\n\n"
	cases := []struct {
		name string
		host hostlib.Answers
		want Want
	}{
		{"host just too old", hostlib.Answers{CLIVersion: "6.11.762"}, Want{Stdout: versionLine, ExitStatus: 0}},
		{"host lexically newer but older", hostlib.Answers{CLIVersion: "6.9.999"}, Want{Stdout: versionLine}},
		{"question fails", hostlib.Answers{Failures: map[string]string{"IsMinCliVersion": "No Major.Minor.Patch elements found"}},
			Want{Stdout: "No Major.Minor.Patch elements found\n", ExitStatus: 1}},
		{"host without the question", hostlib.Answers{Failures: map[string]string{"IsMinCliVersion": "rpc: can't find method CliRpcCmd.IsMinCliVersion"}},
			Want{Stdout: "rpc: can't find method CliRpcCmd.IsMinCliVersion\n", ExitStatus: 1}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			r := RunKx(t, Case{Words: []string{"kx", "info"}, Host: c.host})
			c.want.Calls = []string{`IsMinCliVersion("6.11.763")`}
			Check(t, r, c.want)
		})
	}
}

// "SendMetadata" with another word after it is a command, not the request.
func TestSendMetadataWithMoreWordsIsACommand(t *testing.T) {
	r := RunKx(t, Case{Words: []string{"SendMetadata", "again"}, Host: hostlib.Answers{CLIVersion: "6.0.0"}})
	Check(t, r, Want{
		Stdout: "Minimum CLI version 6.11.763 is required to run this plugin command\n\n",
		Calls:  []string{`IsMinCliVersion("6.11.763")`},
	})
	if r.Metadata != nil {
		t.Errorf("metadata sent: %+v", r.Metadata)
	}
}

func TestUnreachableHost(t *testing.T) {
	for _, words := range [][]string{sendMetadata, {"kx", "info"}} {
		r := RunKx(t, Case{Words: words, Host: hostlib.Answers{Unreachable: true}})
		Check(t, r, Want{
			Stdout:     fmt.Sprintf("dial tcp 127.0.0.1:%d: connect: connection refused\n", r.Port),
			ExitStatus: 1,
		})
	}
}

func TestNotRunByAHost(t *testing.T) {
	bin := Binary(t)
	cmd := exec.Command(bin)
	cmd.Env = envList(BaseEnv(t.TempDir()))
	var stdout strings.Builder
	cmd.Stdout = &stdout
	err := cmd.Run()
	exitErr, _ := err.(*exec.ExitError)
	if exitErr == nil || exitErr.ExitCode() != 1 {
		t.Errorf("exit: %v, want status 1", err)
	}
	if want := "This cf CLI plugin is not intended to be run on its own\n\n"; stdout.String() != want {
		t.Errorf("stdout %q, want %q", stdout.String(), want)
	}
}

// A configured HOME, so that a run gets past reading the service host.
func configuredHome(t *testing.T) string {
	home := t.TempDir()
	WriteFiles(t, home, map[string]string{".vor/vor-cfg.ini": "[DEFAULT]\ntkr_host = containers.ostrel.example\n"})
	return home
}

// A first word other than kx asks the host everything and stops: the whole
// conversation of a command run, one connection per call.
func TestCommandRunAsksTheHostInOrder(t *testing.T) {
	r := RunKx(t, Case{Words: []string{"other"}, Host: LoggedIn(), Home: configuredHome(t)})
	Check(t, r, Want{Calls: []string{
		`IsMinCliVersion("6.11.763")`, `IsLoggedIn("")`, `ApiEndpoint("")`, `AccessToken("")`,
		`GetCurrentSpace("")`, `GetCurrentOrg("")`, `Username("")`, `ApiVersion("")`,
	}})
	if r.Connections != 9 {
		t.Errorf("%d connections, want 9 (the first check and one per call)", r.Connections)
	}
}

// CF_TRACE turns debug mode on with Go's boolean spellings only.
func TestDebugModeFromCfTrace(t *testing.T) {
	const trace = "tkrHost in not login cmd [https://containers.ostrel.example]\n"
	cases := []struct {
		value string // "-" leaves CF_TRACE unset
		debug bool
	}{
		{"true", true}, {"True", true}, {"TRUE", true}, {"t", true}, {"1", true},
		{"false", false}, {"0", false}, {"yes", false}, {"on", false}, {"TRUE ", false},
		{"/tmp/cf-trace.log", false}, {"", false}, {"-", false},
	}
	for _, c := range cases {
		t.Run(fmt.Sprintf("%q", c.value), func(t *testing.T) {
			run := Case{Words: []string{"other"}, Host: LoggedIn(), Home: configuredHome(t)}
			if c.value != "-" {
				run.Env = []string{"CF_TRACE=" + c.value}
			}
			want := Want{}
			if c.debug {
				want.Stdout = trace
			}
			Check(t, RunKx(t, run), want)
		})
	}
}
