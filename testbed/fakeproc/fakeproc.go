// Package fakeproc is the shared body of the stand-in executables that the
// black-box tests put on PATH in place of the real `docker` and `curl`.
//
// A stand-in named NAME reads two environment variables:
//
//	KX_FAKE_<NAME>_CASE  path of a JSON Case file; unset or missing: exit 0 silently
//	KX_FAKE_<NAME>_LOG   path of a log file; each run appends one JSON Record line
//
// Each run records its argument vector, its standard input and what its three
// standard descriptors point at, then performs the Action its Case picks for
// it: prints Stdout then Stderr, and exits with Exit or kills itself with Signal.
package fakeproc

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"os"
	"strings"
	"syscall"
	"time"
)

// Action is what one run does.
type Action struct {
	Stdout string `json:"stdout,omitempty"`
	// Repeat writes Stdout this many times (0 means once): a huge output
	// without a huge case file.
	Repeat int    `json:"repeat,omitempty"`
	Stderr string `json:"stderr,omitempty"`
	Exit   int    `json:"exit,omitempty"`
	// Signal, when not zero, ends the run by sending this signal to itself
	// after the output was written.
	Signal int `json:"signal,omitempty"`
}

// Case picks an Action per run: Match by the run's key (for docker the
// sub-command word, "" when there is none; for curl the address), else Default.
type Case struct {
	Match   map[string]Action `json:"match,omitempty"`
	Default Action            `json:"default"`
}

// Record is one logged run.
type Record struct {
	Args  []string `json:"args"`
	Stdin string   `json:"stdin"`
	// Fds holds what descriptors 0, 1 and 2 point at ("/dev/null",
	// "pipe:[1234]", ...), so a test can tell whether two streams share a
	// target or one is not connected.
	Fds [3]string `json:"fds"`
	// Files holds what the files the stand-in was pointed at held when it ran
	// (docker's TLS files), by path; "" for one that could not be read.
	Files map[string]string `json:"files,omitempty"`
}

// stdinWait bounds how long a run waits for its standard input to end.
const stdinWait = 5 * time.Second

// Main runs the stand-in NAME; key picks the Case entry from the arguments.
func Main(name string, key func(args []string) string) {
	MainKeepingFiles(name, key, nil)
}

// MainKeepingFiles is Main that also records the files that files names in
// the arguments.
func MainKeepingFiles(name string, key func(args []string) string, files func(args []string) []string) {
	prefix := "KX_FAKE_" + strings.ToUpper(name) + "_"
	args := os.Args[1:]
	rec := Record{Args: args, Stdin: readStdin(), Fds: descriptors()}
	if files != nil {
		rec.Files = map[string]string{}
		for _, path := range files(args) {
			data, _ := os.ReadFile(path)
			rec.Files[path] = string(data)
		}
	}
	if rec.Args == nil {
		rec.Args = []string{}
	}
	if path := os.Getenv(prefix + "LOG"); path != "" {
		if err := appendRecord(path, rec); err != nil {
			fmt.Fprintf(os.Stderr, "fake %s: %v\n", name, err)
			os.Exit(97)
		}
	}
	act, err := pickAction(os.Getenv(prefix+"CASE"), key(args))
	if err != nil {
		fmt.Fprintf(os.Stderr, "fake %s: %v\n", name, err)
		os.Exit(98)
	}
	perform(act)
}

func pickAction(casePath, key string) (Action, error) {
	if casePath == "" {
		return Action{}, nil
	}
	data, err := os.ReadFile(casePath)
	if os.IsNotExist(err) {
		return Action{}, nil
	}
	if err != nil {
		return Action{}, err
	}
	var c Case
	if err := json.Unmarshal(data, &c); err != nil {
		return Action{}, fmt.Errorf("case file %s: %v", casePath, err)
	}
	if act, ok := c.Match[key]; ok {
		return act, nil
	}
	return c.Default, nil
}

func perform(act Action) {
	out := bufio.NewWriter(os.Stdout)
	for i := 0; i < act.Repeat || i == 0; i++ {
		out.WriteString(act.Stdout)
	}
	out.Flush()
	os.Stderr.WriteString(act.Stderr)
	if act.Signal != 0 {
		syscall.Kill(os.Getpid(), syscall.Signal(act.Signal))
		time.Sleep(time.Second)
		os.Exit(96) // the signal did not end the run
	}
	os.Exit(act.Exit)
}

// readStdin reads standard input to its end, but never from a terminal and
// never for longer than stdinWait.
func readStdin() string {
	if info, err := os.Stdin.Stat(); err == nil &&
		info.Mode()&os.ModeCharDevice != 0 && describe(0) != "/dev/null" {
		return ""
	}
	done := make(chan []byte, 1)
	go func() {
		data, _ := io.ReadAll(os.Stdin)
		done <- data
	}()
	select {
	case data := <-done:
		return string(data)
	case <-time.After(stdinWait):
		return ""
	}
}

func descriptors() [3]string {
	return [3]string{describe(0), describe(1), describe(2)}
}

func describe(fd int) string {
	target, err := os.Readlink(fmt.Sprintf("/proc/self/fd/%d", fd))
	if err != nil {
		return "closed"
	}
	return target
}

// appendRecord writes one line in a single write so concurrent runs never
// interleave inside a record.
func appendRecord(path string, rec Record) error {
	line, err := json.Marshal(rec)
	if err != nil {
		return err
	}
	f, err := os.OpenFile(path, os.O_WRONLY|os.O_APPEND|os.O_CREATE, 0o644)
	if err != nil {
		return err
	}
	if _, err := f.Write(append(line, '\n')); err != nil {
		f.Close()
		return err
	}
	return f.Close()
}

// ReadLog returns the records of a log file in run order; a missing file
// means no run.
func ReadLog(path string) ([]Record, error) {
	data, err := os.ReadFile(path)
	if os.IsNotExist(err) {
		return nil, nil
	}
	if err != nil {
		return nil, err
	}
	var recs []Record
	for _, line := range bytes.Split(bytes.TrimRight(data, "\n"), []byte("\n")) {
		if len(line) == 0 {
			continue
		}
		var rec Record
		if err := json.Unmarshal(line, &rec); err != nil {
			return nil, fmt.Errorf("log %s: %v", path, err)
		}
		recs = append(recs, rec)
	}
	return recs, nil
}
