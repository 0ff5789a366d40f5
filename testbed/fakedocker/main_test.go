package main

import "testing"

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
