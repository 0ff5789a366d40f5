package e2e

// The group actions list, inspect, rm and instances against the stand-in
// service: what each prints, the status test, what reaches the service, and
// how key-pair and transport failures end the command.

import (
	"fmt"
	"net"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"kx/testbed/servicelib"
)

const loginStateMessage = "A problem occurred with your login state. Your session might have expired, " +
	"or there might be a different problem. Use \"cf login\" to log in again."

const groupListHeader = "Group Id   Name   Status   Created   Updated   Port   \n"

const instancesHeader = "Container Id   Name   Group   Image   Created   Updated   State   Private IP   Port   \n"

// A group list reply the table must survive: a field named in another letter
// case, wrongly typed values, a missing Port, a two-byte character and an
// element that is not an object.
const mixedGroups = `[{"Id":"g-1","Name":"web","Status":"CREATE_COMPLETE",` +
	`"Creation_time":"2016-05-01T10:00:00Z","Updated_time":"","Port":8080},` +
	`{"id":"g-22","NAME":"db","Status":7,"Port":"x"},{"Name":"nöde"},5]`

const mixedGroupsTable = "" +
	"Group Id   Name   Status            Created                Updated   Port   \n" +
	"g-1        web    CREATE_COMPLETE   2016-05-01T10:00:00Z             8080   \n" +
	"g-22       db                                                        0   \n" +
	"           nöde                                                      0   \n" +
	"                                                                     0   \n"

const twoInstances = `[{"Id":"c-1","Name":"web_1","Group":{"Id":"g-1","Name":"web"},` +
	`"Image":"registry.ostrel.test/acme/web:1","Created":0,"ContainerState":"Running",` +
	`"NetworkSettings":{"IpAddress":"172.16.0.5","PublicIpAddress":""},"Ports":[80,443],` +
	`"Memory":256,"Names":["/web_1"],"Command":"run","VCPU":1,"SizeRw":0,"SizeRootFs":0,` +
	`"ImageId":"sha256:1","Status":"Up"},` +
	`{"id":"c-22","Name":"web_2","Group":{"Name":"web"},"Image":"web","Created":1462096800,` +
	`"ContainerState":"Stopped","Ports":[]}]`

const twoInstancesTable = "" +
	"Container Id   Name    Group   Image                             Created                         " +
	"Updated   State     Private IP   Port   \n" +
	"c-1            web_1   web     registry.ostrel.test/acme/web:1   1970-01-01 00:00:00 +0000 UTC             " +
	"Running   172.16.0.5   80,443   \n" +
	"c-22           web_2   web     web                               2016-05-01 10:00:00 +0000 UTC             " +
	"Stopped                   \n"

func reply(status int, body string) servicelib.Reply {
	return servicelib.Reply{Status: status, Body: body}
}

func TestGroupList(t *testing.T) {
	const path = "/v3/containers/groups"
	runCommandCases(t, []commandCase{
		{name: "table of groups in reply order", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, mixedGroups), stdout: mixedGroupsTable},
		{name: "words after list are ignored", words: []string{"group", "list", "extra", "--all"}, method: "GET", path: path,
			reply: reply(200, `[{"Id":"g","Name":"n","Status":"s","Creation_time":"c","Updated_time":"u","Port":1}]`),
			stdout: "Group Id   Name   Status   Created   Updated   Port   \n" +
				"g          n      s        c         u         1   \n"},
		{name: "empty list", words: []string{"group", "list"}, method: "GET", path: path, reply: reply(200, "[]"),
			stdout: groupListHeader},
		{name: "object instead of a list", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, `{"Id":"g-1"}`), stdout: groupListHeader},
		{name: "not JSON", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, "<html>busy</html>"), stdout: groupListHeader},
		{name: "empty body", words: []string{"group", "list"}, method: "GET", path: path, reply: reply(200, ""),
			stdout: groupListHeader},
		{name: "cut off in the middle", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, `[{"Id":"g-1","Name":"we`), stdout: groupListHeader},
		{name: "invalid UTF-8 is shown as U+FFFD", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, "[{\"Name\":\"a\xffb\"}]"),
			stdout: "Group Id   Name   Status   Created   Updated   Port   \n" +
				"           a\uFFFDb                                 0   \n"},
		{name: "deeply nested", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(200, strings.Repeat("[", 100000)+strings.Repeat("]", 100000)), stdout: groupListHeader},
		{name: "chunked reply", words: []string{"group", "list"}, method: "GET", path: path,
			reply:  servicelib.Reply{Body: `[{"Id":"g-1"}]`, Chunked: true},
			stdout: groupListHeader + "g-1                                            0   \n"},
		{name: "401 is the login state", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(401, "token expired"), stdout: failedLoginState, exit: 1},
		{name: "other status prints the body unchanged", words: []string{"group", "list"}, method: "GET", path: path,
			reply:  reply(500, "quota 100% used, %d left\n"),
			stdout: "FAILED\n\nquota 100% used, %d left\n\n\n", exit: 1},
		{name: "201 is not success", words: []string{"group", "list"}, method: "GET", path: path,
			reply: reply(201, "[]"), stdout: "FAILED\n\n[]\n\n", exit: 1},
		{name: "a proxy in the environment is not used", words: []string{"group", "list"}, method: "GET", path: path,
			env:   []string{"HTTPS_PROXY=http://127.0.0.1:9", "https_proxy=http://127.0.0.1:9", "NO_PROXY="},
			reply: reply(200, "[]"), stdout: groupListHeader},
	})
}

