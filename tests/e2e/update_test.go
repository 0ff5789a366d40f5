package e2e

import (
	"reflect"
	"strings"
	"testing"

	"kx/testbed/fakeproc"
	"kx/testbed/hostlib"
)

const (
	versionDocumentAddress = "http://downloads.ng.ostrel.example/kx_version"
	latestVersion          = "You are using the latest version of the plug-in.\n"
	pluginVersionsPage     = "https://docs.ostrel.example/containers/container_cli_cfic_versions.html"
)

// newerBuildAdvice is what `kx update` prints when the document names a
// newer build, shown as the document's text.
func newerBuildAdvice(text string) string {
	return "You are using version 0.8.763 of the Ostrel Containers plug-in.\n" +
		"Version 0.8." + text + " of the plug-in is available for you to install.\n" +
		"Run the \"cf kx update\" command to update your plug-in to the current version.\n" +
		"You can review the documentation to see the changes that are included in the new version.\n" +
		pluginVersionsPage + "\n\n" +
		"\nTo update the Ostrel Containers plug-in, run the following commands:\n\n" +
		"cf uninstall-plugin Ostrel-Containers\n" +
		"cf install-plugin https://downloads.ng.ostrel.example/ostrel-containers-linux_x64\n\n"
}

// `kx update` asks the host nothing, so it works while logged out; whatever
// the version document holds, or however curl fails, it ends with status 0.
func TestUpdate(t *testing.T) {
	cases := []struct {
		name string
		curl *fakeproc.Action // nil: curl is not installed
		want string
	}{
		{"newer build", &fakeproc.Action{Stdout: "764\n"}, newerBuildAdvice("764")},
		{"same build", &fakeproc.Action{Stdout: "763\n"}, latestVersion},
		{"older build", &fakeproc.Action{Stdout: "12\n"}, latestVersion},
		{"empty document", &fakeproc.Action{}, latestVersion},
		{"line feeds around the number", &fakeproc.Action{Stdout: "\n\n764\n\n"}, newerBuildAdvice("764")},
		{"carriage return", &fakeproc.Action{Stdout: "764\r\n"}, latestVersion},
		{"blank before the number", &fakeproc.Action{Stdout: " 764\n"}, latestVersion},
		{"plus sign", &fakeproc.Action{Stdout: "+764\n"}, newerBuildAdvice("+764")},
		{"beyond 64 bits", &fakeproc.Action{Stdout: "99999999999999999999999\n"},
			newerBuildAdvice("99999999999999999999999")},
		{"below 64 bits", &fakeproc.Action{Stdout: "-99999999999999999999999\n"}, latestVersion},
		{"error page", &fakeproc.Action{Stdout: "<html>404 Not Found</html>\n"}, latestVersion},
		{"huge document", &fakeproc.Action{Stdout: "7777777777", Repeat: 100000}, latestVersion},
		{"curl fails", &fakeproc.Action{Stderr: "curl: (6) Could not resolve host\n", Exit: 6}, latestVersion},
		{"curl fails after writing", &fakeproc.Action{Stdout: "765\n", Exit: 22}, newerBuildAdvice("765")},
		{"curl killed", &fakeproc.Action{Stdout: "765\n", Signal: 9}, newerBuildAdvice("765")},
		{"curl not installed", nil, latestVersion},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			var fakes *Fakes
			if c.curl == nil {
				fakes = NewFakes(t, "docker")
			} else {
				fakes = NewFakes(t, "docker", "curl")
				fakes.Curl(fakeproc.Case{Default: *c.curl})
			}
			r := RunKx(t, Case{Words: []string{"kx", "update"}, Host: hostlib.Answers{}, Env: fakes.Env()})
			Check(t, r, Want{Stdout: c.want, ExitStatus: 0, Calls: []string{`IsMinCliVersion("6.11.763")`}})

			calls := fakes.CurlCalls(t)
			if c.curl == nil {
				return
			}
			if len(calls) != 1 || !reflect.DeepEqual(calls[0].Args, []string{versionDocumentAddress}) {
				t.Fatalf("curl runs %+v, want one with the address alone", calls)
			}
			if fds := calls[0].Fds; fds[0] != "/dev/null" || fds[2] != "/dev/null" {
				t.Errorf("curl's standard input and error are %s and %s, want both unconnected", fds[0], fds[2])
			}
			if len(fakes.DockerCalls(t)) != 0 {
				t.Error("update ran docker")
			}
		})
	}
}

