package e2e

// The information report against the stand-in service: the local lines, the
// four queries that run at once (their lines always in the same order,
// whichever answers first), the system messages, and how a failing query ends
// the report however many run at the time.

import (
	"fmt"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

const (
	versionPath   = "/v3/containers/version"
	namespacePath = "/v3/registry/namespaces"
	usagePath     = "/v3/containers/usage"
	ipsPath       = "/v3/containers/floating-ips"
	messagesPath  = "/v3/containers/messages"
)

// infoReplies is what the service answers to each of the report's queries.
type infoReplies struct {
	version, namespace, usage, ips, messages servicelib.Reply
}

func defaultInfoReplies() infoReplies {
	return infoReplies{
		version:   reply(200, `{"Version":"3.1.0","BuildId":"b-77","BuildTime":"2016-05-01T10:00:00Z","Os":"linux"}`),
		namespace: reply(200, `{"namespace":"acme-ns"}`),
		usage: reply(200, `{"AvailableSizes":[{"disk":10,"id":"1","memory_MB":256,"name":"pico","vcpus":1}],`+
			`"Limits":{"containers":20,"floating_ips":4,"memory_MB":8192,"vcpu":-1},`+
			`"Usage":{"containers":3,"floating_ips":2,"memory_MB":768,"running":2,"vcpu":0}}`),
		ips: reply(200, `[{"IpAddress":"198.51.100.7","Bindings":{"ContainerId":"c-1"}},`+
			`{"IpAddress":"198.51.100.8","Bindings":{"ContainerId":""}}]`),
		messages: reply(200, `[{"message":"Maintenance on Sunday","created_date":"2016-05-01 10:00:00"}]`),
	}
}

func (r infoReplies) routes() []servicelib.Route {
	allTrue := "all=true"
	return []servicelib.Route{
		{Method: "GET", Path: versionPath, Reply: r.version},
		{Method: "GET", Path: namespacePath, Reply: r.namespace},
		{Method: "GET", Path: usagePath, Reply: r.usage},
		{Method: "GET", Path: ipsPath, Query: &allTrue, Reply: r.ips},
		{Method: "GET", Path: messagesPath, Reply: r.messages},
	}
}

// infoLine is one report line: values start after 27 characters.
func infoLine(title, value string) string { return fmt.Sprintf("%-24s : %s\n", title, value) }

// localLines are the lines after "Date/Time" that need no query, for the
// logged-in host and the fixture's configuration.
func localLines(f *ServiceFixture) string {
	return infoLine("Debug mode", "false") +
		infoLine("TKR host/url", "https://"+f.Service.Host()) +
		infoLine("Registry host", FixtureRegistry) +
		infoLine("Nimbara api host/url", "https://api.ostrel.example") +
		infoLine("Nimbara Org", "acme(org-guid-1)") +
		infoLine("Nimbara Space", "dev(space-guid-1)") +
		infoLine("TKR CLI Version", "0.8.763")
}

// usageLines are the nine usage lines for figures in report order.
func usageLines(figures ...string) string {
	titles := []string{"Containers limit", "Containers usage", "Containers running", "CPU limit (cores)",
		"CPU usage (cores)", "Memory limit(MB)", "Memory usage(MB)", "Floating IPs limit", "Floating IPs allocated"}
	var lines strings.Builder
	for i, title := range titles {
		lines.WriteString(infoLine(title, figures[i]))
	}
	return lines.String()
}

const systemMessageBanner = "\n******************\n* SYSTEM MESSAGE *\n******************\n\n"

// serviceLines is the service part for the default replies, messages aside.
var serviceLines = infoLine("TKR API Version", "3.1.0 b-77 2016-05-01T10:00:00Z") +
	infoLine("namespace", "acme-ns") +
	usageLines("20", "3", "2", "Unlimited", "0", "8192", "768", "4", "2") +
	infoLine("Public IPs bound", "1")

const defaultMessages = systemMessageBanner + "Maintenance on Sunday || Creation Time: 2016-05-01 10:00:00\n\n"

// The current time under TZ=UTC; the fraction appears only when not zero.
var dateLine = regexp.MustCompile(`^Date/Time {16}: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{0,8}[1-9])? \+0000 UTC\n`)

func newInfoFixture(t *testing.T, replies infoReplies) *ServiceFixture {
	t.Helper()
	return NewServiceFixture(t, replies.routes()...)
}

// runInfo runs `kx info` with the time zone fixed and a stand-in curl that
// keeps the version check quiet.
func runInfo(t *testing.T, f *ServiceFixture, c Case) Result {
	t.Helper()
	fakes := NewFakes(t, "curl")
	c.Words = []string{"kx", "info"}
	c.Env = append(append(fakes.Env(), "TZ=UTC"), c.Env...)
	r := f.RunCase(t, c)
	if calls := fakes.CurlCalls(t); len(calls) != 1 {
		t.Errorf("curl ran %d times, want once for the version check", len(calls))
	}
	return r
}

// checkReport compares the output after the date line, which must have its form.
func checkReport(t *testing.T, r Result, wantAfterDate string, exit int) {
	t.Helper()
	date := dateLine.FindString(r.Stdout)
	if date == "" {
		t.Errorf("first line is not a date line: %q", strings.SplitAfter(r.Stdout, "\n")[0])
	}
	r.Stdout = strings.TrimPrefix(r.Stdout, date)
	Check(t, r, Want{Stdout: wantAfterDate, ExitStatus: exit})
}

// checkInfoRequests checks that the four queries (in any order) and then the
// messages query were sent, each with the client pair and no token header.
func checkInfoRequests(t *testing.T, f *ServiceFixture, messages bool) {
	t.Helper()
	requests := f.Requests()
	CheckNoTokenHeaders(t, requests)
	lines := make([]string, len(requests))
	for i, request := range requests {
		lines[i] = request.Line()
		if request.ClientCert != servicelib.CertValid {
			t.Errorf("%s: client certificate %s", lines[i], request.ClientCert)
		}
	}
	want := []string{"GET " + ipsPath + "?all=true", "GET " + usagePath, "GET " + versionPath, "GET " + namespacePath}
	if messages {
		if len(lines) == 0 || lines[len(lines)-1] != "GET "+messagesPath {
			t.Errorf("requests %q: the messages query must come last", lines)
		} else {
			lines = lines[:len(lines)-1]
		}
	}
	sort.Strings(lines)
	if fmt.Sprint(lines) != fmt.Sprint(want) {
		t.Errorf("queries:\n got %q\nwant %q", lines, want)
	}
}

func TestInfoReport(t *testing.T) {
	t.Parallel()
	f := newInfoFixture(t, defaultInfoReplies())
	r := runInfo(t, f, Case{})
	checkReport(t, r, ""+
		"Debug mode               : false\n"+
		"TKR host/url             : https://"+f.Service.Host()+"\n"+
		"Registry host            : registry.ostrel.test\n"+
		"Nimbara api host/url     : https://api.ostrel.example\n"+
		"Nimbara Org              : acme(org-guid-1)\n"+
		"Nimbara Space            : dev(space-guid-1)\n"+
		"TKR CLI Version          : 0.8.763\n"+
		"TKR API Version          : 3.1.0 b-77 2016-05-01T10:00:00Z\n"+
		"namespace                : acme-ns\n"+
		"Containers limit         : 20\n"+
		"Containers usage         : 3\n"+
		"Containers running       : 2\n"+
		"CPU limit (cores)        : Unlimited\n"+
		"CPU usage (cores)        : 0\n"+
		"Memory limit(MB)         : 8192\n"+
		"Memory usage(MB)         : 768\n"+
		"Floating IPs limit       : 4\n"+
		"Floating IPs allocated   : 2\n"+
		"Public IPs bound         : 1\n"+
		"\n"+
		"******************\n"+
		"* SYSTEM MESSAGE *\n"+
		"******************\n"+
		"\n"+
		"Maintenance on Sunday || Creation Time: 2016-05-01 10:00:00\n"+
		"\n", 0)
	checkInfoRequests(t, f, true)
}

// However the four queries finish, their lines come in the same order: here
// they answer in the reverse of the order in which the lines are printed.
func TestInfoQueriesFinishingInAnyOrder(t *testing.T) {
	t.Parallel()
	replies := defaultInfoReplies()
	replies.usage.DelayMS = 600
	replies.version.DelayMS = 400
	replies.namespace.DelayMS = 200
	f := newInfoFixture(t, replies)
	r := runInfo(t, f, Case{})
	checkReport(t, r, localLines(f)+serviceLines+defaultMessages, 0)
	checkInfoRequests(t, f, true)
}

// The four queries run at once: each reply is held until four requests are
// in flight, which only happens when none waits for another.
func TestInfoQueriesRunAtOnce(t *testing.T) {
	t.Parallel()
	replies := defaultInfoReplies()
	for _, reply := range []*servicelib.Reply{&replies.version, &replies.namespace, &replies.usage, &replies.ips} {
		reply.AwaitInFlight = 4
	}
	f := newInfoFixture(t, replies)
	r := runInfo(t, f, Case{})
	checkReport(t, r, localLines(f)+serviceLines+defaultMessages, 0)
	if got := f.Service.MaxInFlight(); got < 4 {
		t.Errorf("at most %d requests in flight at once, want the four queries", got)
	}
}

func TestInfoLocalLines(t *testing.T) {
	t.Run("no org or space name", func(t *testing.T) {
		t.Parallel()
		f := newInfoFixture(t, defaultInfoReplies())
		host := LoggedIn()
		host.OrgName, host.SpaceName = "", ""
		r := runInfo(t, f, Case{Host: host})
		want := strings.Replace(localLines(f), infoLine("Nimbara Org", "acme(org-guid-1)")+
			infoLine("Nimbara Space", "dev(space-guid-1)"), "", 1)
		checkReport(t, r, want+serviceLines+defaultMessages, 0)
	})
	t.Run("configuration without debug_cli", func(t *testing.T) {
		t.Parallel()
		f := newInfoFixture(t, defaultInfoReplies())
		WriteFiles(t, f.Home, map[string]string{filepath.Join(".vor", "vor-cfg.ini"): "tkr_host = " +
			f.Service.Host() + "\nreg_host = " + FixtureRegistry + "\n"})
		r := runInfo(t, f, Case{})
		want := strings.Replace(localLines(f), infoLine("Debug mode", "false"), "Debug mode               : \n", 1)
		checkReport(t, r, want+serviceLines+defaultMessages, 0)
	})
	t.Run("stored debug setting shown as it stands", func(t *testing.T) {
		t.Parallel()
		f := newInfoFixture(t, defaultInfoReplies())
		WriteFiles(t, f.Home, map[string]string{filepath.Join(".vor", "vor-cfg.ini"): "debug_cli = maybe\ntkr_host = " +
			f.Service.Host() + "\nreg_host = 50%\n"})
		r := runInfo(t, f, Case{})
		want := strings.Replace(localLines(f), infoLine("Debug mode", "false"), infoLine("Debug mode", "maybe"), 1)
		want = strings.Replace(want, infoLine("Registry host", FixtureRegistry), infoLine("Registry host", "50%"), 1)
		checkReport(t, r, want+serviceLines+defaultMessages, 0)
	})
}

// Each case changes one reply and states the service part it prints.
func TestInfoReplies(t *testing.T) {
	base := defaultInfoReplies()
	cases := []struct {
		name    string
		change  func(*infoReplies)
		service string // the lines after the local lines
	}{
		{"version reply without its keys", func(r *infoReplies) { r.version = reply(200, `{"Os":"linux"}`) },
			strings.Replace(serviceLines, infoLine("TKR API Version", "3.1.0 b-77 2016-05-01T10:00:00Z"),
				"TKR API Version          :   \n", 1) + defaultMessages},
		{"version values in other letter case and wrongly typed", func(r *infoReplies) {
			r.version = reply(200, `{"version":"3.2","BUILDID":7,"BuildTime":"t"}`)
		}, strings.Replace(serviceLines, infoLine("TKR API Version", "3.1.0 b-77 2016-05-01T10:00:00Z"),
			infoLine("TKR API Version", "3.2  t"), 1) + defaultMessages},
		{"negative, zero, missing and out-of-range figures", func(r *infoReplies) {
			r.usage = reply(200, `{"Limits":{"containers":-5,"floating_ips":0,"memory_MB":9223372036854775808,`+
				`"vcpu":-9223372036854775808},"Usage":{"containers":1.5,"floating_ips":"2","running":1e2,"vcpu":7}}`)
		}, strings.Replace(serviceLines, usageLines("20", "3", "2", "Unlimited", "0", "8192", "768", "4", "2"),
			usageLines("Unlimited", "0", "0", "Unlimited", "7", "0", "0", "0", "0"), 1) + defaultMessages},
		{"usage reply that is not JSON", func(r *infoReplies) { r.usage = reply(200, "<html>quota</html>") },
			strings.Replace(serviceLines, usageLines("20", "3", "2", "Unlimited", "0", "8192", "768", "4", "2"),
				usageLines("0", "0", "0", "0", "0", "0", "0", "0", "0"), 1) + defaultMessages},
		{"bound and unbound addresses", func(r *infoReplies) {
			r.ips = reply(200, `[{"IpAddress":"a","Bindings":{"ContainerId":"c-1"}},{"IpAddress":"b"},`+
				`{"IpAddress":"c","Bindings":{"ContainerId":"c-2"}},{"IpAddress":"d","Bindings":null},`+
				`{"IpAddress":"e","Bindings":{"ContainerId":""}},{"IpAddress":"f","Bindings":{"containerid":"c-3"}}]`)
		}, strings.Replace(serviceLines, infoLine("Public IPs bound", "1"), infoLine("Public IPs bound", "3"), 1) +
			defaultMessages},
		{"no addresses", func(r *infoReplies) { r.ips = reply(200, "[]") },
			strings.Replace(serviceLines, infoLine("Public IPs bound", "1"), infoLine("Public IPs bound", "0"), 1) +
				defaultMessages},
		{"only unbound addresses", func(r *infoReplies) {
			r.ips = reply(200, `[{"IpAddress":"a","Bindings":{"ContainerId":""}},{"IpAddress":"b"}]`)
		}, strings.Replace(serviceLines, infoLine("Public IPs bound", "1"), infoLine("Public IPs bound", "0"), 1) +
			defaultMessages},
		{"a tab and a percent sign in a value", func(r *infoReplies) {
			r.namespace = reply(200, `{"namespace":"team\t100%d"}`)
		}, strings.Replace(serviceLines, infoLine("namespace", "acme-ns"),
			"namespace                : team"+strings.Repeat(" ", 17)+"100%d\n", 1) + defaultMessages},
		{"namespace reply that is not an object", func(r *infoReplies) { r.namespace = reply(200, `["acme-ns"]`) },
			strings.Replace(serviceLines, infoLine("namespace", "acme-ns"), infoLine("namespace", ""), 1) +
				defaultMessages},
		{"messages: exactly []", func(r *infoReplies) { r.messages = reply(200, "[]") }, serviceLines},
		{"messages: [ ]", func(r *infoReplies) { r.messages = reply(200, "[ ]") }, serviceLines + systemMessageBanner + "\n"},
		{"messages: [] and a newline", func(r *infoReplies) { r.messages = reply(200, "[]\n") },
			serviceLines + systemMessageBanner + "\n"},
		{"messages: null", func(r *infoReplies) { r.messages = reply(200, "null") }, serviceLines + systemMessageBanner + "\n"},
		{"messages: not JSON", func(r *infoReplies) { r.messages = reply(200, "no messages") },
			serviceLines + systemMessageBanner + "\n"},
		{"messages: several, one not decoding", func(r *infoReplies) {
			r.messages = reply(200, `[{"message":"first 5%","created_date":"d1"},7,{"Message":"third"}]`)
		}, serviceLines + systemMessageBanner + "first 5% || Creation Time: d1\n || Creation Time: \n" +
			"third || Creation Time: \n\n"},
		{"status 200 with another reason and chunked", func(r *infoReplies) {
			r.messages = servicelib.Reply{Status: 200, Reason: "Fine", Body: "[]", Chunked: true}
		}, serviceLines},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			replies := base
			c.change(&replies)
			f := newInfoFixture(t, replies)
			r := runInfo(t, f, Case{})
			checkReport(t, r, localLines(f)+c.service, 0)
			checkInfoRequests(t, f, true)
		})
	}
}

