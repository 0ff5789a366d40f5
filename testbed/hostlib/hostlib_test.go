package hostlib

import (
	"bytes"
	"fmt"
	"io"
	"net/rpc"
	"os"
	"reflect"
	"strings"
	"testing"
)

// A Go client, the way the host's own Go plugins call it, must get the
// answers and leave a record of each call.
func TestServerAnswersGoClients(t *testing.T) {
	server, err := Listen(Answers{
		LoggedIn: true, Endpoint: "https://api.x.example", Token: "bearer t.o.k",
		SpaceGuid: "s-1", SpaceName: "dev", OrgGuid: "o-1", OrgName: "acme", User: "ann",
		APIVersion: "3.1.0", Failures: map[string]string{"Username": "boom"},
	})
	if err != nil {
		t.Fatal(err)
	}
	call := func(method string, arg, reply interface{}) error {
		client, err := rpc.Dial("tcp", fmt.Sprintf("127.0.0.1:%d", server.Port()))
		if err != nil {
			t.Fatal(err)
		}
		defer client.Close()
		return client.Call("CliRpcCmd."+method, arg, reply)
	}
	var loggedIn bool
	var endpoint, token, user string
	var space Space
	var org Organization
	var recent bool
	if err := call("IsLoggedIn", "", &loggedIn); err != nil || !loggedIn {
		t.Errorf("IsLoggedIn = %v, %v", loggedIn, err)
	}
	if err := call("ApiEndpoint", "", &endpoint); err != nil || endpoint != "https://api.x.example" {
		t.Errorf("ApiEndpoint = %q, %v", endpoint, err)
	}
	if err := call("AccessToken", "", &token); err != nil || token != "bearer t.o.k" {
		t.Errorf("AccessToken = %q, %v", token, err)
	}
	if err := call("GetCurrentSpace", "", &space); err != nil || space.Guid != "s-1" || space.Name != "dev" {
		t.Errorf("GetCurrentSpace = %+v, %v", space, err)
	}
	if err := call("GetCurrentOrg", "", &org); err != nil || org.Guid != "o-1" || org.Name != "acme" {
		t.Errorf("GetCurrentOrg = %+v, %v", org, err)
	}
	if err := call("Username", "", &user); err == nil || err.Error() != "boom" {
		t.Errorf("Username error = %v, want boom", err)
	}
	if err := call("IsMinCliVersion", "6.11.763", &recent); err != nil || !recent {
		t.Errorf("IsMinCliVersion = %v, %v", recent, err)
	}
	server.Close()

	record := server.Record()
	want := []Call{{"IsLoggedIn", ""}, {"ApiEndpoint", ""}, {"AccessToken", ""}, {"GetCurrentSpace", ""},
		{"GetCurrentOrg", ""}, {"Username", ""}, {"IsMinCliVersion", "6.11.763"}}
	if !reflect.DeepEqual(record.Calls, want) {
		t.Errorf("calls = %v, want %v", record.Calls, want)
	}
	if record.Connections != len(want) {
		t.Errorf("connections = %d, want %d", record.Connections, len(want))
	}
}

func TestMinimumVersionComparison(t *testing.T) {
	cases := []struct {
		host, wanted string
		recent       bool
		err          string
	}{
		{"", "6.11.763", true, ""},
		{"6.11.763", "6.11.763", true, ""},
		{"6.11.2", "6.11.763", false, ""},
		{"6.9.0", "6.12.0", false, ""},
		{"7.0.0+sha.1", "6.11.763", true, ""},
		{"", "6.7", false, "No Major.Minor.Patch elements found"},
		{"", "", false, "Version string empty"},
		{"", "06.1.1", false, "leading zeroes"},
	}
	for _, c := range cases {
		recent, err := Answers{CLIVersion: c.host}.atLeast(c.wanted)
		if recent != c.recent || (err == nil) != (c.err == "") || (err != nil && !strings.Contains(err.Error(), c.err)) {
			t.Errorf("host %q, wanted %q: got %v, %v; want %v, %q", c.host, c.wanted, recent, err, c.recent, c.err)
		}
	}
}

// The test binary stands in for a plugin when this variable is set: it
// prints its arguments and standard input, then exits with status 3.
const fakePluginVariable = "HOSTLIB_FAKE_PLUGIN"

func TestMain(m *testing.M) {
	if os.Getenv(fakePluginVariable) != "" {
		input, _ := io.ReadAll(os.Stdin)
		fmt.Printf("args=%q stdin=%q\n", os.Args[1:], input)
		os.Exit(3)
	}
	os.Exit(m.Run())
}

func TestRunStartsThePluginAsTheHostDoes(t *testing.T) {
	self, err := os.Executable()
	if err != nil {
		t.Fatal(err)
	}
	for _, words := range [][]string{{"kx", "group", "list"}, {"SendMetadata"}} {
		var stdout bytes.Buffer
		outcome, err := Run(Answers{}, Invocation{
			Binary: self, Words: words, Env: []string{fakePluginVariable + "=1"},
			Stdin: strings.NewReader("typed"), Stdout: &stdout,
		})
		if err != nil {
			t.Fatal(err)
		}
		stdin := "typed"
		if IsMetadataRequest(words) {
			stdin = "" // no standard input for a metadata request
		}
		want := fmt.Sprintf("args=%q stdin=%q\n", append([]string{fmt.Sprint(outcome.Port)}, words...), stdin)
		if stdout.String() != want || outcome.ExitStatus != 3 {
			t.Errorf("words %q: stdout %q status %d, want %q status 3", words, stdout.String(), outcome.ExitStatus, want)
		}
	}
}
