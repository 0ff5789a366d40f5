package e2e

// ip list, request, release, bind and unbind against the stand-in service.

import (
	"testing"

	"kx/testbed/servicelib"
)

func TestIPList(t *testing.T) {
	const empty = "Number of allocated public IP addresses:  0 \n\nIpAddress   ContainerId   \n"
	list := func(name, body, stdout string) commandCase {
		return commandCase{name: name, words: []string{"ip", "list"}, method: "GET",
			path: "/v3/containers/floating-ips", reply: reply(200, body), stdout: stdout,
			requests: []string{"GET /v3/containers/floating-ips?all=true"}}
	}
	runCommandCases(t, []commandCase{
		list("count line, empty line, then the table",
			`[{"IpAddress":"1.2.3.4","Bindings":{"ContainerId":"c-1"}},{"IpAddress":"10.20.30.40","Bindings":{}},`+
				`{"ipaddress":"5.6.7.8","bindings":{"containerid":"container-22"},"Extra":true}]`,
			"Number of allocated public IP addresses:  3 \n\n"+
				"IpAddress     ContainerId   \n"+
				"1.2.3.4       c-1   \n"+
				"10.20.30.40      \n"+
				"5.6.7.8       container-22   \n"),
		list("empty list", "[]", empty),
		list("not JSON", "Service Unavailable", empty),
		list("an object, not a list", `{"IpAddress":"1.2.3.4"}`, empty),
		list("wrongly typed entries still count", `[{"IpAddress":5,"Bindings":"c-1"},7,{"IpAddress":"1.2.3.4"}]`,
			"Number of allocated public IP addresses:  3 \n\n"+
				"IpAddress   ContainerId   \n"+
				"               \n"+
				"               \n"+
				"1.2.3.4        \n"),
		{name: "words after list are ignored", words: []string{"ip", "list", "--all"}, method: "GET",
			path: "/v3/containers/floating-ips", reply: reply(200, "[]"), stdout: empty,
			requests: []string{"GET /v3/containers/floating-ips?all=true"}},
		{name: "401", words: []string{"ip", "list"}, method: "GET", path: "/v3/containers/floating-ips",
			reply: reply(401, "[]"), stdout: failedLoginState, exit: 1,
			requests: []string{"GET /v3/containers/floating-ips?all=true"}},
		{name: "other status prints the body unchanged", words: []string{"ip", "list"}, method: "GET",
			path: "/v3/containers/floating-ips", reply: reply(502, "upstream %v down"),
			stdout: failedWithBody("upstream %v down"), exit: 1,
			requests: []string{"GET /v3/containers/floating-ips?all=true"}},
	})
}

func TestIPRequest(t *testing.T) {
	request := func(name string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"ip", "request"}, method: "POST",
			path: "/v3/containers/floating-ips/request", reply: reply(status, body), stdout: stdout, exit: exit}
	}
	runCommandCases(t, []commandCase{
		request("the body names the address", 200, "1.2.3.4", "OK\nIP address 1.2.3.4 was obtained.\n", 0),
		request("the body is not decoded", 200, "\"1.2.3.4\"\n", "OK\nIP address \"1.2.3.4\"\n was obtained.\n", 0),
		request("a body holding verbs", 200, "%s%d", "OK\nIP address %s%d was obtained.\n", 0),
		request("201 is a failure with its body", 201, "1.2.3.4", failedWithBody("1.2.3.4"), 1),
		request("quota reached", 409, "quota of 2 addresses reached", failedWithBody("quota of 2 addresses reached"), 1),
		request("401", 401, "", failedLoginState, 1),
	})
}

func TestIPRelease(t *testing.T) {
	release := func(name, address, path string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"ip", "release", address}, method: "POST", path: path,
			reply: reply(status, body), stdout: stdout, exit: exit}
	}
	const path = "/v3/containers/floating-ips/1.2.3.4/release"
	runCommandCases(t, []commandCase{
		release("204 is success", "1.2.3.4", path, 204, "", "OK\nIP address 1.2.3.4 was released.\n", 0),
		release("an address stays one path segment", "1.2.3.4/x?y", "/v3/containers/floating-ips/1.2.3.4%2Fx%3Fy/release",
			204, "", "OK\nIP address 1.2.3.4/x?y was released.\n", 0),
		release("404 fails with the body", "1.2.3.4", path, 404, "address not found", failedWithBody("address not found"), 1),
		release("200 is a failure with its body", "1.2.3.4", path, 200, "ok", failedWithBody("ok"), 1),
		release("401", "1.2.3.4", path, 401, "", failedLoginState, 1),
	})
}