// A query that fails ends the command at once with its body, a 401 too (no
// login-state message). The other queries never answer, so the failure comes
// while the main thread waits for some hand-off, the usage query's failure
// while the version query still runs, and nothing of the service part may
// have been printed; a report that waited for them would never end.
func TestInfoQueryFailures(t *testing.T) {
	stall := servicelib.Reply{Fault: servicelib.FaultStall}
	cases := []struct {
		name   string
		change func(r *infoReplies, failing servicelib.Reply)
	}{
		{"version", func(r *infoReplies, failing servicelib.Reply) {
			r.version, r.namespace, r.usage, r.ips = failing, stall, stall, stall
		}},
		{"namespace", func(r *infoReplies, failing servicelib.Reply) {
			r.version, r.namespace, r.usage, r.ips = stall, failing, stall, stall
		}},
		{"usage", func(r *infoReplies, failing servicelib.Reply) {
			r.version, r.namespace, r.usage, r.ips = stall, stall, failing, stall
		}},
		{"floating IPs", func(r *infoReplies, failing servicelib.Reply) {
			r.version, r.namespace, r.usage, r.ips = stall, stall, stall, failing
		}},
	}
	for _, c := range cases {
		for _, status := range []int{401, 500} {
			c, status := c, status
			t.Run(fmt.Sprintf("%s %d", c.name, status), func(t *testing.T) {
				t.Parallel()
				replies := defaultInfoReplies()
				body := fmt.Sprintf("%s refused: %%d\n", c.name)
				c.change(&replies, reply(status, body))
				f := newInfoFixture(t, replies)
				r := runInfo(t, f, Case{})
				checkReport(t, r, localLines(f)+failedWithBody(body), 1)
				for _, request := range f.Requests() {
					if request.Path == messagesPath {
						t.Error("the messages query was sent after a failure")
					}
				}
			})
		}
	}
	t.Run("messages 401 after the whole report", func(t *testing.T) {
		t.Parallel()
		replies := defaultInfoReplies()
		replies.messages = reply(401, "token expired")
		f := newInfoFixture(t, replies)
		r := runInfo(t, f, Case{})
		checkReport(t, r, localLines(f)+serviceLines+failedWithBody("token expired"), 1)
		checkInfoRequests(t, f, true)
	})
}

