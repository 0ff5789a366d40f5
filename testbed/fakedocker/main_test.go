package main

import (
	"strings"
	"testing"
)

func TestSubCommand(t *testing.T) {
	cases := []struct {
		args []string
		want string
	}{
		{[]string{"info"}, "info"},
		{[]string{"login", "-u", "bearer", "--password-stdin", "reg"}, "login"},
		{[]string{"--tlsverify", "--tlscacert=/c/ca.pem", "-H=h:8443", "run", "-d", "img"}, "run"},
		{[]string{"--tlsverify", "--tlscacert", "/c/ca.pem", "--tlscert", "/c/cert.pem",
			"--tlskey", "/c/key.pem", "-H", "h:8443"}, ""},
		{nil, ""},
	}
	for _, c := range cases {
		if got := subCommand(c.args); got != c.want {
			t.Errorf("subCommand(%q) = %q, want %q", c.args, got, c.want)
		}
	}
}

func TestTLSFiles(t *testing.T) {
	args := []string{"--tlsverify", "--tlscacert=/c/ca.pem", "--tlscert", "/c/cert.pem", "--tlskey=/c/key.pem",
		"-H=h:8443", "ps", "--tlskey"}
	want := []string{"/c/ca.pem", "/c/cert.pem", "/c/key.pem"}
	if got := tlsFiles(args); strings.Join(got, " ") != strings.Join(want, " ") {
		t.Errorf("tlsFiles(%q) = %q, want %q", args, got, want)
	}
}
