package e2e

// namespace get and set against the stand-in service.

import (
	"testing"
)

func TestNamespaceGet(t *testing.T) {
	const path = "/v3/registry/namespaces"
	get := func(name, body, stdout string) commandCase {
		return commandCase{name: name, words: []string{"namespace", "get"}, method: "GET", path: path,
			reply: reply(200, body), stdout: stdout}
	}
	runCommandCases(t, []commandCase{
		get("the namespace alone", `{"namespace":"acme","owner":"ann"}`, "acme\n"),
		get("without the key an empty line", `{"owner":"ann"}`, "\n"),
		get("a key in another letter case does not count", `{"Namespace":"acme"}`, "\n"),
		get("a value that is not text", `{"namespace":["acme"]}`, "\n"),
		get("null", `{"namespace":null}`, "\n"),
		get("not JSON", "acme", "\n"),
		get("a list", `["acme"]`, "\n"),
		{name: "words after get are ignored", words: []string{"namespace", "get", "x", "y"}, method: "GET", path: path,
			reply: reply(200, `{"namespace":"acme"}`), stdout: "acme\n"},
		{name: "401", words: []string{"namespace", "get"}, method: "GET", path: path,
			reply: reply(401, `{"namespace":"acme"}`), stdout: failedLoginState, exit: 1},
		{name: "201 is a failure with its body", words: []string{"namespace", "get"}, method: "GET", path: path,
			reply: reply(201, `{"namespace":"acme"}`), stdout: failedWithBody(`{"namespace":"acme"}`), exit: 1},
		{name: "404 prints the body unchanged", words: []string{"namespace", "get"}, method: "GET", path: path,
			reply: reply(404, "no namespace (100%)\n"), stdout: failedWithBody("no namespace (100%)\n"), exit: 1},
	})
}

func TestNamespaceSet(t *testing.T) {
	set := func(name, namespace, path string, status int, body, stdout string, exit int) commandCase {
		return commandCase{name: name, words: []string{"namespace", "set", namespace}, method: "PUT", path: path,
			reply: reply(status, body), stdout: stdout, exit: exit}
	}
	runCommandCases(t, []commandCase{
		set("the namespace the service reports", "Acme", "/v3/registry/namespaces/Acme", 201,
			`{"namespace":"acme"}`, "acme\n", 0),
		set("a reply without the namespace", "acme", "/v3/registry/namespaces/acme", 201, "created", "\n", 0),
		set("a name stays one path segment", "a/b?c", "/v3/registry/namespaces/a%2Fb%3Fc", 201,
			`{"namespace":"a/b?c"}`, "a/b?c\n", 0),
		set("200 is a failure with its body", "acme", "/v3/registry/namespaces/acme", 200, `{"namespace":"acme"}`,
			failedWithBody(`{"namespace":"acme"}`), 1),
		set("409", "acme", "/v3/registry/namespaces/acme", 409, "namespace %s is taken",
			failedWithBody("namespace %s is taken"), 1),
		set("401", "acme", "/v3/registry/namespaces/acme", 401, "", failedLoginState, 1),
	})
}

func TestNamespaceUsageErrors(t *testing.T) {
	const family = "cf kx namespace {set,get} [NAMESPACE]"
	runCommandCases(t, []commandCase{
		usageCase("cf kx namespace set NAMESPACE", "namespace", "set"),
		usageCase("cf kx namespace set NAMESPACE", "namespace", "set", "a", "b"),
		usageCase(family, "namespace", "list"),
		usageCase(family, "namespace", "GET"),
	})
}
