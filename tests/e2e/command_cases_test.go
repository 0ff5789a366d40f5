package e2e

// A table runner for the service commands that make one request: each case
// states the words after "kx", the one route the service answers, what kx
// prints and what reaches the service. Used by the logs, volume, namespace
// and ip cases.

import (
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

type commandCase struct {
	name   string
	words  []string // after "kx"
	method string
	path   string // raw, as on the request line
	reply  servicelib.Reply
	env    []string
	stdout string
	stderr string
	exit   int
	// Request lines; nil is the route's own method and path without a query,
	// and an empty list says that nothing may be sent.
	requests []string
}

func runCommandCases(t *testing.T, cases []commandCase) {
	t.Helper()
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t, servicelib.Route{Method: c.method, Path: c.path, Reply: c.reply})
			r := f.RunCase(t, Case{Words: append([]string{"kx"}, c.words...), Env: c.env})
			Check(t, r, Want{Stdout: c.stdout, Stderr: c.stderr, ExitStatus: c.exit})
			want := c.requests
			if want == nil {
				want = []string{c.method + " " + c.path}
			}
			requests := f.CheckRequests(t, want...)
			CheckNoTokenHeaders(t, requests)
			for _, request := range requests {
				if len(request.Body) != 0 {
					t.Errorf("%s carried a body: %q", RequestLine(request), request.Body)
				}
			}
		})
	}
}

// failedWithBody is the output of a reply whose status is neither the
// expected one nor 401: the body framed by newlines.
func failedWithBody(body string) string { return "FAILED\n\n" + body + "\n\n" }

const failedLoginState = "FAILED\n" + loginStateMessage + "\n"

// usageCase is a word count the dispatcher refuses before any handler runs:
// the usage block, exit status 1, and nothing sent.
func usageCase(usage string, words ...string) commandCase {
	return commandCase{name: strings.Join(words, " "), words: words, stdout: usageBlock(usage), exit: 1,
		requests: []string{}}
}
