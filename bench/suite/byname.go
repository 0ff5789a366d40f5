package main

// The by-name row: kx and the Go yardstick reach the service by a name that
// a stand-in DNS server on a loopback address answers after a delay, as a
// distant server would. Both read a resolv.conf naming the stand-in and a
// hosts file without the name, bind-mounted over the machine's own in this
// process's private mount namespace (the scripts start the suite under
// `unshare -m`), so the machine's files are never touched.

import (
	"fmt"
	"os"
	"path/filepath"
	"syscall"

	"kx/bench/benchlib"
	"kx/testbed/dnsstub"
	"kx/testbed/servicelib"
)

// benchName is the service's name; its certificate holds it too.
const benchName = "containers.bench.test"

// byNameWorld is what the row's programs use once open has made it.
type byNameWorld struct {
	runner benchlib.Runner // HOME holds a configuration naming the service by benchName
	certs  string          // the client certificates of that home, for the Go yardstick
	url    string          // the group list by benchName
}

// open makes a home whose configuration names the service by benchName,
// starts the stand-in DNS server as dns says (its records aside) and mounts
// the files; the function returned undoes all of it.
func (w *byNameWorld) open(service *servicelib.Service, r benchlib.Runner, dns dnsstub.Config) (func(), error) {
	if err := checkPrivateMounts(); err != nil {
		return nil, err
	}
	var undo undoList
	fail := func(err error) (func(), error) {
		undo.run()
		return nil, err
	}
	home, err := os.MkdirTemp("", "kx-bench-by-name-")
	if err != nil {
		return fail(err)
	}
	undo.add(func() { os.RemoveAll(home) })
	if err := service.WriteUserState(home, benchName, "registry.bench.example"); err != nil {
		return fail(err)
	}
	dns.Records = map[string][]string{benchName: {service.Host()}}
	server, err := dnsstub.StartConfig(dns)
	if err != nil {
		return fail(fmt.Errorf("starting the stand-in DNS server (port 53 needs root): %v", err))
	}
	undo.add(server.Close)
	for _, file := range []struct{ target, text string }{
		{"/etc/resolv.conf", "nameserver " + server.Addr() + "\n"},
		{"/etc/hosts", "127.0.0.1 localhost\n::1 localhost\n"},
	} {
		unmount, err := mountOver(file.target, filepath.Join(home, filepath.Base(file.target)), file.text)
		if err != nil {
			return fail(err)
		}
		undo.add(unmount)
	}
	w.runner = r
	w.runner.Env = append(append([]string(nil), r.Env...), "HOME="+home) // the last HOME counts
	w.runner.Report = filepath.Join(home, "rusage.report")
	w.certs = filepath.Join(home, ".vor", "certs", benchName)
	w.url = fmt.Sprintf("https://%s:%d/v3/containers/groups", benchName, servicelib.Port)
	return undo.run, nil
}

// undoList runs what was added, last first.
type undoList []func()

func (u *undoList) add(f func()) { *u = append(*u, f) }

func (u undoList) run() {
	for i := len(u) - 1; i >= 0; i-- {
		u[i]()
	}
}

// checkPrivateMounts refuses to mount anything in the mount namespace of the
// process that started the suite, where the mounts would hide the machine's
// files from it and from everything else in that namespace.
func checkPrivateMounts() error {
	own, err := os.Readlink("/proc/self/ns/mnt")
	if err != nil {
		return err
	}
	parents, err := os.Readlink(fmt.Sprintf("/proc/%d/ns/mnt", os.Getppid()))
	if err != nil {
		return err
	}
	if own == parents {
		return fmt.Errorf("it mounts its own /etc/resolv.conf and /etc/hosts: " +
			"run the suite in a private mount namespace (unshare -m, as root)")
	}
	return nil
}

// mountOver writes text to file and bind-mounts file over target.
func mountOver(target, file, text string) (func(), error) {
	if err := os.WriteFile(file, []byte(text), 0o644); err != nil {
		return nil, err
	}
	if err := syscall.Mount(file, target, "", syscall.MS_BIND, ""); err != nil {
		return nil, fmt.Errorf("bind-mounting %s over %s: %v", file, target, err)
	}
	return func() { syscall.Unmount(target, 0) }, nil
}
