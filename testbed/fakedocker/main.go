// Command fakedocker is the stand-in `docker` of the black-box tests: built as
// "docker" into a directory on PATH, it records each run and answers as its
// case file says (see package kx/testbed/fakeproc; variables KX_FAKE_DOCKER_CASE
// and KX_FAKE_DOCKER_LOG), with what the TLS files it is pointed at held
// then. The case entry is picked by the sub-command word:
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

// tlsFiles are the files that the TLS options name, in either spelling
// ("--tlscert=/c/cert.pem" or "--tlscert /c/cert.pem").
func tlsFiles(args []string) []string {
	var files []string
	for i, word := range args {
		for _, option := range []string{"--tlscacert", "--tlscert", "--tlskey"} {
			if strings.HasPrefix(word, option+"=") {
				files = append(files, strings.TrimPrefix(word, option+"="))
			} else if word == option && i+1 < len(args) {
				files = append(files, args[i+1])
			}
		}
	}
	return files
}

func main() {
	fakeproc.MainKeepingFiles("docker", subCommand, tlsFiles)
}