// Several tasks failing at once still print one failure, whole.
func TestInfoSeveralFailuresPrintOnce(t *testing.T) {
	t.Run("four failing replies", func(t *testing.T) {
		t.Parallel()
		replies := defaultInfoReplies()
		replies.version, replies.namespace = reply(500, "version down"), reply(500, "namespace down")
		replies.usage, replies.ips = reply(500, "usage down"), reply(500, "ips down")
		f := newInfoFixture(t, replies)
		r := runInfo(t, f, Case{})
		local := localLines(f)
		after := strings.TrimPrefix(dateLine.ReplaceAllString(r.Stdout, ""), local)
		matched := false
		for _, body := range []string{"version down", "namespace down", "usage down", "ips down"} {
			matched = matched || after == failedWithBody(body)
		}
		if !matched || r.ExitStatus != 1 || r.Stderr != "" {
			t.Errorf("want the local lines and one failure; got status %d, stdout %q, stderr %q",
				r.ExitStatus, r.Stdout, r.Stderr)
		}
	})
	t.Run("no client key pair", func(t *testing.T) {
		t.Parallel()
		f := newInfoFixture(t, defaultInfoReplies())
		f.RemoveCertFile(t, "key.pem")
		r := runInfo(t, f, Case{})
		checkReport(t, r, localLines(f)+"FAILED\nError on loading client key pair.\n", 1)
		if requests := f.Requests(); len(requests) != 0 {
			t.Errorf("%d requests sent without a key pair", len(requests))
		}
	})
}

func TestInfoColours(t *testing.T) {
	t.Parallel()
	replies := defaultInfoReplies()
	stall := servicelib.Reply{Fault: servicelib.FaultStall}
	replies.version, replies.namespace, replies.usage, replies.ips = reply(401, "denied"), stall, stall, stall
	f := newInfoFixture(t, replies)
	r := runInfo(t, f, Case{Env: []string{"NIMBARA_COLOR=true"}})
	checkReport(t, r, localLines(f)+"\x1b[1;31mFAILED\x1b[0m\n\ndenied\n\n", 1)
}