func TestGroupInspect(t *testing.T) {
	const record = `{"Id":"g-1","Name":"web","Memory":256}`
	runCommandCases(t, []commandCase{
		{name: "the body unchanged and a newline", words: []string{"group", "inspect", "web"}, method: "GET",
			path: "/v3/containers/groups/web", reply: reply(200, record), stdout: record + "\n"},
		{name: "a body that is not JSON is still shown", words: []string{"group", "inspect", "web"}, method: "GET",
			path: "/v3/containers/groups/web", reply: reply(200, "100%d\n"), stdout: "100%d\n\n"},
		{name: "a name that could change the URL stays one path segment", words: []string{"group", "inspect", "a/b?c#d&e%f g"},
			method: "GET", path: "/v3/containers/groups/a%2Fb%3Fc%23d&e%25f%20g", reply: reply(200, "{}"), stdout: "{}\n"},
		{name: "404 with a one-line body", words: []string{"group", "inspect", "web"}, method: "GET",
			path: "/v3/containers/groups/web", reply: reply(404, "Group web not found"),
			stdout: "FAILED\n\nGroup web not found\n\n", exit: 1},
		{name: "401", words: []string{"group", "inspect", "web"}, method: "GET", path: "/v3/containers/groups/web",
			reply: reply(401, ""), stdout: failedLoginState, exit: 1},
	})
}

func TestGroupRemove(t *testing.T) {
	const removed = "OK\nGroup removal was requested.\n"
	runCommandCases(t, []commandCase{
		{name: "204 is success", words: []string{"group", "rm", "web"}, method: "DELETE",
			path: "/v3/containers/groups/web", reply: servicelib.Reply{Status: 204, Body: ""}, stdout: removed},
		{name: "force", words: []string{"group", "rm", "-f", "web"}, method: "DELETE", path: "/v3/containers/groups/web",
			reply: reply(204, ""), stdout: removed, requests: []string{"DELETE /v3/containers/groups/web?force=true"}},
		{name: "force with a name holding a query", words: []string{"group", "rm", "--f=true", "web?force=false"},
			method: "DELETE", path: "/v3/containers/groups/web%3Fforce=false", reply: reply(204, ""), stdout: removed,
			requests: []string{"DELETE /v3/containers/groups/web%3Fforce=false?force=true"}},
		{name: "200 is a failure with its body", words: []string{"group", "rm", "web"}, method: "DELETE",
			path: "/v3/containers/groups/web", reply: reply(200, `{"removed":true}`),
			stdout: "FAILED\n\n{\"removed\":true}\n\n", exit: 1},
		{name: "409 with a body holding verbs", words: []string{"group", "rm", "web"}, method: "DELETE",
			path: "/v3/containers/groups/web", reply: reply(409, "group %s is busy (%v%%)"),
			stdout: "FAILED\n\ngroup %s is busy (%v%%)\n\n", exit: 1},
		{name: "401", words: []string{"group", "rm", "web"}, method: "DELETE", path: "/v3/containers/groups/web",
			reply: reply(401, "no"), stdout: failedLoginState, exit: 1},
	})
}

