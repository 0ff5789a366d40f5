package e2e

// The state directory trusts only what kx wrote there: a journal planted in
// ~/.vor (or one left from long ago) never makes kx touch a file outside the
// certificate directory or lose a working certificate; another user's ~/.vor
// is refused; and after a SIGKILL between the renames of init, the Docker
// pass-through hands docker a certificate and key that belong together.
//
// The kill comes from strace, which sends SIGKILL when kx enters a chosen
// rename: no hook in kx. Changing the owner of ~/.vor needs root; as another
// user that case fails unless KX_SKIP_FOREIGN_OWNER=1 asks to skip it.

import (
	"bytes"
	"crypto/sha256"
	"crypto/tls"
	"encoding/hex"
	"fmt"
	"io/fs"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
	"syscall"
	"testing"
	"time"
)

// plantedEntry is one file of a journal as kx writes it.
type plantedEntry struct {
	path, target, temp, backup string
	hadOld                     bool
	contents                   string // the new contents whose size and SHA-256 it records
}

// encodeJournal writes entries in kx's journal format.
func encodeJournal(entries ...plantedEntry) string {
	fields := []string{"kx file set 1"}
	for _, e := range entries {
		sum := sha256.Sum256([]byte(e.contents))
		hadOld := "0"
		if e.hadOld {
			hadOld = "1"
		}
		fields = append(fields, e.path, e.target, e.temp, e.backup, hadOld, strconv.Itoa(len(e.contents)),
			hex.EncodeToString(sum[:]))
	}
	return strings.Join(fields, "\x00") + "\x00"
}

// snapshot is every name below root with what it is: a link's target, a
// FIFO, a regular file's text (its size when large), a directory.
func snapshot(t *testing.T, root string, skip ...string) map[string]string {
	t.Helper()
	tree := map[string]string{}
	err := filepath.WalkDir(root, func(path string, entry fs.DirEntry, err error) error {
		if err != nil {
			return err
		}
		for _, skipped := range skip {
			if path == skipped {
				if entry.IsDir() {
					return filepath.SkipDir
				}
				return nil
			}
		}
		info, err := entry.Info()
		if err != nil {
			return err
		}
		switch {
		case info.Mode()&fs.ModeSymlink != 0:
			target, _ := os.Readlink(path)
			tree[path] = "-> " + target
		case info.Mode().IsRegular() && info.Size() > 1<<20:
			tree[path] = fmt.Sprintf("%d bytes", info.Size())
		case info.Mode().IsRegular():
			data, err := os.ReadFile(path)
			if err != nil {
				return err
			}
			tree[path] = string(data)
		default:
			tree[path] = info.Mode().String()
		}
		return nil
	})
	if err != nil {
		t.Fatalf("reading %s: %v", root, err)
	}
	return tree
}

