// Command groupbench measures `kx group list` as a whole process under the
// stand-in host against the stand-in service and, in the same run, bench/goget
// making the same client-certificate GET: the floor for one TLS request from
// a fresh process. Runs alternate between the two so drift hits both alike.
// It prints the medians, their ratio and the peak RSS of each; it measures,
// it does not judge. Each process is started and timed by bench/rusage, which
// also reads its ru_maxrss (see there why not from here).
//
//	groupbench -rusage build/bench/rusage -kx build/release/kx -goget build/bench/goget [-runs 200]
package main

import (
	"bytes"
	"flag"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"time"

	"kx/testbed/hostlib"
	"kx/testbed/servicelib"
)

// A reply of realistic size: twenty groups.
func groupList() string {
	var groups []string
	for i := 0; i < 20; i++ {
		groups = append(groups, fmt.Sprintf(`{"Id":"%08x-4b1e-4c2d-9a7f-2f1e0c3b%04d","Name":"group-%d",`+
			`"Status":"CREATE_COMPLETE","Creation_time":"2016-05-01T10:%02d:00Z",`+
			`"Updated_time":"2016-05-02T08:%02d:00Z","Port":%d}`, i*7919, i, i, i, i, 8000+i))
	}
	return "[" + strings.Join(groups, ",") + "]"
}

type sample struct {
	elapsed time.Duration
	maxRSS  int64 // KiB
}

// runner starts programs through bench/rusage and reads back its report.
type runner struct {
	rusage string
	report string
	env    []string
}

func (r runner) run(program string, args ...string) (sample, []byte, error) {
	var stdout, stderr bytes.Buffer
	cmd := exec.Command(r.rusage, append([]string{r.report, program}, args...)...)
	cmd.Env = r.env
	cmd.Stdout, cmd.Stderr = &stdout, &stderr
	if err := cmd.Run(); err != nil {
		return sample{}, nil, fmt.Errorf("%s: %v\n%s", r.rusage, err, stderr.Bytes())
	}
	report, err := os.ReadFile(r.report)
	if err != nil {
		return sample{}, nil, err
	}
	var nanoseconds, maxRSS int64
	var status int
	if _, err := fmt.Sscan(string(report), &nanoseconds, &maxRSS, &status); err != nil {
		return sample{}, nil, fmt.Errorf("report %q: %v", report, err)
	}
	if status != 0 {
		return sample{}, nil, fmt.Errorf("%s %q: exit status %d\n%s%s", program, args, status, stdout.Bytes(), stderr.Bytes())
	}
	return sample{time.Duration(nanoseconds), maxRSS}, stdout.Bytes(), nil
}

func median(samples []sample) time.Duration {
	times := make([]time.Duration, len(samples))
	for i, s := range samples {
		times[i] = s.elapsed
	}
	sort.Slice(times, func(i, j int) bool { return times[i] < times[j] })
	return times[len(times)/2]
}

func peakRSS(samples []sample) int64 {
	var peak int64
	for _, s := range samples {
		if s.maxRSS > peak {
			peak = s.maxRSS
		}
	}
	return peak
}

func main() {
	rusage := flag.String("rusage", "", "the bench/rusage binary")
	kx := flag.String("kx", "build/release/kx", "the kx binary")
	goget := flag.String("goget", "", "the bench/goget binary")
	runs := flag.Int("runs", 200, "measured runs of each")
	warmup := flag.Int("warmup", 20, "unmeasured runs of each first")
	flag.Parse()
	if err := bench(*rusage, *kx, *goget, *runs, *warmup); err != nil {
		fmt.Fprintln(os.Stderr, "groupbench:", err)
		os.Exit(1)
	}
}

func bench(rusage, kx, goget string, runs, warmup int) error {
	service, err := servicelib.StartAnywhere(servicelib.Case{Routes: []servicelib.Route{{
		Method: "GET", Path: "/v3/containers/groups",
		Reply: servicelib.Reply{Headers: [][2]string{{"Content-Type", "application/json"}}, Body: groupList()},
	}}})
	if err != nil {
		return err
	}
	defer service.Close()
	home, err := os.MkdirTemp("", "groupbench-")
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

	r := runner{
		rusage: rusage,
		report: filepath.Join(home, "rusage.report"),
		env:    []string{"HOME=" + home, "PATH=" + os.Getenv("PATH"), "NIMBARA_COLOR=false"},
	}
	runKx := func() (sample, []byte, error) {
		return r.run(kx, strconv.Itoa(host.Port()), "kx", "group", "list")
	}
	certs := filepath.Join(home, ".vor", "certs", service.Host())
	url := service.BaseURL() + "/v3/containers/groups"
	runGo := func() (sample, []byte, error) { return r.run(goget, "-certs", certs, url) }

	// Both must work before either is timed.
	_, table, err := runKx()
	if err != nil {
		return err
	}
	if !bytes.Contains(table, []byte("group-19")) {
		return fmt.Errorf("kx printed no table:\n%s", table)
	}
	if _, _, err := runGo(); err != nil {
		return err
	}

	var kxSamples, goSamples []sample
	for i := 0; i < warmup+runs; i++ {
		k, _, err := runKx()
		if err != nil {
			return err
		}
		g, _, err := runGo()
		if err != nil {
			return err
		}
		if i >= warmup {
			kxSamples = append(kxSamples, k)
			goSamples = append(goSamples, g)
		}
	}

	kxMedian, goMedian := median(kxSamples), median(goSamples)
	ms := func(d time.Duration) float64 { return float64(d.Microseconds()) / 1000 }
	mib := func(kib int64) float64 { return float64(kib) / 1024 }
	fmt.Printf("runs %d each (after %d warm-up runs)\n", runs, warmup)
	fmt.Printf("kx group list (under the host)  median %7.2f ms   peak RSS %6.2f MiB\n", ms(kxMedian), mib(peakRSS(kxSamples)))
	fmt.Printf("Go client-certificate GET       median %7.2f ms   peak RSS %6.2f MiB\n", ms(goMedian), mib(peakRSS(goSamples)))
	fmt.Printf("ratio kx/Go %.2f   (aim: at most 1.15, and kx under 10 MB)\n", float64(kxMedian)/float64(goMedian))
	return nil
}
