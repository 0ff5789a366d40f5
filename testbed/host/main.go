// Command host is a stand-in for the cf host: it serves the host's plugin RPC
// service on 127.0.0.1, starts a plugin binary the way cf does and exits with
// the plugin's own exit status (cf itself would turn every failure into 1).
//
// Usage:
//
//	go run ./testbed/host [flags] -- /path/to/kx kx group list
//	go run ./testbed/host [flags] -- /path/to/kx SendMetadata
//
// The words after the binary follow the port on the plugin's command line.
// "SendMetadata" alone is the install-time metadata request: the plugin gets
// no standard input then; otherwise standard input, output and error are this
// process's own.
//
// What the host answers:
//
//	-case FILE          JSON file with the answers (the keys of hostlib.Answers:
//	                    logged_in, endpoint, token, space_guid, space_name,
//	                    org_guid, org_name, user, api_version, cli_version,
//	                    refuse_metadata, failures, unreachable); flags given as
//	                    well override its values
//	-logged-in          IsLoggedIn answers true
//	-endpoint URL       ApiEndpoint
//	-token TEXT         AccessToken, scheme included ("bearer ...")
//	-space-guid ID, -space-name NAME    GetCurrentSpace
//	-org-guid ID, -org-name NAME        GetCurrentOrg
//	-user NAME          Username
//	-api-version V      ApiVersion
//	-cli-version V      the host's own version for IsMinCliVersion (default 8.18.4)
//	-refuse-metadata    SetPluginMetadata answers false
//	-fail METHOD=TEXT   that method fails with TEXT (repeatable), e.g. -fail 'AccessToken=not a compact JWS'
//	-unreachable        give the plugin a port on which nothing listens
//
// Other flags:
//
//	-record FILE        write the calls served, the metadata received and the
//	                    exit status to FILE as JSON
//	-timeout DURATION   kill the plugin after this long (default 10m)
//
// The host's own failures (bad flags, a plugin that cannot start) print to
// standard error and exit 125.
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"strings"
	"time"

	"kx/testbed/hostlib"
)

const hostFailure = 125

type failures map[string]string

func (f failures) String() string { return fmt.Sprint(map[string]string(f)) }

func (f failures) Set(value string) error {
	method, text, ok := strings.Cut(value, "=")
	if !ok || method == "" {
		return fmt.Errorf("want METHOD=TEXT, got %q", value)
	}
	f[method] = text
	return nil
}

func main() {
	flags := flag.NewFlagSet("host", flag.ContinueOnError)
	caseFile := flags.String("case", "", "JSON file with the answers")
	loggedIn := flags.Bool("logged-in", false, "IsLoggedIn answers true")
	endpoint := flags.String("endpoint", "", "ApiEndpoint answer")
	token := flags.String("token", "", "AccessToken answer")
	spaceGuid := flags.String("space-guid", "", "GetCurrentSpace Guid")
	spaceName := flags.String("space-name", "", "GetCurrentSpace Name")
	orgGuid := flags.String("org-guid", "", "GetCurrentOrg Guid")
	orgName := flags.String("org-name", "", "GetCurrentOrg Name")
	user := flags.String("user", "", "Username answer")
	apiVersion := flags.String("api-version", "", "ApiVersion answer")
	cliVersion := flags.String("cli-version", "", "the host's version (default "+hostlib.DefaultCLIVersion+")")
	refuse := flags.Bool("refuse-metadata", false, "SetPluginMetadata answers false")
	failed := failures{}
	flags.Var(failed, "fail", "METHOD=TEXT: that method fails with TEXT (repeatable)")
	unreachable := flags.Bool("unreachable", false, "give the plugin a port nobody listens on")
	recordFile := flags.String("record", "", "write calls, metadata and exit status to this JSON file")
	timeout := flags.Duration("timeout", 10*time.Minute, "kill the plugin after this long")
	if err := flags.Parse(os.Args[1:]); err != nil {
		os.Exit(hostFailure)
	}
	if flags.NArg() < 1 {
		fail("usage: host [flags] -- PLUGIN [WORDS...]")
	}

	var answers hostlib.Answers
	if *caseFile != "" {
		data, err := os.ReadFile(*caseFile)
		if err != nil {
			fail(err.Error())
		}
		if err := json.Unmarshal(data, &answers); err != nil {
			fail(*caseFile + ": " + err.Error())
		}
	}
	// Only the flags given on the command line override the case file.
	flags.Visit(func(f *flag.Flag) {
		switch f.Name {
		case "logged-in":
			answers.LoggedIn = *loggedIn
		case "endpoint":
			answers.Endpoint = *endpoint
		case "token":
			answers.Token = *token
		case "space-guid":
			answers.SpaceGuid = *spaceGuid
		case "space-name":
			answers.SpaceName = *spaceName
		case "org-guid":
			answers.OrgGuid = *orgGuid
		case "org-name":
			answers.OrgName = *orgName
		case "user":
			answers.User = *user
		case "api-version":
			answers.APIVersion = *apiVersion
		case "cli-version":
			answers.CLIVersion = *cliVersion
		case "refuse-metadata":
			answers.RefuseMetadata = *refuse
		case "unreachable":
			answers.Unreachable = *unreachable
		case "fail":
			if answers.Failures == nil {
				answers.Failures = map[string]string{}
			}
			for method, text := range failed {
				answers.Failures[method] = text
			}
		}
	})

	outcome, err := hostlib.Run(answers, hostlib.Invocation{
		Binary:  flags.Arg(0),
		Words:   flags.Args()[1:],
		Stdin:   os.Stdin,
		Stdout:  os.Stdout,
		Stderr:  os.Stderr,
		Timeout: *timeout,
	})
	if err != nil {
		fail(err.Error())
	}
	if *recordFile != "" {
		data, err := json.MarshalIndent(struct {
			hostlib.Record
			ExitStatus int `json:"exit_status"`
		}{outcome.Record, outcome.ExitStatus}, "", "  ")
		if err == nil {
			err = os.WriteFile(*recordFile, append(data, '\n'), 0o644)
		}
		if err != nil {
			fail(err.Error())
		}
	}
	if outcome.ExitStatus < 0 {
		fmt.Fprintf(os.Stderr, "host: plugin ended by %v\n", outcome.Signal)
		os.Exit(128 + int(outcome.Signal))
	}
	os.Exit(outcome.ExitStatus)
}

func fail(message string) {
	fmt.Fprintln(os.Stderr, "host: "+message)
	os.Exit(hostFailure)
}
