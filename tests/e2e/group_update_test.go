package e2e

// group update: one setting per request, the auto-recovery note and check,
// the body sent with PATCH, and the 204 rule.

import (
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

const updateUsageError = "Incorrect Usage.\n" +
	"The command options or arguments were specified incorrectly. Review the following usage information " +
	"and try entering the command again.\n\nUSAGE:\n   cf kx group update [--min MIN_INSTANCE_COUNT] " +
	"[--max MAX_INSTANCE_COUNT] [--desired DESIRED_INSTANCE_COUNT] [--auto true|false] GROUP_NAME\n\n"

const updateListing = "Usage of plugin_command:\n" +
	"  -auto=\"\": auto-recovery\n" +
	"  -desired=\"\": Desired Instances\n" +
	"  -max=\"\": Maximum Instances\n" +
	"  -min=\"\": Minimum Instances\n"

const autoNote = "Auto recovery can only be enabled/disabled with the group update command if the --auto " +
	"flag was included when the container group was created.\n"

const updated = "OK\nGroup update was requested.\n"

func TestGroupUpdate(t *testing.T) {
	update := func(words ...string) []string { return append([]string{"group", "update"}, words...) }
	noContent := servicelib.Reply{Status: 204}
	runCommandCases(t, []commandCase{
		{name: "min", words: update("--min", "2", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"NumberInstances":{"Min":"2"}}`, reply: noContent, stdout: updated},
		{name: "max", words: update("-max=5", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"NumberInstances":{"Max":"5"}}`, reply: noContent, stdout: updated},
		{name: "desired is sent as typed", words: update("--desired", "abc", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"NumberInstances":{"Desired":"abc"}}`, reply: noContent, stdout: updated},
		{name: "auto in any letter case", words: update("--auto", "TRUE", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"Autorecovery":"true","NumberInstances":{}}`, reply: noContent, stdout: autoNote + updated},
		{name: "auto false", words: update("--auto=False", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"Autorecovery":"false","NumberInstances":{}}`, reply: noContent, stdout: autoNote + updated},
		{name: "the group is the last word", words: update("--min", "2"), method: "PATCH", path: groupsPath + "/2",
			body: `{"NumberInstances":{"Min":"2"}}`, reply: noContent, stdout: updated},
		{name: "a name that could change the URL stays one path segment", words: update("--min", "1", "a/b?c%zz"),
			method: "PATCH", path: groupsPath + "/a%2Fb%3Fc%25zz", body: `{"NumberInstances":{"Min":"1"}}`, reply: noContent,
			stdout: updated},
		{name: "200 is a failure", words: update("--min", "2", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"NumberInstances":{"Min":"2"}}`, reply: servicelib.Reply{Status: 200, Body: "done 100%"},
			stdout: "FAILED\n\ndone 100%\n\n", exit: 1},
		{name: "401", words: update("--min", "2", "G"), method: "PATCH", path: groupsPath + "/G",
			body: `{"NumberInstances":{"Min":"2"}}`, reply: servicelib.Reply{Status: 401},
			stdout: "FAILED\n" + loginStateMessage + "\n", exit: 1},
		// Refused before anything is sent.
		{name: "auto neither true nor false", words: update("--auto", "yes", "G"),
			stdout: autoNote + "FAILED\nThe '--auto' option must be true or false. Try again.\n", exit: 1},
		{name: "two options", words: update("--min", "1", "--max", "3", "G"),
			stdout: "FAILED\nOnly one update parameter can be set at a time. Try again.\n", exit: 1},
		{name: "an empty value is no option", words: update("--min=", "G"), stdout: updateUsageError, exit: 1},
		{name: "options after the group are not read", words: update("G", "--min", "2"),
			stdout: updateUsageError, exit: 1},
		{name: "note before the key-pair failure", words: update("--auto", "true", "G"),
			setup:  removeCertFile("cert.pem"),
			stdout: autoNote + "FAILED\nError on loading client key pair.\n", exit: 1},
		{name: "help", words: update("-help", "G"), stderr: updateListing, exit: 2},
		{name: "undefined option", words: update("--force", "G"),
			stderr: "flag provided but not defined: -force\n" + updateListing, exit: 2},
		{name: "option without its value", words: update("G", "--min"), stdout: updateUsageError, exit: 1},
		{name: "last option without its value", words: update("--min"),
			stderr: "flag needs an argument: -min\n" + updateListing, exit: 2},
	})
}

func TestGroupUpdateTrace(t *testing.T) {
	runCommandCases(t, []commandCase{{
		name:   "debug lines",
		words:  []string{"-v", "group", "update", "--max", "4", "G"},
		method: "PATCH",
		path:   groupsPath + "/G",
		body:   `{"NumberInstances":{"Max":"4"}}`,
		reply:  servicelib.Reply{Status: 204},
		stdout: strings.Join([]string{
			"tkrHost in not login cmd [{host}]",
			"Cert:  [Load cert successfully]",
			"Url [{base}/containers/groups/G]",
			"Request Header [map[Accept:[application/json] Content-Type:[application/json]]]",
			`Request Body [{"NumberInstances":{"Max":"4"}}]`,
			"Response Status [204 No Content]",
		}, "\n") + "\n" + updated,
	}})
}
