package e2e

// A user's word that would be a whole path segment "." or ".." is refused
// before any request: a proxy or server that resolves dot segments would act
// on another resource (`group rm ..` would become DELETE /v3/containers/groups).
// So is an empty word, for a proxy or server that merges slashes or drops a
// trailing one (`logs ""` would read /v3/containers/logs).
// Words that only hold dots ("..a", "...") and words that go into a query
// (`group instances ..`) are sent as they are.

import (
	"strings"
	"testing"
)

func TestDotAndEmptySegmentsAreRefused(t *testing.T) {
	refused := func(word string, words ...string) commandCase {
		reason := `"." and ".."`
		if word == "" {
			reason = "an empty word"
		}
		return commandCase{name: strings.Join(words, " "), words: words,
			stdout: "FAILED\nThe word \"" + word + "\" cannot be used: " + reason + " would address another resource.\n",
			exit:   1, requests: []string{}}
	}
	runCommandCases(t, []commandCase{
		refused("..", "group", "inspect", ".."),
		refused("..", "group", "rm", "-f", ".."),
		refused(".", "group", "update", "--min", "1", "."),
		refused("..", "route", "unmap", ".."),
		refused("..", "volume", "inspect", ".."),
		refused(".", "volume", "rm", "."),
		refused("..", "ip", "release", ".."),
		refused("..", "ip", "bind", "1.2.3.4", ".."),
		refused(".", "ip", "unbind", ".", "c-1"),
		refused("..", "namespace", "set", ".."),
		refused("..", "logs", "--stderr", ".."),
		refused("", "group", "rm", ""),
		refused("", "route", "map", "-n", "www", "-d", "example.com", ""),
		refused("", "volume", "inspect", ""),
		refused("", "ip", "bind", "", "c-1"),
		refused("", "namespace", "set", ""),
		refused("", "logs", ""),
		{name: "a name of three dots is sent", words: []string{"group", "inspect", "..."}, method: "GET",
			path: "/v3/containers/groups/...", reply: reply(200, "{}"), stdout: "{}\n"},
		{name: "a query value may be ..", words: []string{"group", "instances", ".."}, method: "GET",
			path: "/v3/containers/json", reply: reply(200, "[]"),
			stdout:   "Container Id   Name   Group   Image   Created   Updated   State   Private IP   Port   \n",
			requests: []string{"GET /v3/containers/json?group=.."}},
	})
}
