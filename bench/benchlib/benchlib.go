// Package benchlib times whole processes and reads their peak memory, for the
// benchmarks in bench/. Each process is started by the bench/rusage helper,
// which forks for real and reports the wall time and ru_maxrss of its child:
// Go starts children with vfork, and Linux then counts the parent's own size
// in the child's ru_maxrss, so the figure cannot come from a Go program.
package benchlib

import (
	"bytes"
	"fmt"
	"os"
	"os/exec"
	"sort"
	"strings"
	"time"
)

// Sample is one timed run.
type Sample struct {
	Elapsed   time.Duration
	MaxRSSKiB int64
}

// Runner starts programs through the rusage helper and reads back its report.
type Runner struct {
	Rusage string   // the bench/rusage binary
	Report string   // a file the helper may overwrite
	Env    []string // the programs' whole environment
}

// Run runs program to completion and returns its sample and standard output;
// an exit status other than 0 is an error.
func (r Runner) Run(program string, args ...string) (Sample, []byte, error) {
	var stdout, stderr bytes.Buffer
	cmd := exec.Command(r.Rusage, append([]string{r.Report, program}, args...)...)
	cmd.Env = r.Env
	cmd.Stdout, cmd.Stderr = &stdout, &stderr
	if err := cmd.Run(); err != nil {
		return Sample{}, nil, fmt.Errorf("%s: %v\n%s", r.Rusage, err, stderr.Bytes())
	}
	report, err := os.ReadFile(r.Report)
	if err != nil {
		return Sample{}, nil, err
	}
	var nanoseconds, maxRSS int64
	var status int
	if _, err := fmt.Sscan(string(report), &nanoseconds, &maxRSS, &status); err != nil {
		return Sample{}, nil, fmt.Errorf("report %q: %v", report, err)
	}
	if status != 0 {
		return Sample{}, nil, fmt.Errorf("%s %q: exit status %d\n%s%s", program, args, status, stdout.Bytes(), stderr.Bytes())
	}
	return Sample{time.Duration(nanoseconds), maxRSS}, stdout.Bytes(), nil
}

// Median is the median elapsed time of the samples.
func Median(samples []Sample) time.Duration {
	times := make([]time.Duration, len(samples))
	for i, s := range samples {
		times[i] = s.Elapsed
	}
	sort.Slice(times, func(i, j int) bool { return times[i] < times[j] })
	return times[len(times)/2]
}

// PeakRSS is the largest peak memory of the samples, in KiB.
func PeakRSS(samples []Sample) int64 {
	var peak int64
	for _, s := range samples {
		if s.MaxRSSKiB > peak {
			peak = s.MaxRSSKiB
		}
	}
	return peak
}

// GroupListReply is a group list reply of realistic size: twenty groups, the
// last named "group-19".
func GroupListReply() string {
	var groups []string
	for i := 0; i < 20; i++ {
		groups = append(groups, fmt.Sprintf(`{"Id":"%08x-4b1e-4c2d-9a7f-2f1e0c3b%04d","Name":"group-%d",`+
			`"Status":"CREATE_COMPLETE","Creation_time":"2016-05-01T10:%02d:00Z",`+
			`"Updated_time":"2016-05-02T08:%02d:00Z","Port":%d}`, i*7919, i, i, i, i, 8000+i))
	}
	return "[" + strings.Join(groups, ",") + "]"
}
