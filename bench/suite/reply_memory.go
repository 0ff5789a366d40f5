package main

// The peak memory of `group list` when its reply is as long as a collected
// reply may be (64 MiB) and holds what is costly to read: blank lines,
// blanks, one long string, many small numbers. Each body comes chunked, so
// kx learns its length only by reading it. The aim is a peak of at most about
// three times the body.

import (
	"fmt"
	"os"
	"path/filepath"
	"strings"

	"kx/bench/benchlib"
	"kx/testbed/servicelib"
)

const replyBytes = 64 << 20

type replyBody struct {
	title string
	body  func() string
	want  string // kx's output must hold this
}

func replyBodies() []replyBody {
	return []replyBody{
		{"group list, 64 MiB reply of newlines", func() string { return strings.Repeat("\n", replyBytes) }, "Group Id"},
		{"group list, 64 MiB reply of spaces", func() string { return strings.Repeat(" ", replyBytes) }, "Group Id"},
		{"group list, 64 MiB reply of one string", func() string {
			return `"` + strings.Repeat("s", replyBytes-2) + `"`
		}, "Group Id"},
		{"group list, 64 MiB reply of small numbers", func() string {
			const head, tail = `[{"Name":"numbers","Counts":[`, `7]}]`
			return head + strings.Repeat("7,", (replyBytes-len(head)-len(tail))/2) + tail
		}, "numbers"},
	}
}

type memoryResult struct {
	title   string
	samples []benchlib.Sample
}

// measureReplyMemory runs kx's group list runs times against a service of its
// own for each body whose title holds only.
func measureReplyMemory(r benchlib.Runner, kx, port, only string, runs int) ([]memoryResult, error) {
	var results []memoryResult
	for _, b := range replyBodies() {
		if !strings.Contains(b.title, only) {
			continue
		}
		samples, err := replyPeaks(r, kx, port, b, runs)
		if err != nil {
			return nil, fmt.Errorf("%s: %v", b.title, err)
		}
		results = append(results, memoryResult{b.title, samples})
	}
	return results, nil
}

func replyPeaks(r benchlib.Runner, kx, port string, b replyBody, runs int) ([]benchlib.Sample, error) {
	service, err := servicelib.StartAnywhere(servicelib.Case{Routes: []servicelib.Route{{Method: "GET",
		Path: "/v3/containers/groups", Reply: servicelib.Reply{Body: b.body(), Chunked: true}}}})
	if err != nil {
		return nil, err
	}
	defer service.Close()
	home, err := os.MkdirTemp("", "kx-bench-reply-")
	if err != nil {
		return nil, err
	}
	defer os.RemoveAll(home)
	if err := service.WriteUserState(home, service.Host(), "registry.bench.example"); err != nil {
		return nil, err
	}
	r.Report = filepath.Join(home, "rusage.report")
	r.Env = append(append([]string{}, r.Env...), "HOME="+home)
	var samples []benchlib.Sample
	for i := 0; i < runs; i++ {
		sample, output, err := r.Run(kx, port, "kx", "group", "list")
		if err != nil {
			return nil, err
		}
		if !strings.Contains(string(output), b.want) {
			return nil, fmt.Errorf("kx printed no %q:\n%.300s", b.want, output)
		}
		samples = append(samples, sample)
	}
	return samples, nil
}

func printReplyMemory(results []memoryResult) {
	fmt.Printf("\nkx's peak memory for a %d MiB reply (aim: at most about 3x the body)\n", replyBytes>>20)
	for _, m := range results {
		peak := benchlib.PeakRSS(m.samples)
		fmt.Printf("%-44s  runs %d  median %.2f s  peak RSS %.1f MiB  %.2fx the body\n", m.title, len(m.samples),
			benchlib.Median(m.samples).Seconds(), float64(peak)/1024, float64(peak<<10)/float64(replyBytes))
	}
}