// A journal planted in ~/.vor, naming files outside it or being no small
// regular file, stops the next command with a message that names it and
// the way out; an old record whose files have changed since is removed. Either
// way every file outside the certificate directory is as it was, the working
// certificates are kept, and kx ends at once in little memory.
func TestPlantedJournalsTouchNothing(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	const wayOut = `; remove it, then run "cf kx init" again`
	cases := []struct {
		name  string
		words []string
		// plant prepares home and returns the journal it planted.
		plant func(t *testing.T, home string) string
		// The lines kx prints; HOME and JOURNAL stand for their paths.
		stdout string
		status int
		kept   bool // the journal stays for the user to remove
	}{
		{"naming files outside ~/.vor", []string{"kx", "group", "list"}, plantOutside,
			"FAILED\nThe client certificates under HOME/.vor were left half replaced and cannot be completed: " +
				"journal JOURNAL names a file outside its set" + wayOut + "\n", 1, true},
		{"a FIFO", []string{"kx", "group", "list"},
			func(t *testing.T, home string) string {
				journal := filepath.Join(home, ".vor", ".set.redo")
				if err := syscall.Mkfifo(journal, 0o600); err != nil {
					t.Fatal(err)
				}
				// A kx that waits in the FIFO's open gets a writer before the
				// run's time is up, so that it fails the test rather than hang it.
				unblock := time.AfterFunc(15*time.Second, func() {
					if fd, err := syscall.Open(journal, syscall.O_WRONLY|syscall.O_NONBLOCK, 0); err == nil {
						syscall.Close(fd)
					}
				})
				t.Cleanup(func() { unblock.Stop() })
				return journal
			},
			"FAILED\nThe client certificates under HOME/.vor were left half replaced and cannot be completed: " +
				"journal JOURNAL is not a regular file" + wayOut + "\n", 1, true},
		{"a link to /dev/zero", []string{"kx", "ps"},
			func(t *testing.T, home string) string {
				journal := filepath.Join(home, ".vor", ".set.undo")
				if err := os.Symlink("/dev/zero", journal); err != nil {
					t.Fatal(err)
				}
				return journal
			},
			"FAILED\nThe client certificates under HOME/.vor were left half replaced and cannot be completed: " +
				"journal JOURNAL is not a regular file" + wayOut + "\n", 1, true},
		{"300 MB", []string{"kx", "init", "--host", e.svc.Host()},
			func(t *testing.T, home string) string {
				journal := filepath.Join(home, ".vor", ".set.redo")
				if err := os.WriteFile(journal, nil, 0o600); err != nil {
					t.Fatal(err)
				}
				if err := os.Truncate(journal, 300<<20); err != nil {
					t.Fatal(err)
				}
				return journal
			},
			"FAILED\nThe client certificates under HOME/.vor were left half replaced and cannot be completed: " +
				"journal JOURNAL is damaged" + wayOut + "\n", 1, true},
		{"a stale undo record of a first init", []string{"kx", "group", "list"}, plantStaleUndo,
			"journal JOURNAL was stale (its files have changed since): removed\n" +
				"Group Id   Name   Status   Created   Updated   Port   \n", 0, false},
		{"another user's directory", []string{"kx", "group", "list"},
			func(t *testing.T, home string) string {
				journal := plantOutside(t, home)
				chownToAnotherUser(t, filepath.Join(home, ".vor"))
				return journal
			},
			"FAILED\nThe client certificates under HOME/.vor were left half replaced and cannot be completed: " +
				"HOME/.vor is owned by uid 65534, not by the current user (uid 0)\n", 1, true},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home := e.initialisedHome(t)
			certDir := e.certDir(home)
			certs := ReadTree(t, certDir)
			journal := c.plant(t, home)
			lock := filepath.Join(home, ".vor", ".lock")
			before := snapshot(t, home, certDir, journal, lock)

			binary, report := peakMemory(t)
			var stdout bytes.Buffer
			outcome, stderr := runOutcome(t, Case{Words: c.words, Host: LoggedIn(), Home: home,
				Env:     append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile, withSmallQuarantine()),
				Timeout: 20 * time.Second}, binary, &stdout)
			want := strings.NewReplacer("HOME", home, "JOURNAL", journal).Replace(c.stdout)
			if outcome.ExitStatus != c.status || stdout.String() != want || stderr != "" {
				t.Errorf("exit status %d (signal %v), stderr %q, stdout\n%s\nwant status %d and\n%s",
					outcome.ExitStatus, outcome.Signal, stderr, stdout.String(), c.status, want)
			}
			if after := snapshot(t, home, certDir, journal, lock); fmt.Sprint(after) != fmt.Sprint(before) {
				t.Errorf("files outside the certificate directory changed:\n got %q\nwant %q", after, before)
			}
			if after := ReadTree(t, certDir); fmt.Sprint(after) != fmt.Sprint(certs) {
				t.Errorf("the certificate directory changed:\n got %q\nwant %q", after, certs)
			}
			if _, err := os.Lstat(journal); (err == nil) != c.kept {
				t.Errorf("journal %s: %v after the run, want it kept: %v", journal, err, c.kept)
			}
			peak, bound := readPeakKiB(t, report), int64(16<<10)
			if sanitized(t) {
				bound = 96 << 10
			}
			if peak > bound {
				t.Errorf("peak memory %d KiB, want at most %d KiB", peak, bound)
			}
		})
	}
}

