package e2e

// Replies that are coded or shaped unusually: gzip-coded bodies (which kx
// asks for and decodes, as Go's client does) and heads with very long
// fields. kx must decode what is sound, with the same limits on the decoded
// body, and end any other reply with "FAILED" and Go's wording of the
// transport error after the request.

import (
	"bytes"
	"compress/gzip"
	"fmt"
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

func gzipped(t *testing.T, text string) string {
	t.Helper()
	var coded bytes.Buffer
	writer := gzip.NewWriter(&coded)
	if _, err := writer.Write([]byte(text)); err != nil {
		t.Fatal(err)
	}
	if err := writer.Close(); err != nil {
		t.Fatal(err)
	}
	return coded.String()
}

// headLimitText is Go's client's error for a head beyond kx's limit of 1 MiB.
const headLimitText = "net/http: HTTP/1.x transport connection broken: " +
	"net/http: server response headers exceeded 1048576 bytes; aborted"

var gzipHeader = [][2]string{{"Content-Encoding", "gzip"}}

func TestGzipRepliesAndLongHeads(t *testing.T) {
	const group = `{"Id":"g-1","Name":"web"}`
	coded := gzipped(t, group)
	cases := []struct {
		name   string
		reply  servicelib.Reply
		status int
		stdout string // after "FAILED\nGet "URL": " when status is 1
	}{
		{name: "gzip-coded", reply: servicelib.Reply{Headers: gzipHeader, Body: coded}, stdout: group + "\n"},
		{name: "gzip-coded and chunked", reply: servicelib.Reply{Headers: [][2]string{{"Content-Encoding", "GZIP"}},
			Body: coded, Chunked: true}, stdout: group + "\n"},
		{name: "a gzip body of two members",
			reply:  servicelib.Reply{Headers: gzipHeader, Body: gzipped(t, `{"Id":`) + gzipped(t, `"g-1"}`)},
			stdout: `{"Id":"g-1"}` + "\n"},
		{name: "another coding is left alone",
			reply:  servicelib.Reply{Headers: [][2]string{{"Content-Encoding", "br"}}, Body: "raw"},
			stdout: "raw\n"},
		{name: "a header field of 64 KiB",
			reply:  servicelib.Reply{Headers: [][2]string{{"X-Padding", strings.Repeat("p", 64<<10)}}, Body: group},
			stdout: group + "\n"},
		{name: "a head beyond 1 MiB", status: 1,
			reply:  servicelib.Reply{Headers: [][2]string{{"X-Padding", strings.Repeat("p", 1<<20)}}, Body: group},
			stdout: headLimitText},
		{name: "not gzip", status: 1, reply: servicelib.Reply{Headers: gzipHeader, Body: group},
			stdout: "gzip: invalid header"},
		{name: "gzip cut short", status: 1, reply: servicelib.Reply{Headers: gzipHeader, Body: coded[:len(coded)-4]},
			stdout: "unexpected EOF"},
		{name: "decoded beyond 64 MiB", status: 1,
			reply:  servicelib.Reply{Headers: gzipHeader, Body: gzipped(t, strings.Repeat(" ", 64<<20+1))},
			stdout: "http: response body is longer than 67108864 bytes"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			const path = "/v3/containers/groups/web"
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: path, Reply: c.reply})
			r := f.Run(t, "kx", "group", "inspect", "web")
			want := c.stdout
			if c.status == 1 {
				want = "FAILED\nGet \"" + f.Service.BaseURL() + path + "\": " + c.stdout + "\n"
			}
			Check(t, r, Want{Stdout: want, ExitStatus: c.status})
			reqs := f.CheckRequests(t, "GET "+path)
			if got := reqs[0].Header.Values("Accept-Encoding"); len(got) != 1 || got[0] != "gzip" {
				t.Errorf("Accept-Encoding %q, want gzip", got)
			}
		})
	}
}

// The trace shows the head as Go's client hands it up: without the coding
// and the length of the coded body.
func TestGzipReplyTrace(t *testing.T) {
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups/web",
		Reply: servicelib.Reply{Headers: append(gzipHeader, [2]string{"X-Kept", "1"}), Body: gzipped(t, "{}")}})
	r := f.Run(t, "kx", "-v", "group", "inspect", "web")
	if !strings.Contains(r.Stdout, "Response Header [map[X-Kept:[1]]]\n{}\n") {
		t.Errorf("stdout %q lacks the trimmed head and the decoded body", r.Stdout)
	}
	Check(t, r, Want{Stdout: r.Stdout})
}

