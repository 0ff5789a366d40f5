package e2e

// The table runner of the service commands that make at most one request:
// each case states the words after "kx", the one route the service answers,
// what kx prints, and what must reach the service: the request line, the
// body (none, or a JSON body compared byte for byte) and the token headers.

import (
	"strings"
	"testing"

	"kx/testbed/hostlib"
	"kx/testbed/servicelib"
)

// fixtureToken is the access token of LoggedIn less its type and blank: what
// the route commands send in X-Auth-Token.
const fixtureToken = "eyJhbGciOiJIUzI1NiJ9.e30.c2ln"

type commandCase struct {
	name  string
	words []string // after "kx"
	// The route the service answers, with the path raw as on the request
	// line; an empty path adds no route.
	method string
	path   string
	reply  servicelib.Reply
	// The JSON body every request must carry, with Accept and Content-Type
	// "application/json"; empty: no request may carry a body.
	body  string
	env   []string
	host  *hostlib.Answers // nil: LoggedIn
	setup func(t *testing.T, f *ServiceFixture)
	// Expected output; in stdout "{host}" stands for the service host
	// (https://<address>), "{base}" for the service URL base ({host}:8443/v3)
	// and "{certs}" for the certificate directory.
	stdout string
	stderr string
	exit   int
	// Request lines; nil is the route's own method and path without a query
	// (nothing without a path), and an empty list says nothing may be sent.
	requests []string
	// The token headers the requests must carry; nil: neither may be sent.
	tokenHeaders *tokenHeaders
}

type tokenHeaders struct{ token, space string }

func runCommandCases(t *testing.T, cases []commandCase) {
	t.Helper()
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			var f *ServiceFixture
			if c.path == "" {
				f = NewServiceFixture(t)
			} else {
				f = NewServiceFixture(t, servicelib.Route{Method: c.method, Path: c.path, Reply: c.reply})
			}
			if c.setup != nil {
				c.setup(t, f)
			}
			run := Case{Words: append([]string{"kx"}, c.words...), Env: c.env}
			if c.host != nil {
				run.Host = *c.host
			}
			r := f.RunCase(t, run)
			expand := strings.NewReplacer("{host}", "https://"+f.Service.Host(),
				"{base}", f.Service.BaseURL()+"/v3", "{certs}", f.CertDir())
			Check(t, r, Want{Stdout: expand.Replace(c.stdout), Stderr: c.stderr, ExitStatus: c.exit})
			want := c.requests
			if want == nil && c.path != "" {
				want = []string{c.method + " " + c.path}
			}
			for _, request := range f.CheckRequests(t, want...) {
				checkRequestBody(t, request, c.body)
				checkTokenHeaders(t, request, c.tokenHeaders)
			}
		})
	}
}

func checkRequestBody(t *testing.T, r servicelib.Request, body string) {
	t.Helper()
	if body == "" {
		if len(r.Body) != 0 {
			t.Errorf("%s carried a body: %q", r.Line(), r.Body)
		}
		return
	}
	if string(r.Body) != body {
		t.Errorf("body:\n got %s\nwant %s", r.Body, body)
	}
	for _, name := range []string{"Accept", "Content-Type"} {
		if got := r.Header.Values(name); len(got) != 1 || got[0] != "application/json" {
			t.Errorf("%s: %q, want application/json", name, got)
		}
	}
}

func checkTokenHeaders(t *testing.T, r servicelib.Request, token *tokenHeaders) {
	t.Helper()
	if token == nil {
		CheckNoTokenHeaders(t, []servicelib.Request{r})
		return
	}
	for name, want := range map[string]string{"X-Auth-Token": token.token, "X-Auth-Project-Id": token.space} {
		if got, ok := r.Header[name]; !ok || len(got) != 1 || got[0] != want {
			t.Errorf("%s: %q (present %v), want %q", name, got, ok, want)
		}
	}
}

// removeCertFile is a setup step that takes one file of the key pair away.
func removeCertFile(name string) func(*testing.T, *ServiceFixture) {
	return func(t *testing.T, f *ServiceFixture) { f.RemoveCertFile(t, name) }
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
