// Command fakedocker is the stand-in `docker` of the black-box tests: built as
// "docker" into a directory on PATH, it records each run and answers as its
// case file says (see package kx/testbed/fakeproc; variables KX_FAKE_DOCKER_CASE
// and KX_FAKE_DOCKER_LOG). The case entry is picked by the sub-command word:
// the first word that is neither a global option nor the value of one
// ("info", "login", "run", ...; "" when there is none).
package main

import (
	"strings"

	"kx/testbed/fakeproc"
)

// Global options of docker that take their value as the next word.
var valueOptions = map[string]bool{
	"--config": true, "-c": true, "--context": true, "-H": true, "--host": true,
	"-l": true, "--log-level": true, "--tlscacert": true, "--tlscert": true, "--tlskey": true,
}

func subCommand(args []string) string {
	for i := 0; i < len(args); i++ {
		word := args[i]
		if !strings.HasPrefix(word, "-") {
			return word
		}
		if valueOptions[word] {
			i++
		}
	}
	return ""
}

func main() {
	fakeproc.Main("docker", subCommand)
}
