package e2e

// logs against the stand-in service: the option forms, the status test, and
// logs too large to hold, which go to standard output as they arrive.

import (
	"fmt"
	"regexp"
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

const logsUsage = "Usage of log_command:\n" +
	"  -stderr=false: get error log\n" +
	"  -stdout=true: get output log, default\n"

func TestLogs(t *testing.T) {
	const log = "started\nlistening on :8080\n"
	logs := func(name string, words []string, path, query string, stdout string) commandCase {
		line := "GET " + path
		if query != "" {
			line += "?" + query
		}
		return commandCase{name: name, words: append([]string{"logs"}, words...), method: "GET", path: path,
			reply: reply(200, log), stdout: stdout, requests: []string{line}}
	}
	const path = "/v3/containers/c-1/logs"
	const shown = log + "\n\n"
	runCommandCases(t, []commandCase{
		logs("the output log, then an empty line", []string{"c-1"}, path, "", shown),
		logs("-stderr asks for the error log", []string{"-stderr", "c-1"}, path, "stderr", shown),
		logs("--stderr=true", []string{"--stderr=true", "c-1"}, path, "stderr", shown),
		logs("-stderr=false", []string{"-stderr=false", "c-1"}, path, "", shown),
		logs("-stdout=false still reads the output log", []string{"-stdout=false", "c-1"}, path, "", shown),
		logs("-stdout and -stderr=F", []string{"-stdout", "-stderr=F", "c-1"}, path, "", shown),
		logs("options after the container are ignored", []string{"c-1", "-stderr"}, path, "", shown),
		logs("words after the container are ignored", []string{"c-1", "c-2"}, path, "", shown),
		logs("a word after -- is the container", []string{"--", "-stderr"}, "/v3/containers/-stderr/logs", "", shown),
		logs("a container id stays one path segment", []string{"-stderr", "../groups?x=%s"},
			"/v3/containers/..%2Fgroups%3Fx=%25s/logs", "stderr", shown),
		{name: "an empty log is two empty lines", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply: reply(200, ""), stdout: "\n\n"},
		{name: "a chunked log", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply:  servicelib.Reply{Body: strings.Repeat("0123456789abcdef\n", 400), Chunked: true},
			stdout: strings.Repeat("0123456789abcdef\n", 400) + "\n\n"},
		{name: "a log holding verbs is printed unchanged", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply: reply(200, "100%d %s"), stdout: "100%d %s\n\n"},
		{name: "401", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply: reply(401, log), stdout: failedLoginState, exit: 1},
		{name: "404 prints the body unchanged", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply: reply(404, "no container %s\n"), stdout: failedWithBody("no container %s\n"), exit: 1},
		{name: "201 is a failure with its body", words: []string{"logs", "c-1"}, method: "GET", path: path,
			reply: reply(201, log), stdout: failedWithBody(log), exit: 1},
	})
}

// Option errors and a missing container end the command before anything is sent.
func TestLogsOptionErrors(t *testing.T) {
	option := func(name string, words []string, stdout, stderr string, exit int) commandCase {
		return commandCase{name: name, words: append([]string{"logs"}, words...), stdout: stdout, stderr: stderr,
			exit: exit, requests: []string{}}
	}
	const missing = "FAILED\nMissing the id of the container whose log to show.\n"
	runCommandCases(t, []commandCase{
		option("-stderr alone leaves no container", []string{"-stderr"}, missing, "", 1),
		option("-- alone leaves no container", []string{"--"}, missing, "", 1),
		option("-h", []string{"-h"}, "", logsUsage, 2),
		option("--help with a container", []string{"--help", "c-1"}, "", logsUsage, 2),
		option("undefined option", []string{"--follow", "c-1"}, "",
			"flag provided but not defined: -follow\n"+logsUsage, 2),
		option("bad boolean", []string{"-stderr=yes", "c-1"}, "",
			"invalid boolean value \"yes\" for -stderr: parse error\n"+logsUsage, 2),
		usageCase("cf kx logs [--stderr] CONTAINER_INSTANCE_ID", "logs"),
	})
}

// A log beyond the bound on collected replies still prints whole: it is
// streamed, not held.
func TestLogsLargerThanAnyCollectedReply(t *testing.T) {
	const size = 65<<20 + 123
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c-1/logs",
		Reply: servicelib.Reply{Fault: servicelib.FaultHuge, HugeBytes: size}})
	r := f.Run(t, "kx", "logs", "c-1")
	if r.ExitStatus != 0 || r.Stderr != "" {
		t.Fatalf("exit status %d, stderr %q, stdout ends %q", r.ExitStatus, r.Stderr, tail(r.Stdout))
	}
	if len(r.Stdout) != size+2 || strings.Trim(r.Stdout[:size], "x") != "" || r.Stdout[size:] != "\n\n" {
		t.Errorf("stdout: %d bytes ending %q, want %d times x and two newlines", len(r.Stdout), tail(r.Stdout), size)
	}
}

// A connection lost in the middle of a log fails the command after the part
// that arrived; "FAILED" starts a line of its own even when that part ends
// inside a line.
func TestLogsConnectionLost(t *testing.T) {
	cases := []struct {
		name    string
		arrived string // the first half of the body, all that is sent
		shown   string // what precedes "FAILED"
	}{
		{"at a line end", strings.Repeat("line of the log\n", 128), strings.Repeat("line of the log\n", 128)},
		{"inside a line", "first line\nlast bytes", "first line\nlast bytes\n"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			body := c.arrived + strings.Repeat("-", len(c.arrived))
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c-1/logs",
				Reply: servicelib.Reply{Body: body, Fault: servicelib.FaultReset}})
			r := f.Run(t, "kx", "logs", "c-1")
			url := fmt.Sprintf("https://%s:8443/v3/containers/c-1/logs", f.Service.Host())
			pattern := "^" + regexp.QuoteMeta(c.shown) + "FAILED\nGet " + regexp.QuoteMeta(`"`+url+`"`) +
				": read tcp [0-9.:]+->[0-9.:]+: read: connection reset by peer\n$"
			if !regexp.MustCompile(pattern).MatchString(r.Stdout) {
				t.Errorf("stdout %q does not match %q", tail(r.Stdout), pattern)
			}
			Check(t, r, Want{Stdout: r.Stdout, ExitStatus: 1})
		})
	}
}

// In debug mode the exchange is traced before the log begins.
func TestLogsTraces(t *testing.T) {
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c-1/logs",
		Reply: servicelib.Reply{Body: "hello\n", Chunked: true}})
	r := f.Run(t, "kx", "-v", "logs", "--stderr", "c-1")
	host, dir := f.Service.Host(), f.CertDir()
	Check(t, r, Want{Stdout: "tkrHost in not login cmd [https://" + host + "]\n" +
		"Cert:  [Load cert in " + dir + "]\n" +
		"Cert:  [Load cert successfully in " + dir + "]\n" +
		"Url [https://" + host + ":8443/v3/containers/c-1/logs?stderr]\n" +
		"Request Header [map[]]\n" +
		"Response Status [200 OK]\n" +
		"Response Header [map[Transfer-Encoding:[chunked]]]\n" +
		"hello\n\n\n"})
}

func tail(text string) string {
	if len(text) > 200 {
		return "..." + text[len(text)-200:]
	}
	return text
}