// plantOutside plants a redo record whose files are the user's own outside
// ~/.vor, with temporary files and backups beside them that a recovery
// trusting the record would rename over them and remove.
func plantOutside(t *testing.T, home string) string {
	t.Helper()
	outside := filepath.Join(home, "outside")
	WriteFiles(t, outside, map[string]string{"victim": "the user's file", ".victim.tmp-1-0": "planted",
		".victim.old-1-0": "old", "other": "another file", ".other.tmp-1-0": "planted too"})
	journal := filepath.Join(home, ".vor", ".set.redo")
	victim, other := filepath.Join(outside, "victim"), filepath.Join(outside, "other")
	record := encodeJournal(
		plantedEntry{victim, victim, filepath.Join(outside, ".victim.tmp-1-0"), filepath.Join(outside, ".victim.old-1-0"), true, "planted"},
		plantedEntry{other, other, filepath.Join(outside, ".other.tmp-1-0"), "", false, "planted too"})
	if err := os.WriteFile(journal, []byte(record), 0o600); err != nil {
		t.Fatal(err)
	}
	return journal
}

// plantStaleUndo plants the undo record a first init would have left had its
// rollback stopped: it says to remove the four files that init created. The
// files there now are of a later init.
func plantStaleUndo(t *testing.T, home string) string {
	t.Helper()
	dir := filepath.Join(home, ".vor", "certs")
	entries, err := os.ReadDir(dir)
	if err != nil || len(entries) != 1 {
		t.Fatalf("certificate directories %v: %v", entries, err)
	}
	dir = filepath.Join(dir, entries[0].Name())
	var planted []plantedEntry
	for _, name := range []string{"ca.pem", "server.pem", "cert.pem", "key.pem"} {
		path := filepath.Join(dir, name)
		planted = append(planted, plantedEntry{path, path, filepath.Join(dir, "."+name+".tmp-1-0"), "", false,
			"first " + name})
	}
	journal := filepath.Join(home, ".vor", ".set.undo")
	if err := os.WriteFile(journal, []byte(encodeJournal(planted...)), 0o600); err != nil {
		t.Fatal(err)
	}
	return journal
}

// chownToAnotherUser gives path to uid 65534 (nobody), which needs root.
func chownToAnotherUser(t *testing.T, path string) {
	t.Helper()
	if os.Geteuid() != 0 {
		skipOnlyIfAsked(t, "KX_SKIP_FOREIGN_OWNER", "not running as root, so ~/.vor cannot be given to another user",
			"run the tests as root")
	}
	if err := os.Chown(path, 65534, 65534); err != nil {
		t.Fatal(err)
	}
}

// Another user's ~/.vor (as `sudo` with the user's HOME would find it) is
// refused before its configuration is read.
func TestAnotherUsersStateDirectoryIsRefused(t *testing.T) {
	t.Parallel()
	f := NewServiceFixture(t)
	chownToAnotherUser(t, filepath.Join(f.Home, ".vor"))
	before := ReadTree(t, f.Home)
	r := f.Run(t, "kx", "group", "list")
	Check(t, r, Want{Stdout: "FAILED\n" + f.Home + "/.vor is owned by uid 65534, not by the current user (uid 0)\n",
		ExitStatus: 1})
	if after := ReadTree(t, f.Home); fmt.Sprint(after) != fmt.Sprint(before) {
		t.Errorf("files changed:\n got %q\nwant %q", after, before)
	}
	f.CheckRequests(t)
}