// A gzip-coded log is decoded as it streams, beyond any collected reply's limit.
func TestLogsGzipCoded(t *testing.T) {
	t.Parallel()
	var log strings.Builder
	for log.Len() <= 65<<20 {
		log.WriteString("a line of the log that repeats itself\n")
	}
	f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/c-1/logs",
		Reply: servicelib.Reply{Headers: gzipHeader, Body: gzipped(t, log.String()), Chunked: true}})
	r := f.Run(t, "kx", "logs", "c-1")
	if r.ExitStatus != 0 || r.Stdout != log.String()+"\n\n" {
		t.Errorf("exit status %d, %d bytes ending %q; want 0 and the %d-byte log", r.ExitStatus, len(r.Stdout),
			tail(r.Stdout), log.Len())
	}
}

// The certificate request is decoded like any other reply.
func TestInitGzipCodedCertificateReply(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	route := e.bundleRoute(t)
	route.Headers = gzipHeader
	route.Body = gzipped(t, route.Body)
	e.svc.Handle(route)
	home := t.TempDir()
	r := e.init(t, home)
	Check(t, r, Want{Stdout: e.successText(home, true)})
	e.checkStoredBundle(t, home)
	if got := e.svc.Requests()[0].Header.Get("Accept-Encoding"); got != "gzip" {
		t.Errorf("certificate request: Accept-Encoding %q, want gzip", got)
	}
}

// info prints its whole report past a long header field, and a head beyond
// the limit fails it like any transport error.
func TestInfoLongHeads(t *testing.T) {
	t.Run("a header field of 64 KiB", func(t *testing.T) {
		t.Parallel()
		replies := defaultInfoReplies()
		replies.version.Headers = [][2]string{{"X-Padding", strings.Repeat("p", 64<<10)}}
		f := newInfoFixture(t, replies)
		checkReport(t, runInfo(t, f, Case{}), localLines(f)+serviceLines+defaultMessages, 0)
	})
	t.Run("a head beyond 1 MiB", func(t *testing.T) {
		t.Parallel()
		replies := defaultInfoReplies()
		stall := servicelib.Reply{Fault: servicelib.FaultStall}
		replies.namespace, replies.usage, replies.ips = stall, stall, stall
		replies.version.Headers = [][2]string{{"X-Padding", strings.Repeat("p", 1<<20)}}
		f := newInfoFixture(t, replies)
		checkReport(t, runInfo(t, f, Case{}), localLines(f)+"FAILED\nGet \""+f.Service.BaseURL()+
			"/v3/containers/version\": "+headLimitText+"\n", 1)
	})
}

// Transfer codings and line ends as Go's client takes them: the chunked
// coding alone, and head lines that end in a bare LF.
func TestTransferCodingsAndLineEnds(t *testing.T) {
	t.Parallel()
	const logPath = "/v3/containers/c-1/logs"
	const groupPath = "/v3/containers/groups/web"
	const group = `{"Id":"g-1","Name":"web"}`
	coded := gzipped(t, "a line of the log\n")
	broken := "net/http: HTTP/1.x transport connection broken: "
	cases := []struct {
		name   string
		words  []string
		path   string
		reply  servicelib.Reply
		status int
		stdout string // after "FAILED\nGet "URL": " when status is 1
	}{
		{name: "gzip, chunked", words: []string{"kx", "logs", "c-1"}, path: logPath, status: 1,
			reply: servicelib.Reply{Headers: [][2]string{{"Transfer-Encoding", "gzip, chunked"}},
				Body: fmt.Sprintf("%x\r\n%s\r\n0\r\n\r\n", len(coded), coded)},
			stdout: broken + `unsupported transfer encoding: "gzip, chunked"`},
		{name: "identity", words: []string{"kx", "group", "inspect", "web"}, path: groupPath, status: 1,
			reply:  servicelib.Reply{Headers: [][2]string{{"Transfer-Encoding", "identity"}}, Body: group},
			stdout: broken + `unsupported transfer encoding: "identity"`},
		{name: "a head of bare LFs", words: []string{"kx", "group", "inspect", "web"}, path: groupPath,
			reply:  servicelib.Reply{Headers: [][2]string{{"X-Request-Id", "r-1"}}, Body: group, BareLF: true},
			stdout: group + "\n"},
		{name: "a chunked log under a head of bare LFs", words: []string{"kx", "logs", "c-1"}, path: logPath,
			reply:  servicelib.Reply{Body: "a line of the log\n", Chunked: true, BareLF: true},
			stdout: "a line of the log\n\n\n"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: c.path, Reply: c.reply})
			r := f.Run(t, c.words...)
			want := c.stdout
			if c.status == 1 {
				want = "FAILED\nGet \"" + f.Service.BaseURL() + c.path + "\": " + c.stdout + "\n"
			}
			Check(t, r, Want{Stdout: want, ExitStatus: c.status})
		})
	}
}
