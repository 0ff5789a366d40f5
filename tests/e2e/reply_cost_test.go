package e2e

// Replies as long as a collected reply may be (64 MiB) that hold what is
// costly to read. kx reads each in memory of at most about three times the
// body: the body itself, and no copy of it that grows with what it holds.

import (
	"bytes"
	"strings"
	"testing"

	"kx/testbed/servicelib"
)

func TestLongRepliesCostAFewTimesTheirSize(t *testing.T) {
	t.Parallel()
	const size = 64 << 20
	bound := int64(200 << 10) // KiB
	if sanitized(t) {
		// Shadow memory and the sanitizer's own: ThreadSanitizer's shadow
		// alone takes about as much again as the pages it watches (measured
		// near 440 MiB here, ASan near 215 MiB; a copy of the body that grows
		// with what it holds costs more than 1 GiB in any build).
		bound = 600 << 10
	}
	cases := []struct {
		name string
		body string
	}{
		{"newlines", strings.Repeat("\n", size)},
		{"spaces", strings.Repeat(" ", size)},
		{"one string", `"` + strings.Repeat("s", size-2) + `"`},
		{"small numbers", "[[" + strings.Repeat("7,", size/2-3) + "7]]"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			f := NewServiceFixture(t, servicelib.Route{Method: "GET", Path: "/v3/containers/groups",
				Reply: servicelib.Reply{Body: c.body, Chunked: true}})
			binary, report := peakMemory(t)
			var stdout bytes.Buffer
			outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "group", "list"}, Host: LoggedIn(),
				Home: f.Home, Env: []string{withSmallQuarantine()}}, binary, &stdout)
			if outcome.ExitStatus != 0 || !strings.HasPrefix(stdout.String(), "Group Id") || stderr != "" {
				t.Errorf("exit status %d, stdout %q, stderr %q; want status 0 and the table's head",
					outcome.ExitStatus, tail(stdout.String()), stderr)
			}
			peak := readPeakKiB(t, report)
			t.Logf("peak memory %d KiB", peak)
			if peak > bound {
				t.Errorf("peak memory %d KiB, want at most %d KiB", peak, bound)
			}
		})
	}
}