// killInitBetweenRenames runs init in an initialised home until it is about
// to store key.pem, and kills it there with SIGKILL: the new certificate
// stands beside the old key, and a journal says how to complete the set.
func killInitBetweenRenames(t *testing.T, e *initEnv, home string) {
	t.Helper()
	strace := lookPath(t, "strace")
	certDir := e.certDir(home)

	// Which rename of an init stores key.pem, the last of the four.
	trace := filepath.Join(t.TempDir(), "renames")
	counting := wrapper(t, fmt.Sprintf("exec %s -o %s -e trace=rename %s \"$@\"", shellQuote(strace), shellQuote(trace),
		shellQuote(Binary(t))))
	// LeakSanitizer cannot run under ptrace.
	options := os.Getenv("ASAN_OPTIONS")
	if options != "" {
		options += ":"
	}
	initCase := Case{Words: []string{"kx", "init", "--host", e.svc.Host()}, Host: LoggedIn(), Home: home,
		Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile, "ASAN_OPTIONS="+options+"detect_leaks=0")}
	var out bytes.Buffer
	if outcome, stderr := runOutcome(t, initCase, counting, &out); outcome.ExitStatus != 0 {
		t.Fatalf("init under strace: exit status %d, signal %v\n%s%s", outcome.ExitStatus, outcome.Signal, out.String(), stderr)
	}
	keyRename := 0
	for i, line := range strings.Split(readFile(t, trace), "\n") {
		if strings.HasPrefix(line, "rename(") && strings.Contains(line, `, "`+certDir+`/key.pem")`) {
			keyRename = i + 1
		}
	}
	if keyRename == 0 {
		t.Fatalf("no rename onto %s/key.pem in the trace:\n%s", certDir, readFile(t, trace))
	}

	e.newBundle(t)
	killing := wrapper(t, fmt.Sprintf("exec %s -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=%d %s \"$@\"",
		shellQuote(strace), keyRename, shellQuote(Binary(t))))
	if outcome, _ := runOutcome(t, initCase, killing, &bytes.Buffer{}); outcome.Signal != syscall.SIGKILL {
		t.Fatalf("init: exit status %d, signal %v; want it killed at its rename of key.pem", outcome.ExitStatus, outcome.Signal)
	}
	cert, key := readFile(t, certDir+"/cert.pem"), readFile(t, certDir+"/key.pem")
	if _, err := tls.X509KeyPair([]byte(cert), []byte(key)); err == nil || cert != e.bundle["user_cert"] {
		t.Fatalf("after the kill the new certificate should stand beside the old key (pair error %v)", err)
	}
}

// init killed by SIGKILL between its renames leaves a new certificate beside
// the old key; `cf kx ps` completes the set before docker reads it.
func TestDockerAfterAKillBetweenTheRenamesOfInit(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	certDir := e.certDir(home)
	killInitBetweenRenames(t, e, home)

	r := e.run(t, home, []string{"kx", "ps"})
	calls := e.fakes.DockerCalls(t)
	if r.ExitStatus != 0 || len(calls) == 0 {
		t.Fatalf("ps: exit status %d, %d docker runs\n%s", r.ExitStatus, len(calls), r.Stdout)
	}
	files := calls[len(calls)-1].Files
	cert, key := files[certDir+"/cert.pem"], files[certDir+"/key.pem"]
	if _, err := tls.X509KeyPair([]byte(cert), []byte(key)); err != nil {
		t.Errorf("docker was handed a certificate and a key that do not belong together: %v", err)
	}
	if cert != e.bundle["user_cert"] || key != e.bundle["user_key"] {
		t.Errorf("docker was handed another pair than the one the killed init stored")
	}
	if left, _ := filepath.Glob(filepath.Join(home, ".vor", ".set.*")); len(left) != 0 {
		t.Errorf("journals left: %q", left)
	}
}

// A half-replaced set in a read-only ~/.vor cannot be completed: a command
// that needs the key pair says so, naming the directory and the cause,
// rather than failing to load the pair.
func TestAnUnfinishedSetInAReadOnlyDirectorySaysSo(t *testing.T) {
	t.Parallel()
	e := newInitEnv(t, "docker")
	home := e.initialisedHome(t)
	killInitBetweenRenames(t, e, home)
	binary := readOnlyStateDirectory(t, home)
	var stdout bytes.Buffer
	outcome, stderr := runOutcome(t, Case{Words: []string{"kx", "group", "list"}, Host: LoggedIn(), Home: home,
		Env: append(e.fakes.Env(), "SSL_CERT_FILE="+e.caFile)}, binary, &stdout)
	vor := filepath.Join(home, ".vor")
	failure := regexp.MustCompile(`^FAILED\nThe client certificates under ` + regexp.QuoteMeta(vor) +
		` were left half replaced and cannot be completed: open ` + regexp.QuoteMeta(vor) +
		`/\.lock: (read-only file system|permission denied)\n$`)
	if outcome.ExitStatus != 1 || stderr != "" || !failure.MatchString(stdout.String()) {
		t.Errorf("exit status %d, stdout %q, stderr %q; want FAILED and the unfinished set named", outcome.ExitStatus,
			stdout.String(), stderr)
	}
}
