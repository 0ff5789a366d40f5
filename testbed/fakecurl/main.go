// Command fakecurl is the stand-in `curl` of the black-box tests: built as
// "curl" into a directory on PATH, it records each run and answers as its case
// file says (see package kx/testbed/fakeproc; variables KX_FAKE_CURL_CASE and
// KX_FAKE_CURL_LOG). The case entry is picked by the address, the last word.
// Without a case file it prints nothing and succeeds, which keeps the version
// check of other commands quiet.
package main

import "kx/testbed/fakeproc"

func address(args []string) string {
	if len(args) == 0 {
		return ""
	}
	return args[len(args)-1]
}

func main() {
	fakeproc.Main("curl", address)
}
