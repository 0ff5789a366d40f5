package e2e

// route map and route unmap: the route body, the token headers sent on every
// request, the status rules of each action, and the key-pair refusal without
// "FAILED".

import (
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

const routeListing = "Usage of plugin_command:\n" +
	"  -d=\"\": domain name for the route(shorthand)\n" +
	"  -domain=\"\": domain name for the route\n" +
	"  -hostname=\"\": host name for the route\n" +
	"  -n=\"\": host name for the route(shorthand)\n"

const emptyRoute = `{"domain":"","host":""}`

var fixtureTokenHeaders = &tokenHeaders{token: fixtureToken, space: "space-guid-1"}

// routeCase is a case that reaches the service with the fixture's token.
func routeCase(name string, words []string, path, body string, status int, stdout string, exit int) commandCase {
	return commandCase{name: name, words: append([]string{"route"}, words...), method: "POST", path: path, body: body,
		reply: servicelib.Reply{Status: status, Body: "reply body %s"}, stdout: stdout, exit: exit,
		tokenHeaders: fixtureTokenHeaders}
}

func TestRouteMap(t *testing.T) {
	const path = groupsPath + "/G/maproute"
	runCommandCases(t, []commandCase{
		routeCase("no options", []string{"map", "G"}, path, emptyRoute, 200,
			"OK\nRoute '.' was mapped to container 'G'.\n", 0),
		routeCase("host and domain", []string{"map", "-n", "app", "-d", "mydomain", "G"}, path,
			`{"domain":"mydomain","host":"app"}`, 200, "OK\nRoute 'app.mydomain' was mapped to container 'G'.\n", 0),
		routeCase("options after the group are ignored", []string{"map", "G", "-n", "app", "-d", "mydomain"}, path,
			emptyRoute, 200, "OK\nRoute '.' was mapped to container 'G'.\n", 0),
		routeCase("the last host name wins", []string{"map", "-n", "a", "--hostname", "b", "--domain=d", "G"}, path,
			`{"domain":"d","host":"b"}`, 200, "OK\nRoute 'b.d' was mapped to container 'G'.\n", 0),
		routeCase("201 succeeds", []string{"map", "G"}, path, emptyRoute, 201,
			"OK\nRoute '.' was mapped to container 'G'.\n", 0),
		routeCase("percent signs are printed unchanged", []string{"map", "-n", "50%", "-d", "d%s", "G%d"},
			groupsPath+"/G%25d/maproute", `{"domain":"d%s","host":"50%"}`, 200,
			"OK\nRoute '50%.d%s' was mapped to container 'G%d'.\n", 0),
		routeCase("202 is a failure", []string{"map", "G"}, path, emptyRoute, 202,
			"FAILED\n\nreply body %s\n\n", 1),
		routeCase("401", []string{"map", "G"}, path, emptyRoute, 401, "FAILED\n"+loginStateMessage+"\n", 1),
		routeCase("500", []string{"map", "G"}, path, emptyRoute, 500, "FAILED\n\nreply body %s\n\n", 1),
		{name: "connection closed before the reply", words: []string{"route", "map", "G"}, method: "POST", path: path,
			body: emptyRoute, reply: servicelib.Reply{Fault: servicelib.FaultClose},
			tokenHeaders: fixtureTokenHeaders, stdout: "FAILED\nPost \"{base}/containers/groups/G/maproute\": EOF\n", exit: 1},
	})
}

func TestRouteUnmap(t *testing.T) {
	const path = groupsPath + "/G/unmaproute"
	runCommandCases(t, []commandCase{
		routeCase("200 succeeds", []string{"unmap", "-n", "app", "-d", "mydomain", "G"}, path,
			`{"domain":"mydomain","host":"app"}`, 200, "OK\nUnmap route request was submitted for 'G'.\n", 0),
		routeCase("201 is a failure", []string{"unmap", "G"}, path, emptyRoute, 201,
			"FAILED\n\nreply body %s\n\n", 1),
		routeCase("401", []string{"unmap", "G"}, path, emptyRoute, 401, "FAILED\n"+loginStateMessage+"\n", 1),
		routeCase("a name that could change the URL stays one path segment", []string{"unmap", "a/b?c#d"},
			groupsPath+"/a%2Fb%3Fc%23d/unmaproute", emptyRoute, 200,
			"OK\nUnmap route request was submitted for 'a/b?c#d'.\n", 0),
	})
}

func TestRouteRefusals(t *testing.T) {
	shortToken := LoggedIn()
	shortToken.Token = "bearer "
	shortToken.SpaceGuid = ""
	var cases []commandCase
	for _, action := range []string{"map", "unmap"} {
		cases = append(cases,
			commandCase{name: action + " without a group", words: []string{"route", action, "-n", "app", "-d", "mydomain"},
				stdout: "FAILED\nSpecify the name of the container group and try again.\n", exit: 1},
			commandCase{name: action + " help", words: []string{"route", action, "-h"}, stderr: routeListing, exit: 2},
			commandCase{name: action + " undefined option", words: []string{"route", action, "--force", "G"},
				stderr: "flag provided but not defined: -force\n" + routeListing, exit: 2},
			commandCase{name: action + " option without its value", words: []string{"route", action, "-n"},
				stderr: "flag needs an argument: -n\n" + routeListing, exit: 2},
			commandCase{name: action + " missing certificate", words: []string{"route", action, "G"},
				setup:  removeCertFile("cert.pem"),
				stdout: "Error loading client key pair\nopen {certs}/cert.pem: no such file or directory\n", exit: 1},
			commandCase{name: action + " empty token and space are still sent", words: []string{"route", action, "G"},
				host: &shortToken, method: "POST", path: groupsPath + "/G/" + action + "route", body: emptyRoute,
				reply: servicelib.Reply{Status: 200}, tokenHeaders: &tokenHeaders{},
				stdout: map[string]string{
					"map":   "OK\nRoute '.' was mapped to container 'G'.\n",
					"unmap": "OK\nUnmap route request was submitted for 'G'.\n",
				}[action]},
		)
	}
	runCommandCases(t, cases)
}

func TestRouteTrace(t *testing.T) {
	runCommandCases(t, []commandCase{{
		name:         "debug lines keep the token hidden",
		words:        []string{"-v", "route", "map", "-n", "app", "-d", "dom", "G"},
		method:       "POST",
		path:         groupsPath + "/G/maproute",
		body:         `{"domain":"dom","host":"app"}`,
		reply:        servicelib.Reply{Status: 200, Headers: [][2]string{{"X-Request-Id", "r-1"}}},
		tokenHeaders: fixtureTokenHeaders,
		stdout: strings.Join([]string{
			"tkrHost in not login cmd [{host}]",
			"parsed_domain [dom]",
			"parsed_host [app]",
			"parsed_group_name [G]",
			"url [{base}/containers/groups/G/maproute]",
			"Cert:  [Load cert successfully]",
			"Req Header: X-Auth-Token [[PRIVATE DATA HIDDEN]]",
			"Req Header: Space_ID [space-guid-1]",
			"Resp Status:  [200 OK]",
			"Resp Header:  [map[Content-Length:[0] X-Request-Id:[r-1]]]",
		}, "\n") + "\nOK\nRoute 'app.dom' was mapped to container 'G'.\n",
	}})
}
