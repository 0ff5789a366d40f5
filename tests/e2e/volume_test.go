package e2e

// volume list, inspect, create and rm against the stand-in service.

import (
	"testing"
)

func TestVolumeList(t *testing.T) {
	list := func(name, body, stdout string) commandCase {
		return commandCase{name: name, words: []string{"volume", "list"}, method: "GET", path: "/v3/volumes/json",
			reply: reply(200, body), stdout: stdout}
	}
	runCommandCases(t, []commandCase{
		list("one name a line in reply order",
			`[{"hostPath":"/vol/a","spaceGuid":"s-1","volName":"data"},{"VOLNAME":"logs","extra":[1]}]`, "data\nlogs\n"),
		list("empty list", "[]", ""),
		list("not JSON", "<html>busy</html>", ""),
		list("an object, not a list", `{"volName":"data"}`, ""),
		list("cut off", `[{"volName":"data"},{"volN`, ""),
		list("an element without volName is an empty line", `[{"hostPath":"/x"},{"volName":"logs"}]`, "\nlogs\n"),
		list("wrongly typed values are empty lines", `[{"volName":7},5,null,{"volName":"logs"}]`, "\n\n\nlogs\n"),
		{name: "words after list are ignored", words: []string{"volume", "list", "extra"}, method: "GET",
			path: "/v3/volumes/json", reply: reply(200, `[{"volName":"data"}]`), stdout: "data\n"},
		{name: "401", words: []string{"volume", "list"}, method: "GET", path: "/v3/volumes/json",
			reply: reply(401, "[]"), stdout: failedLoginState, exit: 1},
		{name: "other status prints the body unchanged", words: []string{"volume", "list"}, method: "GET",
			path: "/v3/volumes/json", reply: reply(503, "busy: 100%s %d"), stdout: failedWithBody("busy: 100%s %d"), exit: 1},
	})
}

func TestVolumeInspect(t *testing.T) {
	const record = `{"volName":"data","hostPath":"/vol/a"}`
	inspect := func(name, volume, path string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"volume", "inspect", volume}, method: "GET", path: path,
			reply: reply(status, body), stdout: stdout, exit: exit}
	}
	runCommandCases(t, []commandCase{
		inspect("the body unchanged and a newline", "data", "/v3/volumes/data/json", 200, record, record+"\n", 0),
		inspect("a body ending in a newline leaves an empty line", "data", "/v3/volumes/data/json", 200,
			record+"\n", record+"\n\n", 0),
		inspect("a body that is not JSON", "data", "/v3/volumes/data/json", 200, "50%d", "50%d\n", 0),
		inspect("a name stays one path segment", "a/b?c#d e%", "/v3/volumes/a%2Fb%3Fc%23d%20e%25/json", 200,
			"{}", "{}\n", 0),
		inspect("404", "data", "/v3/volumes/data/json", 404, "no such volume", failedWithBody("no such volume"), 1),
		inspect("401", "data", "/v3/volumes/data/json", 401, "", failedLoginState, 1),
	})
}

func TestVolumeCreate(t *testing.T) {
	create := func(name, volume, query string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"volume", "create", volume}, method: "POST",
			path: "/v3/volumes/create", reply: reply(status, body), stdout: stdout, exit: exit,
			requests: []string{"POST /v3/volumes/create?" + query}}
	}
	runCommandCases(t, []commandCase{
		create("201 is success", "data", "name=data", 201, "", "OK\nVolume 'data' was created.\n", 0),
		create("an ampersand adds no parameter", "a&name=b", "name=a%26name%3Db", 201, "",
			"OK\nVolume 'a&name=b' was created.\n", 0),
		create("a name that is no format and no URL escape", "50%d #x", "name=50%25d+%23x", 201, "",
			"OK\nVolume '50%d #x' was created.\n", 0),
		create("200 is a failure with its body", "data", "name=data", 200, `{"volName":"data"}`,
			failedWithBody(`{"volName":"data"}`), 1),
		create("409", "data", "name=data", 409, "volume data exists", failedWithBody("volume data exists"), 1),
		create("401", "data", "name=data", 401, "expired", failedLoginState, 1),
	})
}

func TestVolumeRemove(t *testing.T) {
	remove := func(name, volume, path string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"volume", "rm", volume}, method: "DELETE", path: path,
			reply: reply(status, body), stdout: stdout, exit: exit}
	}
	runCommandCases(t, []commandCase{
		remove("204 is success", "data", "/v3/volumes/data", 204, "", "OK\nVolume 'data' was removed.\n", 0),
		remove("a name stays one path segment", "../groups/web", "/v3/volumes/..%2Fgroups%2Fweb", 204, "",
			"OK\nVolume '../groups/web' was removed.\n", 0),
		remove("200 is a failure with its body", "data", "/v3/volumes/data", 200, "removed",
			failedWithBody("removed"), 1),
		remove("401", "data", "/v3/volumes/data", 401, "", failedLoginState, 1),
		remove("500", "data", "/v3/volumes/data", 500, "volume in use by %v", failedWithBody("volume in use by %v"), 1),
	})
}

// Word counts the dispatcher refuses; nothing reaches the handlers.
func TestVolumeUsageErrors(t *testing.T) {
	const family = "cf kx volume {list,create,rm,inspect} [VOLUME_NAME]"
	runCommandCases(t, []commandCase{
		usageCase("cf kx volume create VOLUME_NAME", "volume", "create", "a", "b"),
		usageCase("cf kx volume inspect VOLUME_NAME", "volume", "inspect", "a", "b"),
		usageCase("cf kx volume rm VOLUME_NAME", "volume", "rm"),
		usageCase(family, "volume", "ls"),
		usageCase(family, "volume", "List"),
	})
}
