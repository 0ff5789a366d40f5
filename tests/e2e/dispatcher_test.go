package e2e

import (
	"os"
	"path/filepath"
	"testing"

	"kx/testbed/hostlib"
)

const usageHead = "Incorrect Usage.\n" +
	"The command options or arguments were specified incorrectly. Review the following usage information and try entering the command again.\n" +
	"\n" +
	"USAGE:\n   "

func usageBlock(line string) string { return usageHead + line + "\n\n" }

const notInitialized = "The Ostrel Containers CLI must be initialized. Enter \"cf kx init\" to initialize it.\n"

// homeWithConfig is a HOME whose configuration names a service host, so the
// dispatcher gets past its configuration read. No certificates are stored:
// handlers that need them fail before any connection is made.
func homeWithConfig(t *testing.T, config string) string {
	t.Helper()
	home := t.TempDir()
	if err := os.MkdirAll(filepath.Join(home, ".vor"), 0o755); err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(filepath.Join(home, ".vor", "vor-cfg.ini"), []byte(config), 0o644); err != nil {
		t.Fatal(err)
	}
	return home
}

// The words and their outcome for everything the dispatcher decides by itself.
func TestDispatcherWords(t *testing.T) {
	const tkr = "tkr_host = svc.ostrel.example\n"
	trace := "tkrHost in not login cmd [https://svc.ostrel.example]\n"
	dockerNotInitialized := "FAILED\n" + notInitialized + "\n"
	switchFailure := "FAILED\nInvalid Input. Enter \"cf kx switch HOST_NAME\" to switch env.\n\n"
	cases := []struct {
		name  string
		words []string
		env   []string
		want  Want
	}{
		{"bare command word", []string{"kx"}, nil, Want{Stdout: "\nUSAGE:\n    " + kxHelp + "\n"}},
		{"help", []string{"kx", "help", "ignored"}, nil, Want{Stdout: "\nUSAGE:\n    " + kxHelp + "\n"}},
		{"verbose then help", []string{"kx", "-v", "help"}, nil, Want{Stdout: "\nUSAGE:\n    " + kxHelp + "\n"}},
		{"verbose alone", []string{"kx", "--verbose"}, nil, Want{Stdout: usageBlock(kxHelp), ExitStatus: 1}},
		{"verbose switch is taken out", []string{"kx", "-v", "switch"}, nil,
			Want{Stdout: trace + switchFailure, ExitStatus: 1}},
		{"CF_TRACE traces too", []string{"kx", "switch"}, []string{"CF_TRACE=True"},
			Want{Stdout: trace + switchFailure, ExitStatus: 1}},
		{"only the second word is the verbose switch", []string{"kx", "group", "-v", "list"}, nil,
			Want{Stdout: usageBlock("cf kx group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]"), ExitStatus: 1}},
		{"a second -v reaches docker", []string{"kx", "-v", "-v"}, nil, Want{Stdout: trace + dockerNotInitialized, ExitStatus: 1}},
		{"HELP is not help", []string{"kx", "HELP"}, nil, Want{Stdout: dockerNotInitialized, ExitStatus: 1}},
		{"switch without a word", []string{"kx", "switch"}, nil, Want{Stdout: switchFailure, ExitStatus: 1}},
		{"group alone", []string{"kx", "group"}, nil,
			Want{Stdout: usageBlock("cf kx group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]"), ExitStatus: 1}},
		{"unknown group action", []string{"kx", "group", "scale", "web"}, nil,
			Want{Stdout: usageBlock("cf kx group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]"), ExitStatus: 1}},
		{"group rm without a name", []string{"kx", "group", "rm"}, nil, Want{Stdout: usageBlock("cf kx group rm GROUP_NAME"), ExitStatus: 1}},
		{"group rm with two names", []string{"kx", "group", "rm", "a", "b"}, nil, Want{Stdout: usageBlock("cf kx group rm GROUP_NAME"), ExitStatus: 1}},
		{"group inspect with two names", []string{"kx", "group", "inspect", "a", "b"}, nil, Want{Stdout: usageBlock("cf kx group inspect GROUP_NAME"), ExitStatus: 1}},
		{"group create without an image", []string{"kx", "group", "create"}, nil, Want{Stdout: usageBlock("cf kx group create [--name GROUP_NAME] [--memory,-m MEMORY_SIZE] [-n,--hostname HOSTNAME][-d,--domain DOMAIN][--env,-e ENVIRONMENT_VARIABLE] [--publish,-p PORT] [--volume,-v VOLUME_NAME] [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] [--desired DESIRED_INSTANCE_COUNT] [--auto] IMAGE_NAME [COMMAND [COMMAND ...]]"), ExitStatus: 1}},
		{"group update without a name", []string{"kx", "group", "update"}, nil, Want{Stdout: usageBlock("cf kx group update [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] [--desired DESIRED_INSTANCE_COUNT] [--auto true|false] GROUP_NAME"), ExitStatus: 1}},
		{"group instances without a name", []string{"kx", "group", "instances"}, nil, Want{Stdout: usageBlock("cf kx group instances [--quiet] GROUP_NAME"), ExitStatus: 1}},
		{"volume alone", []string{"kx", "volume"}, nil, Want{Stdout: usageBlock("cf kx volume {list,create,rm,inspect} [VOLUME_NAME]"), ExitStatus: 1}},
		{"volume create without a name", []string{"kx", "volume", "create"}, nil, Want{Stdout: usageBlock("cf kx volume create VOLUME_NAME"), ExitStatus: 1}},
		{"volume rm with two names", []string{"kx", "volume", "rm", "a", "b"}, nil, Want{Stdout: usageBlock("cf kx volume rm VOLUME_NAME"), ExitStatus: 1}},
		{"volume inspect without a name", []string{"kx", "volume", "inspect"}, nil, Want{Stdout: usageBlock("cf kx volume inspect VOLUME_NAME"), ExitStatus: 1}},
		{"ip alone", []string{"kx", "ip"}, nil, Want{Stdout: usageBlock("cf kx ip {list,bind,unbind,request,release} [IP_ADDRESS] [CONTAINER_INSTANCE_ID]"), ExitStatus: 1}},
		{"ip bind with only an address", []string{"kx", "ip", "bind", "1.2.3.4"}, nil, Want{Stdout: usageBlock("cf kx ip bind IP ADDRESS CONTAINER_INSTANCE_ID"), ExitStatus: 1}},
		{"ip unbind with only an address", []string{"kx", "ip", "unbind", "1.2.3.4"}, nil, Want{Stdout: usageBlock("cf kx ip unbind IP_ADDRESS CONTAINER_INSTANCE_ID"), ExitStatus: 1}},
		{"ip release without an address", []string{"kx", "ip", "release"}, nil, Want{Stdout: usageBlock("cf kx ip release IP_ADDRESS"), ExitStatus: 1}},
		{"namespace alone", []string{"kx", "namespace"}, nil, Want{Stdout: usageBlock("cf kx namespace {set,get} [NAMESPACE]"), ExitStatus: 1}},
		{"namespace set without a name", []string{"kx", "namespace", "set"}, nil, Want{Stdout: usageBlock("cf kx namespace set NAMESPACE"), ExitStatus: 1}},
		{"route alone", []string{"kx", "route"}, nil, Want{Stdout: usageBlock("cf kx route {map,unmap} [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME"), ExitStatus: 1}},
		{"route map without a group", []string{"kx", "route", "map"}, nil, Want{Stdout: usageBlock("cf kx route map [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME"), ExitStatus: 1}},
		{"route unmap without a group", []string{"kx", "route", "unmap"}, nil, Want{Stdout: usageBlock("cf kx route unmap [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME"), ExitStatus: 1}},
		{"build without a path", []string{"kx", "build"}, nil, Want{Stdout: usageBlock("cf kx build [--tag|-t TAG_NAME] [--no-cache] [--pull] [--quiet] DOCKER_FILE_PATH"), ExitStatus: 1}},
		{"logs without a container", []string{"kx", "logs"}, nil, Want{Stdout: usageBlock("cf kx logs [--stderr] CONTAINER_INSTANCE_ID"), ExitStatus: 1}},
		{"build with a path reaches docker", []string{"kx", "build", "."}, nil, Want{Stdout: dockerNotInitialized, ExitStatus: 1}},
		{"first word other than kx", []string{"other", "group", "rm"}, nil, Want{}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			r := RunKx(t, Case{Words: c.words, Host: LoggedIn(), Env: c.env, Home: homeWithConfig(t, tkr)})
			Check(t, r, c.want)
		})
	}
}