func TestGroupInstances(t *testing.T) {
	const path = "/v3/containers/json"
	utc := []string{"TZ=UTC"}
	runCommandCases(t, []commandCase{
		{name: "table of containers in local time", words: []string{"group", "instances", "web"}, method: "GET", path: path,
			env: utc, reply: reply(200, twoInstances), stdout: twoInstancesTable,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "words after the name are ignored", words: []string{"group", "instances", "web", "more"}, method: "GET",
			path: path, reply: reply(200, "[]"), stdout: instancesHeader,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "an option-like word is the group name", words: []string{"group", "instances", "--quiet", "web"},
			method: "GET", path: path, reply: reply(200, "[]"), stdout: instancesHeader,
			requests: []string{"GET /v3/containers/json?group=--quiet"}},
		{name: "a name that could add parameters stays one query value", words: []string{"group", "instances", "a&all=1#x y%"},
			method: "GET", path: path, reply: reply(200, "[]"), stdout: instancesHeader,
			requests: []string{"GET /v3/containers/json?group=a%26all%3D1%23x+y%25"}},
		{name: "a wrongly typed value fails the command", words: []string{"group", "instances", "web"}, method: "GET",
			path: path, reply: reply(200, `[{"Id":"c-1","Memory":"256"}]`),
			stdout: "FAILED\njson: cannot unmarshal string into Go struct field InstanceInfo.Memory of type int64\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "a wrongly typed nested value names its record", words: []string{"group", "instances", "web"}, method: "GET",
			path: path, reply: reply(200, `[{"Id":"c-1","NetworkSettings":{"IpAddress":5}}]`),
			stdout: "FAILED\njson: cannot unmarshal number into Go struct field NetworkSettings.NetworkSettings.IpAddress of type string\n",
			exit:   1, requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "not JSON fails the command", words: []string{"group", "instances", "web"}, method: "GET", path: path,
			reply:  reply(200, "Service Unavailable"),
			stdout: "FAILED\ninvalid character 'S' looking for beginning of value\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "a doubled sign before a huge number is not JSON", words: []string{"group", "instances", "web"}, method: "GET",
			path: path, reply: reply(200, `[{"Id":"c-1","Created":--1e999}]`),
			stdout: "FAILED\ninvalid character '-' in numeric literal\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "a huge number run on to another is not JSON", words: []string{"group", "instances", "web"}, method: "GET",
			path: path, reply: reply(200, "5-90e3100"),
			stdout: "FAILED\ninvalid character '-' after top-level value\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "a reply cut off fails the command", words: []string{"group", "instances", "web"}, method: "GET", path: path,
			reply: reply(200, `[{"Id":"c-1",`), stdout: "FAILED\nunexpected end of JSON input\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "nesting deeper than the reader allows fails the command", words: []string{"group", "instances", "web"},
			method: "GET", path: path, reply: reply(200, strings.Repeat("[", 100000)+strings.Repeat("]", 100000)),
			stdout: "FAILED\ninvalid character '[' exceeded max depth\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
		{name: "500", words: []string{"group", "instances", "web"}, method: "GET", path: path,
			reply: reply(500, "internal error"), stdout: "FAILED\n\ninternal error\n\n", exit: 1,
			requests: []string{"GET /v3/containers/json?group=web"}},
	})
}

// Option errors of rm end the command before anything is sent.
func TestGroupRemoveOptions(t *testing.T) {
	const usage = "Usage of plugin_command:\n  -f=false: force delete\n"
	cases := []struct {
		name  string
		words []string
		want  Want
	}{
		{"-f alone leaves no name", []string{"-f"},
			Want{Stdout: "FAILED\nMissing the name of the group.\n", ExitStatus: 1}},
		{"help", []string{"-h"}, Want{Stderr: usage, ExitStatus: 2}},
		{"undefined option", []string{"--force", "web"},
			Want{Stderr: "flag provided but not defined: -force\n" + usage, ExitStatus: 2}},
		{"bad boolean", []string{"-f=maybe", "web"},
			Want{Stderr: "invalid boolean value \"maybe\" for -f: parse error\n" + usage, ExitStatus: 2}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t)
			r := f.Run(t, append([]string{"kx", "group", "rm"}, c.words...)...)
			Check(t, r, c.want)
			f.CheckRequests(t)
		})
	}
}

