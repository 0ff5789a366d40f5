package e2e

// Replies framed so that a reader which keeps what it reads would grow with
// them: framing lines padded by hundreds of megabytes, and informational
// replies without end. kx reads every framing line within Go's bounds and
// ends with "FAILED" and Go's words, as soon as a bound is passed and in
// memory that does not grow with the reply.

import (
	"bytes"
	"testing"

	"kx/testbed/servicelib"
)

func TestReplyFramingHasBounds(t *testing.T) {
	t.Parallel()
	bound := int64(16 << 10) // KiB
	if sanitized(t) {
		bound = 96 << 10 // shadow memory besides kx's own
	}
	const pad = 200 << 20
	groups := []string{"kx", "group", "list"}
	cases := []struct {
		name  string
		words []string
		path  string
		fault servicelib.Fault
		shown string // what precedes "FAILED"
		cause string // after `Get "URL": `
	}{
		{"endless 100 Continue", groups, "/v3/containers/groups", servicelib.FaultEndless1xx, "",
			"net/http: HTTP/1.x transport connection broken: net/http: too many 1xx informational responses"},
		{"leading zeros in a chunk size", groups, "/v3/containers/groups", servicelib.FaultLongChunkSize, "",
			"header line too long"},
		{"a chunk extension", groups, "/v3/containers/groups", servicelib.FaultLongChunkExtension, "",
			"header line too long"},
		{"a trailer", groups, "/v3/containers/groups", servicelib.FaultLongTrailer, "",
			"http: suspiciously long trailer after chunked body"},
		{"a trailer after a log", []string{"kx", "logs", "c-1"}, "/v3/containers/c-1/logs",
			servicelib.FaultLongTrailer, "a line of the log\n", "http: suspiciously long trailer after chunked body"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			body := "[]"
			if c.shown != "" {
				body = c.shown
			}
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: c.path,
				Reply: servicelib.Reply{Body: body, Fault: c.fault, HugeBytes: pad}})
			binary, report := peakMemory(t)
			var stdout bytes.Buffer
			outcome, stderr := runOutcome(t, Case{Words: c.words, Host: LoggedIn(), Home: f.Home,
				Env: []string{withSmallQuarantine()}}, binary, &stdout)
			want := c.shown + "FAILED\nGet \"" + f.Service.BaseURL() + c.path + "\": " + c.cause + "\n"
			if outcome.ExitStatus != 1 || stdout.String() != want || stderr != "" {
				t.Errorf("exit status %d, stdout %q, stderr %q; want status 1 and %q",
					outcome.ExitStatus, stdout.String(), stderr, want)
			}
			peak := readPeakKiB(t, report)
			t.Logf("peak memory %d KiB", peak)
			if peak > bound {
				t.Errorf("peak memory %d KiB, want at most %d KiB", peak, bound)
			}
		})
	}
}
