package hostlib

import (
	"context"
	"errors"
	"io"
	"os/exec"
	"strconv"
	"syscall"
	"time"
)

// Invocation is one run of a plugin binary under the host.
type Invocation struct {
	Binary string   // the plugin executable
	Words  []string // after the port: {"SendMetadata"} asks for metadata, {"kx", ...} runs a command
	Env    []string // the plugin's whole environment; nil inherits this process's
	Dir    string   // working directory; "" is this process's
	// The plugin's standard streams. A metadata request gets no standard
	// input, as from the real host; a nil stream is the null device.
	Stdin  io.Reader
	Stdout io.Writer
	Stderr io.Writer
	// The plugin is killed after this long; 0 means one minute.
	Timeout time.Duration
	// When set, the plugin runs with this directory as its root (chroot,
	// which needs root): Binary and Dir are then paths inside it.
	Root string
}

// Outcome is how the plugin ended and what the host saw meanwhile.
type Outcome struct {
	Port       int // the port the plugin was given
	ExitStatus int // the plugin's own status; -1 if a signal ended it
	Signal     syscall.Signal
	TimedOut   bool
	Record
}

// IsMetadataRequest reports whether the words ask for the plugin's metadata.
func IsMetadataRequest(words []string) bool { return len(words) == 1 && words[0] == "SendMetadata" }

// Run starts the host's RPC server, runs the plugin as the host does
// (argv: binary, port, words), waits for it and stops the server.
func Run(answers Answers, inv Invocation) (Outcome, error) {
	var outcome Outcome
	var server *Server
	if answers.Unreachable {
		port, err := UnusedPort()
		if err != nil {
			return outcome, err
		}
		outcome.Port = port
	} else {
		var err error
		if server, err = Listen(answers); err != nil {
			return outcome, err
		}
		outcome.Port = server.Port()
	}

	timeout := inv.Timeout
	if timeout == 0 {
		timeout = time.Minute
	}
	ctx, cancel := context.WithTimeout(context.Background(), timeout)
	defer cancel()
	cmd := exec.CommandContext(ctx, inv.Binary, append([]string{strconv.Itoa(outcome.Port)}, inv.Words...)...)
	cmd.Env = inv.Env
	cmd.Dir = inv.Dir
	if !IsMetadataRequest(inv.Words) {
		cmd.Stdin = inv.Stdin
	}
	cmd.Stdout = inv.Stdout
	cmd.Stderr = inv.Stderr
	if inv.Root != "" {
		cmd.SysProcAttr = &syscall.SysProcAttr{Chroot: inv.Root}
	}
	err := cmd.Run()

	if server != nil {
		server.Close()
		outcome.Record = server.Record()
	}
	outcome.TimedOut = ctx.Err() == context.DeadlineExceeded
	var exitErr *exec.ExitError
	switch {
	case err == nil:
		outcome.ExitStatus = 0
	case errors.As(err, &exitErr):
		outcome.ExitStatus = exitErr.ExitCode()
		if status, ok := exitErr.Sys().(syscall.WaitStatus); ok && status.Signaled() {
			outcome.Signal = status.Signal()
		}
	default:
		return outcome, err
	}
	return outcome, nil
}
