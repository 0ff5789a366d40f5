package e2e

// group create: the body sent for each shape of the options, the order of the
// checks, option errors, and what the 201 reply and the failures print.

import (
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

const groupsPath = "/v3/containers/groups"

const createUsage = "Usage of plugin_command:\n" +
	"  -auto=false: auto-recovery\n" +
	"  -bind=\"\": App\n" +
	"  -d=\"\": Domain\n" +
	"  -desired=\"2\": Desired Instances\n" +
	"  -domain=\"\": Domain\n" +
	"  -e=: Env Variables(shorthand)\n" +
	"  -env=: Env Variables\n" +
	"  -env-file=\"\": Env Variables File\n" +
	"  -hostname=\"\": HostName\n" +
	"  -m=256: Memory(shorthand)\n" +
	"  -max=\"\": Maximum Instances\n" +
	"  -memory=256: Memory\n" +
	"  -min=\"0\": Minimum Instances\n" +
	"  -n=\"\": HostName\n" +
	"  -name=\"\": Group Name\n" +
	"  -p=\"\": publish port(shorthand)\n" +
	"  -publish=\"\": publish port\n" +
	"  -v=: Vol(shorthand)\n" +
	"  -volume=: Vol\n"

// createBody is the body of a group named web with the given middle keys
// replaced; the defaults are those of `--name web ubuntu`.
type createBody struct {
	auto, cmd, env, image, memory, extra1, cpus, instances, extra2, volumes string
}

func (b createBody) String() string {
	def := func(value, fallback string) string {
		if value == "" {
			return fallback
		}
		return value
	}
	return `{"Autorecovery":"` + def(b.auto, "false") + `","Cmd":` + def(b.cmd, "[]") +
		`,"CpuShares":1024,"Env":` + def(b.env, "null") + `,"Image":"` +
		def(b.image, FixtureRegistry+"/ubuntu") + `","Memory":` + def(b.memory, "256") +
		`,"Name":"web",` + b.extra1 + `"NumberCpus":` + def(b.cpus, "4") + `,"NumberInstances":` +
		def(b.instances, `{"Desired":"2","Max":"2","Min":"0"}`) + `,` + b.extra2 + `"Volumes":` +
		def(b.volumes, "null") + `,"WorkingDir":""}`
}

const createdReply = `{"Id":"g-1"}`

func created(minimum, maximum, desired string) string {
	return "OK\nGroup creation was requested.\nCreated group web (id: g-1).\n" +
		"Minimum container instances: " + minimum + "\nMaximum container instances: " + maximum +
		"\nDesired container instances: " + desired + "\n"
}

func createCase(name string, options []string, body createBody, stdout string) commandCase {
	return commandCase{
		name:   name,
		words:  append([]string{"group", "create"}, options...),
		method: "POST",
		path:   groupsPath,
		body:   body.String(),
		reply:  servicelib.Reply{Status: 201, Body: createdReply},
		stdout: stdout,
	}
}

func TestGroupCreateBodies(t *testing.T) {
	defaultCounts := created("0", "2", "2")
	runCommandCases(t, []commandCase{
		createCase("defaults", []string{"--name", "web", "ubuntu"}, createBody{}, defaultCounts),
		// Instance counts.
		createCase("desired above max takes max", []string{"--name", "web", "--desired", "5", "--max", "3", "ubuntu"},
			createBody{instances: `{"Desired":"3","Max":"3","Min":"0"}`}, created("0", "3", "3")),
		createCase("desired that is no number stays", []string{"--name", "web", "--desired", "abc", "--max", "3", "ubuntu"},
			createBody{instances: `{"Desired":"abc","Max":"3","Min":"0"}`}, created("0", "3", "abc")),
		createCase("max that is no number caps desired", []string{"--name", "web", "--max", "abc", "ubuntu"},
			createBody{instances: `{"Desired":"abc","Max":"abc","Min":"0"}`}, created("0", "abc", "abc")),
		createCase("empty min is left out", []string{"--name", "web", "--min=", "--desired", "1", "ubuntu"},
			createBody{instances: `{"Desired":"1","Max":"1"}`}, created("", "1", "1")),
		// Memory forms.
		createCase("memory in hex", []string{"--name", "web", "-m", "0x100", "ubuntu"},
			createBody{memory: "256", cpus: "4"}, defaultCounts),
		createCase("memory in octal", []string{"--name", "web", "--memory=0400", "ubuntu"},
			createBody{memory: "256", cpus: "4"}, defaultCounts),
		createCase("smallest memory", []string{"--name", "web", "-memory", "64", "ubuntu"},
			createBody{memory: "64", cpus: "1"}, defaultCounts),
		createCase("largest memory, last use wins", []string{"--name", "web", "-m", "64", "--memory", "16384", "ubuntu"},
			createBody{memory: "16384", cpus: "256"}, defaultCounts),
		// Volumes and environment, repeated in order across both names.
		createCase("volumes", []string{"--name", "web", "-v", "data:/data", "--volume", "a::", "ubuntu"},
			createBody{volumes: `["data:/data","a::"]`}, defaultCounts),
		createCase("environment", []string{"--name", "web", "-e", "A=1", "--env", "B=<2>", "-e", "C=3", "ubuntu"},
			createBody{env: `["A=1","B=\u003c2\u003e","C=3"]`}, defaultCounts),
		// Image completion with the configured registry.
		createCase("namespaced image", []string{"--name", "web", "ns/app"},
			createBody{image: FixtureRegistry + "/ns/app"}, defaultCounts),
		createCase("image with the registry", []string{"--name", "web", FixtureRegistry + "/ns/app"},
			createBody{image: FixtureRegistry + "/ns/app"}, defaultCounts),
		createCase("plain image", []string{"--name", "web", "busybox"},
			createBody{image: "busybox"}, defaultCounts),
		createCase("public name with a tag", []string{"--name", "web", "ubuntu:14.04"},
			createBody{image: "ubuntu:14.04"}, defaultCounts),
		// Words after the image are the command, options included.
		createCase("options after the image", []string{"--name", "web", "ubuntu", "--memory", "512"},
			createBody{cmd: `["--memory","512"]`}, defaultCounts),
		// Route, port, binding and recovery.
		createCase("route with the last host name", []string{"--name", "web", "-n", "h1", "--hostname", "h2", "-d", "example.org", "ubuntu"},
			createBody{extra2: `"Route":{"domain":"example.org","host":"h2"},`}, defaultCounts),
		createCase("host name without a domain sends no route", []string{"--name", "web", "-n", "h1", "ubuntu"},
			createBody{}, defaultCounts),
		createCase("port", []string{"--name", "web", "-p", "8080", "ubuntu"},
			createBody{extra2: `"Port":8080,`}, defaultCounts),
		createCase("port that is no number", []string{"--name", "web", "--publish", "8080/tcp", "ubuntu"},
			createBody{extra2: `"Port":0,`}, defaultCounts),
		createCase("bind and auto", []string{"--name", "web", "--bind", "app", "--auto", "ubuntu"},
			createBody{auto: "true", extra1: `"NimbaraApp":"app",`}, defaultCounts),
		createCase("env-file is only echoed", []string{"--name", "web", "--env-file", "f", "ubuntu"},
			createBody{}, "f\n"+defaultCounts),
		{
			name:   "API_KEY reaches no request",
			words:  []string{"group", "create", "--name", "web", "--bind", "app", "ubuntu"},
			env:    []string{"API_KEY=key-1"},
			method: "POST",
			path:   groupsPath,
			body:   createBody{extra1: `"NimbaraApp":"app",`}.String(),
			reply:  servicelib.Reply{Status: 201, Body: createdReply},
			stdout: defaultCounts,
			setup: func(t *testing.T, f *ServiceFixture) {
				t.Cleanup(func() {
					for _, r := range f.Requests() {
						for _, name := range []string{"X-Api-Key", "X-Cf-Token"} {
							if _, ok := r.Header[name]; ok {
								t.Errorf("%s was sent", name)
							}
						}
					}
				})
			},
		},
	})
}

func TestGroupCreateChecks(t *testing.T) {
	const memoryMessage = "FAILED\nThe configuration request was not valid. Allowed memory configurations in MB are:\n" +
		"[64 128 256 512 1024 2048 4096 8192 16384]\nTry again.\n"
	const nameMessage = "FAILED\nSpecify a name for your group by using the '--name' option and try again.\n"
	const volumeMessage = "FAILED\nInvalid '--volume' or '-v' option syntax. Try again.\n"
	const imageMessage = "FAILED\nSpecify an image for your group and try again.\n"
	create := func(words ...string) []string { return append([]string{"group", "create"}, words...) }
	runCommandCases(t, []commandCase{
		{name: "neither name nor image", words: create("--memory", "100"), stdout: nameMessage, exit: 1},
		{name: "name before volumes", words: create("-v", "data", "ubuntu"), stdout: nameMessage, exit: 1},
		{name: "volume without a colon", words: create("--name", "web", "-v", "data", "-m", "100"),
			stdout: volumeMessage, exit: 1},
		{name: "volume with nothing before the colon", words: create("--name", "web", "-v", ":/data", "ubuntu"),
			stdout: volumeMessage, exit: 1},
		{name: "first bad volume in order", words: create("--name", "web", "-v", "a:b", "-v", "data:", "ubuntu"),
			stdout: volumeMessage, exit: 1},
		{name: "memory before image", words: create("--name", "web", "-m", "100"), stdout: memoryMessage, exit: 1},
		{name: "no image", words: create("--name", "web"), stdout: imageMessage, exit: 1},
		{name: "env-file is echoed before the checks", words: create("--env-file", "f%d", "ubuntu"),
			stdout: "f%d\n" + nameMessage, exit: 1},
		{name: "help", words: create("-h"), stderr: createUsage, exit: 2},
		{name: "help with two dashes after options", words: create("--name", "web", "--help"), stderr: createUsage, exit: 2},
		{name: "undefined option", words: create("--name", "web", "-x", "ubuntu"),
			stderr: "flag provided but not defined: -x\n" + createUsage, exit: 2},
		{name: "memory that is no number", words: create("-m", "abc", "ubuntu"),
			stderr: "invalid value \"abc\" for flag -m: parse error\n" + createUsage, exit: 2},
		{name: "memory in binary is no number", words: create("--name", "web", "-m", "0b1000000", "ubuntu"),
			stderr: "invalid value \"0b1000000\" for flag -m: parse error\n" + createUsage, exit: 2},
		{name: "memory with digit separators is no number", words: create("--name", "web", "--memory=1_024", "ubuntu"),
			stderr: "invalid value \"1_024\" for flag -memory: parse error\n" + createUsage, exit: 2},
		{name: "auto takes no value word", words: create("--name", "web", "--auto=maybe", "ubuntu"),
			stderr: "invalid boolean value \"maybe\" for -auto: parse error\n" + createUsage, exit: 2},
		{name: "missing key pair", words: create("--name", "web", "ubuntu"), setup: removeCertFile("key.pem"),
			stdout: "FAILED\nError on loading client key pair.\n", exit: 1},
	})
}

func TestGroupCreateReplies(t *testing.T) {
	words := []string{"group", "create", "--name", "web", "ubuntu"}
	body := createBody{}.String()
	replyCase := func(name string, reply servicelib.Reply, stdout string, exit int) commandCase {
		return commandCase{name: name, words: words, method: "POST", path: groupsPath, body: body, reply: reply, stdout: stdout, exit: exit}
	}
	const accepted = "OK\nGroup creation was requested.\n"
	const summary = "Minimum container instances: 0\nMaximum container instances: 2\nDesired container instances: 2\n"
	runCommandCases(t, []commandCase{
		replyCase("warnings", servicelib.Reply{Status: 201, Body: `{"id":"g-7","Warnings":["low %d quota","b"]}`},
			accepted+"[low %d quota b]\nCreated group web (id: g-7).\n"+summary, 0),
		replyCase("warnings that are not texts", servicelib.Reply{Status: 201, Body: `{"Id":"g-1","Warnings":[1,{"a":true},null]}`},
			accepted+"[1 {\"a\":true} null]\nCreated group web (id: g-1).\n"+summary, 0),
		replyCase("empty warnings", servicelib.Reply{Status: 201, Body: `{"Id":"g-1","Warnings":[]}`}, created("0", "2", "2"), 0),
		replyCase("null warnings and other keys", servicelib.Reply{Status: 201, Body: `{"Id":"g-1","Warnings":null,"More":5}`},
			created("0", "2", "2"), 0),
		replyCase("null reply", servicelib.Reply{Status: 201, Body: `null`},
			accepted+"Created group web (id: ).\n"+summary, 0),
		replyCase("empty reply", servicelib.Reply{Status: 201, Body: ""},
			accepted+"FAILED\nunexpected end of JSON input\n", 1),
		replyCase("reply that is no JSON", servicelib.Reply{Status: 201, Body: "created"},
			accepted+"FAILED\ninvalid character 'c' looking for beginning of value\n", 1),
		replyCase("reply that is a list", servicelib.Reply{Status: 201, Body: "[]"},
			accepted+"FAILED\njson: cannot unmarshal array into Go value of type main.CreateInfo\n", 1),
		replyCase("id that is no text", servicelib.Reply{Status: 201, Body: `{"Id":5}`},
			accepted+"FAILED\njson: cannot unmarshal number into Go struct field CreateInfo.Id of type string\n", 1),
		replyCase("200 is a failure", servicelib.Reply{Status: 200, Body: `{"Id":"g-1"}`},
			"FAILED\n\n{\"Id\":\"g-1\"}\n\n", 1),
		replyCase("401", servicelib.Reply{Status: 401, Body: "expired"}, "FAILED\n"+loginStateMessage+"\n", 1),
		replyCase("connection closed before the reply", servicelib.Reply{Fault: servicelib.FaultClose},
			"FAILED\nPost \"{base}/containers/groups\": EOF\n", 1),
		replyCase("409 with verbs in the body", servicelib.Reply{Status: 409, Body: "name %s taken"},
			"FAILED\n\nname %s taken\n\n", 1),
	})
}

func TestGroupCreateTrace(t *testing.T) {
	runCommandCases(t, []commandCase{{
		name:   "debug lines",
		words:  []string{"-v", "group", "create", "--name", "web", "-n", "h", "ubuntu"},
		method: "POST",
		path:   groupsPath,
		body:   createBody{}.String(),
		reply:  servicelib.Reply{Status: 201, Body: createdReply},
		stdout: strings.Join([]string{
			"tkrHost in not login cmd [{host}]",
			"Requesting route map: [True]",
			"HostName: [h]",
			"Domain: []",
			"Cert:  [Load cert successfully]",
			"Url [{base}/containers/groups]",
			"Request Header [map[Accept:[application/json] Content-Type:[application/json]]]",
			"Response Status [201 Created]",
		}, "\n") + "\n" + created("0", "2", "2"),
	}})
}