// A client pair that cannot be loaded ends the command before any connection.
func TestGroupKeyPairFailures(t *testing.T) {
	otherPair := func(t *testing.T, f *ServiceFixture) {
		_, key, err := f.Service.IssueClientPair()
		if err != nil {
			t.Fatal(err)
		}
		f.WriteCertFile(t, "key.pem", string(key))
	}
	cases := []struct {
		name  string
		spoil func(t *testing.T, f *ServiceFixture)
	}{
		{"key.pem missing", func(t *testing.T, f *ServiceFixture) { f.RemoveCertFile(t, "key.pem") }},
		{"cert.pem missing", func(t *testing.T, f *ServiceFixture) { f.RemoveCertFile(t, "cert.pem") }},
		{"certificate directory missing", func(t *testing.T, f *ServiceFixture) {
			if err := os.RemoveAll(f.CertDir()); err != nil {
				t.Fatal(err)
			}
		}},
		{"key.pem unreadable", func(t *testing.T, f *ServiceFixture) {
			f.RemoveCertFile(t, "key.pem")
			if err := os.Mkdir(filepath.Join(f.CertDir(), "key.pem"), 0o700); err != nil {
				t.Fatal(err)
			}
		}},
		{"cert.pem not PEM", func(t *testing.T, f *ServiceFixture) { f.WriteCertFile(t, "cert.pem", "not a certificate\n") }},
		{"key.pem empty", func(t *testing.T, f *ServiceFixture) { f.WriteCertFile(t, "key.pem", "") }},
		{"key of another pair", otherPair},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := NewServiceFixture(t)
			c.spoil(t, f)
			for _, words := range [][]string{{"list"}, {"inspect", "web"}, {"rm", "web"}, {"instances", "web"}} {
				r := f.Run(t, append([]string{"kx", "group"}, words...)...)
				Check(t, r, Want{Stdout: "FAILED\nError on loading client key pair.\n", ExitStatus: 1})
			}
			f.CheckRequests(t)
			if errs := f.Service.HandshakeErrors(); len(errs) != 0 {
				t.Errorf("connections were opened: %q", errs)
			}
		})
	}
}

// A transport failure ends the command with the client's text after
// "FAILED"; it names the method and the URL, then the cause.
func TestGroupTransportFailures(t *testing.T) {
	route := func(fault servicelib.Fault) []servicelib.Route {
		return []servicelib.Route{{Method: "GET", Path: "/v3/containers/groups",
			Reply: servicelib.Reply{Body: strings.Repeat(`[{"Id":"g-1"}]`, 100), Fault: fault}}}
	}
	cases := []struct {
		name  string
		setUp func(t *testing.T) *ServiceFixture
		cause string // a regular expression; ADDR stands for the service's address and port
	}{
		{"connection refused", func(t *testing.T) *ServiceFixture {
			f := NewServiceFixture(t)
			f.Service.Close()
			return f
		}, `dial tcp ADDR: connect: connection refused`},
		{"server certificate from an unknown CA", func(t *testing.T) *ServiceFixture {
			return NewServiceFixtureCase(t, servicelib.Case{UntrustedServerCert: true, Routes: route("")})
		}, `x509: certificate signed by unknown authority`},
		{"closed before the status line", func(t *testing.T) *ServiceFixture {
			return NewServiceFixture(t, route(servicelib.FaultClose)...)
		}, `EOF`},
		{"reset in the middle of the body", func(t *testing.T) *ServiceFixture {
			return NewServiceFixture(t, route(servicelib.FaultReset)...)
		}, `read tcp [0-9.]+:[0-9]+->ADDR: read: connection reset by peer`},
		{"a body beyond any real reply", func(t *testing.T) *ServiceFixture {
			return NewServiceFixture(t, route(servicelib.FaultHuge)...)
		}, `http: response body is longer than 67108864 bytes`},
		{"a server that does not speak TLS", func(t *testing.T) *ServiceFixture {
			f := NewServiceFixture(t)
			f.Service.Close()
			listenPlainHTTP(t, f.Service.Host())
			return f
		}, `tls: first record does not look like a TLS handshake`},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			f := c.setUp(t)
			r := f.Run(t, "kx", "group", "list")
			url := fmt.Sprintf("https://%s:8443/v3/containers/groups", f.Service.Host())
			cause := strings.ReplaceAll(c.cause, "ADDR", regexp.QuoteMeta(f.Service.Host()+":8443"))
			pattern := "^FAILED\nGet " + regexp.QuoteMeta(`"`+url+`"`) + ": " + cause + "\n$"
			if !regexp.MustCompile(pattern).MatchString(r.Stdout) {
				t.Errorf("stdout %q does not match %q", r.Stdout, pattern)
			}
			Check(t, r, Want{Stdout: r.Stdout, ExitStatus: 1})
		})
	}
}

