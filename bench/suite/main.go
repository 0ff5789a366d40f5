// Command suite measures kx against its yardsticks in one run and prints one
// table: start-up to the metadata answer and the seven host questions against
// a minimal Go plugin (bench/gorpc), `group list` against a minimal Go program
// making the same client-certificate GET (bench/goget), by address and by a
// name that a stand-in DNS server answers after a delay, once as it is and
// once dropping repeated queries from one source port as some NATs do (see
// byname.go: these rows need root and a private mount namespace), `info`
// against 2·D when the service delays each of its five queries by D, and the
// peak memory of `group list` for 64 MiB replies (see reply_memory.go). Every figure is
// a median of repeated runs; kx and its yardstick alternate, so drift hits
// both alike; peak memory is the largest of the runs. It measures, it does not
// judge: the aims are printed beside the figures.
//
// kx runs as the host starts it (the port, then the words), against a host
// served from this process, so a run's time is kx's process alone.
//
//	suite -rusage build/bench/rusage -kx build/release/kx -gorpc build/bench/gorpc \
//	      -goget build/bench/goget -tools build/bench/suite-tools [-runs 100] [-info-delay 200ms]
//	      [-dns-delay 20ms] [-reply-runs 3] [-only "group list"]
package main

import (
	"bytes"
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"time"

	"kx/bench/benchlib"
	"kx/testbed/dnsstub"
	"kx/testbed/hostlib"
	"kx/testbed/servicelib"
)

type run func() (benchlib.Sample, []byte, error)

// row is one line of the table: kx against a program, or against a fixed time.
type row struct {
	title     string
	kx        run
	want      string // kx's output must hold this, checked before timing
	yardstick string
	other     run // the yardstick's run, or nil to compare with fixed
	fixed     time.Duration
	aim       string
	runs      int
	prepare   func() (undo func(), err error) // the row's world, made before its runs, or nil
}

type result struct {
	row
	kx, other []benchlib.Sample
}

func main() {
	rusage := flag.String("rusage", "", "the bench/rusage binary")
	kx := flag.String("kx", "build/release/kx", "the kx binary")
	gorpc := flag.String("gorpc", "", "the bench/gorpc binary")
	goget := flag.String("goget", "", "the bench/goget binary")
	tools := flag.String("tools", "", "kx's PATH: a directory holding a curl that prints nothing")
	runs := flag.Int("runs", 100, "measured runs of each quick row")
	warmup := flag.Int("warmup", 10, "unmeasured runs of each first")
	infoDelay := flag.Duration("info-delay", 200*time.Millisecond, "the delay D of each info query")
	infoRuns := flag.Int("info-runs", 10, "measured runs of info")
	dnsDelay := flag.Duration("dns-delay", 20*time.Millisecond, "the delay of each DNS answer in the by-name row")
	replyRuns := flag.Int("reply-runs", 3, "measured runs of each 64 MiB reply")
	only := flag.String("only", "", "measure only the rows whose title holds this text")
	flag.Parse()
	if err := bench(*rusage, *kx, *gorpc, *goget, *tools, *only, *runs, *warmup, *infoDelay, *infoRuns, *dnsDelay,
		*replyRuns); err != nil {
		fmt.Fprintln(os.Stderr, "suite:", err)
		os.Exit(1)
	}
}

func bench(rusage, kx, gorpc, goget, tools, only string, runs, warmup int, delay time.Duration, infoRuns int,
	dnsDelay time.Duration, replyRuns int) error {
	service, err := servicelib.StartAnywhere(servicelib.Case{DNSName: benchName, Routes: routes(delay)})
	if err != nil {
		return err
	}
	defer service.Close()
	home, err := os.MkdirTemp("", "kx-bench-")
	if err != nil {
		return err
	}
	defer os.RemoveAll(home)
	if err := service.WriteUserState(home, service.Host(), "registry.bench.example"); err != nil {
		return err
	}
	host, err := hostlib.Listen(hostlib.Answers{
		LoggedIn: true, Endpoint: "https://api.bench.example", Token: "bearer a.b.c",
		SpaceGuid: "s-1", SpaceName: "dev", OrgGuid: "o-1", OrgName: "acme", User: "ann", APIVersion: "3.99.0",
	})
	if err != nil {
		return err
	}
	defer host.Close()

	r := benchlib.Runner{
		Rusage: rusage,
		Report: filepath.Join(home, "rusage.report"),
		// The version check of info runs curl: the stand-in keeps it off the network.
		Env: []string{"HOME=" + home, "PATH=" + tools, "NIMBARA_COLOR=false"},
	}
	port := strconv.Itoa(host.Port())
	plugin := func(binary string, words ...string) run {
		return func() (benchlib.Sample, []byte, error) { return r.Run(binary, append([]string{port}, words...)...) }
	}
	certs := filepath.Join(home, ".vor", "certs", service.Host())
	// A row reaching the service by name through a stand-in DNS server.
	byName := func(title string, dns dnsstub.Config) row {
		var named byNameWorld
		return row{title: title,
			prepare: func() (func(), error) { return named.open(service, r, dns) },
			kx: func() (benchlib.Sample, []byte, error) {
				return named.runner.Run(kx, port, "kx", "group", "list")
			}, want: "group-19",
			yardstick: "Go GET by name", other: func() (benchlib.Sample, []byte, error) {
				return named.runner.Run(goget, "-certs", named.certs, named.url)
			}, aim: "<= 0.75", runs: runs}
	}
	rows := []row{
		{title: "start-up to the metadata answer", kx: plugin(kx, "SendMetadata"),
			yardstick: "Go plugin", other: plugin(gorpc, "SendMetadata"), aim: "<= 0.80", runs: runs},
		// A first word other than "kx" makes kx ask the seven questions and stop.
		{title: "the seven host questions", kx: plugin(kx, "bench"),
			yardstick: "Go plugin", other: plugin(gorpc, "bench"), aim: "<= 0.80", runs: runs},
		{title: "group list", kx: plugin(kx, "kx", "group", "list"), want: "group-19",
			yardstick: "Go GET", other: func() (benchlib.Sample, []byte, error) {
				return r.Run(goget, "-certs", certs, service.BaseURL()+"/v3/containers/groups")
			}, aim: "<= 1.15, < 10 MiB", runs: runs},
		byName(fmt.Sprintf("group list by name, DNS answers delayed %v", dnsDelay), dnsstub.Config{Delay: dnsDelay}),
		// Some NATs and connection trackers drop the second of two queries
		// from one source port: each question must have its own.
		byName(fmt.Sprintf("group list by name, DNS answers delayed %v, repeats from one port dropped", dnsDelay),
			dnsstub.Config{Delay: dnsDelay, DropRepeatsWithin: 50 * time.Millisecond}),
		{title: fmt.Sprintf("info, queries delayed %v", delay), kx: plugin(kx, "kx", "info"), want: "SYSTEM MESSAGE",
			yardstick: "2·D", fixed: 2 * delay, aim: "<= 1.10", runs: infoRuns},
	}

	var results []result
	for _, row := range rows {
		if !strings.Contains(row.title, only) {
			continue
		}
		result, err := measure(row, warmup)
		if err != nil {
			return fmt.Errorf("%s: %v", row.title, err)
		}
		results = append(results, result)
	}
	memory, err := measureReplyMemory(r, kx, port, only, replyRuns)
	if err != nil {
		return err
	}
	if len(results) == 0 && len(memory) == 0 {
		return fmt.Errorf("no row's title holds %q", only)
	}
	if len(results) > 0 {
		printTable(results, warmup)
	}
	if len(memory) > 0 {
		printReplyMemory(memory)
	}
	return nil
}