// bind and unbind: "401" is tested before their own message for "400" and
// "404"; the reason phrase counts as much as the code.
func TestIPBindAndUnbind(t *testing.T) {
	const tryAgain = "Try again later. If the problem continues, go to Support.\n"
	const bindRefused = "FAILED\nThe attempt to bind IP address 1.2.3.4 to container 'abc' failed.\n" + tryAgain + "\n"
	const unbindRefused = "FAILED\nThe attempt to unbind IP address 1.2.3.4 from container 'abc' failed.\n" + tryAgain + "\n"
	binding := func(action, name string, status servicelib.Reply, stdout string, exit int) commandCase {
		return commandCase{name: action + " " + name, words: []string{"ip", action, "1.2.3.4", "abc"}, method: "POST",
			path: "/v3/containers/abc/floating-ips/1.2.3.4/" + action, reply: status, stdout: stdout, exit: exit}
	}
	withReason := func(status int, reason string) servicelib.Reply {
		return servicelib.Reply{Status: status, Reason: reason, Body: "body"}
	}
	runCommandCases(t, []commandCase{
		binding("bind", "204 is success", reply(204, ""), "OK\nThe IP address was bound successfully.\n", 0),
		binding("bind", "404", reply(404, "no such container"), bindRefused, 1),
		binding("bind", "400", reply(400, "bad address"), bindRefused, 1),
		binding("bind", "401", reply(401, ""), failedLoginState, 1),
		binding("bind", "401 before 404 in the status text", withReason(401, "Not Found 404"), failedLoginState, 1),
		binding("bind", "a reason holding 404", withReason(503, "Error 404"), bindRefused, 1),
		binding("bind", "200 is a failure with its body", reply(200, "bound"), failedWithBody("bound"), 1),
		binding("bind", "500", reply(500, "internal %s"), failedWithBody("internal %s"), 1),
		binding("unbind", "204 is success", reply(204, ""), "OK\nThe IP address was unbound successfully.\n", 0),
		binding("unbind", "404", reply(404, ""), unbindRefused, 1),
		binding("unbind", "400", reply(400, ""), unbindRefused, 1),
		binding("unbind", "401", reply(401, ""), failedLoginState, 1),
		binding("unbind", "409", reply(409, "not bound"), failedWithBody("not bound"), 1),
		{name: "words that could change the path stay single segments",
			words: []string{"ip", "bind", "1.2.3.4/../x", "c?d=%s"}, method: "POST",
			path: "/v3/containers/c%3Fd=%25s/floating-ips/1.2.3.4%2F..%2Fx/bind", reply: reply(404, ""),
			stdout: "FAILED\nThe attempt to bind IP address 1.2.3.4/../x to container 'c?d=%s' failed.\n" + tryAgain + "\n",
			exit:   1},
	})
}

func TestIPUsageErrors(t *testing.T) {
	const family = "cf kx ip {list,bind,unbind,request,release} [IP_ADDRESS] [CONTAINER_INSTANCE_ID]"
	runCommandCases(t, []commandCase{
		usageCase("cf kx ip release IP_ADDRESS", "ip", "release", "1.2.3.4", "5.6.7.8"),
		usageCase("cf kx ip bind IP ADDRESS CONTAINER_INSTANCE_ID", "ip", "bind", "1.2.3.4", "abc", "def"),
		usageCase("cf kx ip bind IP ADDRESS CONTAINER_INSTANCE_ID", "ip", "bind"),
		usageCase("cf kx ip unbind IP_ADDRESS CONTAINER_INSTANCE_ID", "ip", "unbind", "1.2.3.4", "abc", "def"),
		usageCase(family, "ip", "allocate"),
	})
}

func TestIPColours(t *testing.T) {
	colours := []string{"NIMBARA_COLOR=true"}
	runCommandCases(t, []commandCase{
		{name: "bind", words: []string{"ip", "bind", "1.2.3.4", "abc"}, method: "POST",
			path: "/v3/containers/abc/floating-ips/1.2.3.4/bind", reply: reply(204, ""), env: colours,
			stdout: "\x1b[1;32mOK\x1b[0m\nThe IP address was bound successfully.\n"},
		{name: "unbind refused", words: []string{"ip", "unbind", "1.2.3.4", "abc"}, method: "POST",
			path: "/v3/containers/abc/floating-ips/1.2.3.4/unbind", reply: reply(404, ""), env: colours,
			stdout: "\x1b[1;31mFAILED\x1b[0m\nThe attempt to unbind IP address 1.2.3.4 from container 'abc' failed.\n" +
				"Try again later. If the problem continues, go to Support.\n\n", exit: 1},
		{name: "list", words: []string{"ip", "list"}, method: "GET", path: "/v3/containers/floating-ips",
			reply: reply(200, `[{"IpAddress":"1.2.3.4","Bindings":{"ContainerId":"c-1"}}]`), env: colours,
			stdout: "Number of allocated public IP addresses:  1 \n\n" +
				"\x1b[1;38mIpAddress\x1b[0m   \x1b[1;38mContainerId\x1b[0m   \n" +
				"\x1b[1;36m1.2.3.4\x1b[0m     c-1   \n",
			requests: []string{"GET /v3/containers/floating-ips?all=true"}},
	})
}