// listenPlainHTTP answers on ip:8443 in plain HTTP, as a misconfigured
// service would, until the test ends.
func listenPlainHTTP(t *testing.T, ip string) {
	t.Helper()
	// The closed service's socket may linger for a moment under load.
	var listener net.Listener
	var err error
	for attempt := 0; attempt < 100; attempt++ {
		if listener, err = net.Listen("tcp", net.JoinHostPort(ip, "8443")); err == nil {
			break
		}
		time.Sleep(10 * time.Millisecond)
	}
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { listener.Close() })
	go func() {
		for {
			conn, err := listener.Accept()
			if err != nil {
				return
			}
			conn.SetDeadline(time.Now().Add(10 * time.Second))
			conn.Read(make([]byte, 4096))
			conn.Write([]byte("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"))
			conn.Close()
		}
	}()
}

// Debug mode traces the certificate directory, the URL, both header sets and
// the status, in this order, before the output.
func TestGroupTraces(t *testing.T) {
	t.Run("list", func(t *testing.T) {
		t.Parallel()
		f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
			Reply: servicelib.Reply{Body: "[]", Headers: [][2]string{{"x-request-id", "r-1"}, {"X-Request-Id", "r-2"}}}})
		r := f.RunCase(t, Case{Words: []string{"kx", "group", "list"}, Env: []string{"CF_TRACE=true"}})
		host, dir := f.Service.Host(), f.CertDir()
		Check(t, r, Want{Stdout: "tkrHost in not login cmd [https://" + host + "]\n" +
			"Cert:  [Load cert in " + dir + "]\n" +
			"Cert:  [Load cert successfully in " + dir + "]\n" +
			"Url [https://" + host + ":8443/v3/containers/groups]\n" +
			"Request Header [map[]]\n" +
			"Response Status [200 OK]\n" +
			"Response Header [map[Content-Length:[2] X-Request-Id:[r-1 r-2]]]\n" +
			groupListHeader})
	})
	t.Run("rm with the verbose switch", func(t *testing.T) {
		t.Parallel()
		f := NewServiceFixture(t, servicelib.Route{Method: "DELETE", Path: "/v3/containers/groups/web",
			Reply: servicelib.Reply{Status: 204, Reason: "No Content"}})
		r := f.Run(t, "kx", "-v", "group", "rm", "-f", "web")
		host, dir := f.Service.Host(), f.CertDir()
		url := "https://" + host + ":8443/v3/containers/groups/web?force=true"
		Check(t, r, Want{Stdout: "tkrHost in not login cmd [https://" + host + "]\n" +
			"Url [" + url + "]\n" +
			"Cert:  [Load cert in " + dir + "]\n" +
			"Cert:  [Load cert successfully in " + dir + "]\n" +
			"Url [" + url + "]\n" +
			"Request Header [map[]]\n" +
			"Response Status [204 No Content]\n" +
			"Response Header [map[Content-Length:[0]]]\n" +
			"OK\nGroup removal was requested.\n"})
	})
}

func TestGroupColours(t *testing.T) {
	colours := []string{"NIMBARA_COLOR=true"}
	t.Run("table", func(t *testing.T) {
		t.Parallel()
		f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
			Reply: servicelib.Reply{Body: `[{"Id":"g-1","Name":"web","Port":80}]`}})
		r := f.RunCase(t, Case{Words: []string{"kx", "group", "list"}, Env: colours})
		header := func(cell string) string { return "\x1b[1;38m" + cell + "\x1b[0m" }
		Check(t, r, Want{Stdout: header("Group Id") + "   " + header("Name") + "   " + header("Status") + "   " +
			header("Created") + "   " + header("Updated") + "   " + header("Port") + "   \n" +
			"\x1b[1;36mg-1\x1b[0m        web" + strings.Repeat(" ", 33) + "80   \n"})
	})
	t.Run("login state", func(t *testing.T) {
		t.Parallel()
		f := NewServiceFixture(t, servicelib.Route{Method: "DELETE", Path: "/v3/containers/groups/web",
			Reply: servicelib.Reply{Status: 401}})
		r := f.RunCase(t, Case{Words: []string{"kx", "group", "rm", "web"}, Env: colours})
		Check(t, r, Want{Stdout: "\x1b[1;31mFAILED\x1b[0m\n" + strings.Replace(loginStateMessage,
			`"cf login"`, "\"\x1b[1;33mcf login\x1b[0m\"", 1) + "\n", ExitStatus: 1})
	})
}