// measure checks that both sides work, then alternates them.
func measure(row row, warmup int) (result, error) {
	res := result{row: row}
	if row.prepare != nil {
		undo, err := row.prepare()
		if err != nil {
			return res, err
		}
		defer undo()
	}
	_, output, err := row.kx()
	if err != nil {
		return res, err
	}
	if !bytes.Contains(output, []byte(row.want)) {
		return res, fmt.Errorf("kx printed no %q:\n%s", row.want, output)
	}
	if warmup > row.runs {
		warmup = row.runs
	}
	for i := 0; i < warmup+row.runs; i++ {
		k, _, err := row.kx()
		if err != nil {
			return res, err
		}
		var o benchlib.Sample
		if row.other != nil {
			if o, _, err = row.other(); err != nil {
				return res, err
			}
		}
		if i >= warmup {
			res.kx = append(res.kx, k)
			res.other = append(res.other, o)
		}
	}
	return res, nil
}

func printTable(results []result, warmup int) {
	ms := func(d time.Duration) string { return fmt.Sprintf("%.2f ms", float64(d.Microseconds())/1000) }
	mib := func(kib int64) string { return fmt.Sprintf("%.1f MiB", float64(kib)/1024) }
	lines := [][]string{{"", "runs", "kx median", "yardstick", "its median", "kx/yardstick", "aim", "kx peak RSS", "its peak RSS"}}
	for _, r := range results {
		kxMedian := benchlib.Median(r.kx)
		other, otherPeak := r.fixed, "-"
		if r.row.other != nil {
			other, otherPeak = benchlib.Median(r.other), mib(benchlib.PeakRSS(r.other))
		}
		lines = append(lines, []string{r.title, strconv.Itoa(len(r.kx)), ms(kxMedian), r.yardstick, ms(other),
			fmt.Sprintf("%.2f", float64(kxMedian)/float64(other)), r.aim, mib(benchlib.PeakRSS(r.kx)), otherPeak})
	}
	widths := make([]int, len(lines[0]))
	for _, line := range lines {
		for i, cell := range line {
			if n := len([]rune(cell)); n > widths[i] {
				widths[i] = n
			}
		}
	}
	fmt.Printf("kx against its yardsticks: medians, kx and yardstick alternating after up to %d warm-up runs;\n"+
		"peak RSS is the largest of the runs\n", warmup)
	for _, line := range lines {
		var text strings.Builder
		for i, cell := range line {
			text.WriteString(cell + strings.Repeat(" ", widths[i]-len([]rune(cell))+2))
		}
		fmt.Println(strings.TrimRight(text.String(), " "))
	}
}

// routes: a realistic group list, and the five queries of info, each delayed.
func routes(delay time.Duration) []servicelib.Route {
	list := servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
		Reply: servicelib.Reply{Headers: [][2]string{{"Content-Type", "application/json"}}, Body: benchlib.GroupListReply()}}
	all := "all=true"
	delayed := func(path string, query *string, body string) servicelib.Route {
		return servicelib.Route{Method: "GET", Path: path, Query: query,
			Reply: servicelib.Reply{Body: body, DelayMS: int(delay / time.Millisecond)}}
	}
	return []servicelib.Route{
		list,
		delayed("/v3/containers/version", nil, `{"Version":"3.1.0","BuildId":"b-1","BuildTime":"2016-05-01"}`),
		delayed("/v3/registry/namespaces", nil, `{"namespace":"bench"}`),
		delayed("/v3/containers/usage", nil, `{"Limits":{"containers":8},"Usage":{"containers":1}}`),
		delayed("/v3/containers/floating-ips", &all, `[{"IpAddress":"198.51.100.1","Bindings":{"ContainerId":"c"}}]`),
		delayed("/v3/containers/messages", nil, `[{"message":"bench","created_date":"2016-05-01"}]`),
	}
}