// What the dispatcher refuses before any handler runs, and which host
// questions it has asked by then.
func TestDispatcherRefusals(t *testing.T) {
	loggedOut := LoggedIn()
	loggedOut.LoggedIn = false
	noEndpoint := LoggedIn()
	noEndpoint.Endpoint = ""
	shortToken := LoggedIn()
	shortToken.Token = "bearer"
	spaceFails := LoggedIn()
	spaceFails.Failures = map[string]string{"GetCurrentSpace": "Error reading config: 100% broken"}
	minVersion := `IsMinCliVersion("6.11.763")`
	cases := []struct {
		name   string
		words  []string
		host   hostlib.Answers
		config string
		want   Want
	}{
		{"not logged in", []string{"kx", "group", "list"}, loggedOut, "",
			Want{Stdout: "Not logged in. Use \"cf login\" to log in.\n", ExitStatus: 1,
				Calls: []string{minVersion, `IsLoggedIn("")`}}},
		{"init while logged out", []string{"kx", "init"}, loggedOut, "",
			Want{Stdout: "Not logged in. Use \"cf login\" to log in.\n", ExitStatus: 1}},
		{"no endpoint", []string{"kx", "group", "list"}, noEndpoint, "",
			Want{Stdout: "No api endpoint set. Use \"cf api\" to set an endpoint.\n", ExitStatus: 1,
				Calls: []string{minVersion, `IsLoggedIn("")`, `ApiEndpoint("")`}}},
		{"no configuration file", []string{"kx", "group", "list"}, LoggedIn(), "",
			Want{Stdout: notInitialized, ExitStatus: 1,
				Calls: []string{minVersion, `IsLoggedIn("")`, `ApiEndpoint("")`}}},
		{"configuration with a bad line", []string{"kx", "volume", "list"}, LoggedIn(), "tkr_host = a\nno separator here\n",
			Want{Stdout: "FAILED\ncould not parse line: no separator here\n", ExitStatus: 1}},
		{"token shorter than its type", []string{"kx", "group", "list"}, shortToken, "tkr_host = a\n",
			Want{Stdout: "FAILED\nThe access token from cf is too short. Use \"cf login\" to log in again.\n", ExitStatus: 1}},
		{"a host question fails", []string{"kx", "group", "list"}, spaceFails, "tkr_host = a\n",
			Want{Stdout: "FAILED\nError reading config: 100% broken\n", ExitStatus: 1}},
		{"uninstall hook", []string{"CLI-MESSAGE-UNINSTALL"}, loggedOut, "",
			Want{Calls: []string{minVersion}}},
		{"no words after the port's command", []string{"kx", "-v"}, loggedOut, "",
			Want{Stdout: usageBlock(kxHelp), ExitStatus: 1, Calls: []string{minVersion}}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home := t.TempDir()
			if c.config != "" {
				home = homeWithConfig(t, c.config)
			}
			r := RunKx(t, Case{Words: c.words, Host: c.host, Home: home})
			Check(t, r, c.want)
		})
	}
}