// With colours on the notices take the prompt colour and the commands the
// command colour; the install line's format is coloured as a whole, its
// line end included.
func TestUpdateColours(t *testing.T) {
	fakes := NewFakes(t, "curl")
	fakes.Curl(fakeproc.Case{Default: fakeproc.Action{Stdout: "800\n"}})
	r := RunKx(t, Case{Words: []string{"kx", "update"}, Host: hostlib.Answers{},
		Env: append(fakes.Env(), "NIMBARA_COLOR=true")})
	cyan := func(s string) string { return "\x1b[1;36m" + s + "\x1b[0m" }
	yellow := func(s string) string { return "\x1b[1;33m" + s + "\x1b[0m" }
	want := cyan("You are using version 0.8.763 of the Ostrel Containers plug-in.") + "\n" +
		cyan("Version 0.8.800 of the plug-in is available for you to install.\n"+
			"Run the \"cf kx update\" command to update your plug-in to the current version.\n"+
			"You can review the documentation to see the changes that are included in the new version.") + "\n" +
		pluginVersionsPage + "\n\n" +
		"\nTo update the Ostrel Containers plug-in, run the following commands:\n\n" +
		yellow("cf uninstall-plugin Ostrel-Containers") + "\n" +
		yellow("cf install-plugin https://downloads.ng.ostrel.example/ostrel-containers-linux_x64\n") + "\n"
	Check(t, r, Want{Stdout: want})

	r = RunKx(t, Case{Words: []string{"kx", "update"}, Host: hostlib.Answers{},
		Env: append(NewFakes(t).Env(), "NIMBARA_COLOR=true")})
	Check(t, r, Want{Stdout: cyan(strings.TrimSuffix(latestVersion, "\n")) + "\n"})
}

// The trace shows the address and the document read both ways.
func TestUpdateTrace(t *testing.T) {
	fakes := NewFakes(t, "curl")
	fakes.Curl(fakeproc.Case{Default: fakeproc.Action{Stdout: "+0700\n"}})
	r := RunKx(t, Case{Words: []string{"kx", "-v", "update"}, Host: hostlib.Answers{}, Env: fakes.Env()})
	Check(t, r, Want{Stdout: "url [" + versionDocumentAddress + "]\n" +
		"Build Num(str) [+0700]\n" +
		"Build Num(int) [700]\n" +
		latestVersion})
}

// Before init and info the check fetches the document of the host's own
// endpoint: "http://api" counts as "https://api", and an endpoint without an
// "api." host keeps its scheme and host.
func TestVersionCheckAddressFromEndpoint(t *testing.T) {
	cases := []struct {
		endpoint string
		want     string
	}{
		{"https://api.eu-gb.ostrel.example", "http://downloads.eu-gb.ostrel.example/kx_version"},
		{"http://api.eu-gb.ostrel.example", "http://downloads.eu-gb.ostrel.example/kx_version"},
		{"https://cloud.example:8443", "https://cloud.example:8443/kx_version"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.endpoint, func(t *testing.T) {
			t.Parallel()
			// The report that follows asks a loopback address where nothing listens.
			home := t.TempDir()
			writeConfigFile(t, home, "tkr_host = 127.42.0.9\nreg_host = 127.42.0.9\n\n")
			fakes := NewFakes(t, "curl")
			host := LoggedIn()
			host.Endpoint = c.endpoint
			RunKx(t, Case{Words: []string{"kx", "info"}, Host: host, Home: home, Env: fakes.Env()})
			calls := fakes.CurlCalls(t)
			if len(calls) != 1 || !reflect.DeepEqual(calls[0].Args, []string{c.want}) {
				t.Errorf("curl runs %+v, want one with %q", calls, c.want)
			}
		})
	}
}
