package e2e

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"math/big"
	"os"
	"path/filepath"
	"strings"
	"testing"
	"time"
)

// The built-in environments, as the user names them.
const (
	prodServiceHost   = "containers-api.ng.ostrel.example"
	londonServiceHost = "containers-api.eu-gb.ostrel.example"
	stageServiceHost  = "containers-api.stage1.ostrel.example"
	devServiceHost    = "containers-api.dev.ostrel.example"
)

const switchConfig = "tkr_host = " + stageServiceHost + "\nreg_host = registry.stage1.ostrel.example\n\n"

const invalidEnvironment = "FAILED\nInvalid Input. Enter \"cf kx switch [ " + prodServiceHost + " , " +
	londonServiceHost + " , " + stageServiceHost + " , " + devServiceHost + " ]\" to switch env.\n\n"

const initFirst = "FAILED\nError on switching env. You need to \"cf kx init\" to that env first before you can switch env.\n\n"

// writeClientPair stores a matching certificate and key for host, as init would.
func writeClientPair(t *testing.T, home, host string) {
	t.Helper()
	certPEM, keyPEM := clientPair(t)
	dir := filepath.Join(home, ".vor", "certs", host)
	mustMkdir(t, dir)
	writeFile(t, filepath.Join(dir, "cert.pem"), certPEM)
	writeFile(t, filepath.Join(dir, "key.pem"), keyPEM)
}

func clientPair(t *testing.T) (certPEM, keyPEM []byte) {
	t.Helper()
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	template := &x509.Certificate{
		SerialNumber: big.NewInt(1),
		Subject:      pkix.Name{CommonName: "ann@example.com"},
		NotBefore:    time.Now().Add(-time.Hour),
		NotAfter:     time.Now().Add(time.Hour),
		ExtKeyUsage:  []x509.ExtKeyUsage{x509.ExtKeyUsageClientAuth},
	}
	der, err := x509.CreateCertificate(rand.Reader, template, template, &key.PublicKey, key)
	if err != nil {
		t.Fatal(err)
	}
	keyDER, err := x509.MarshalPKCS8PrivateKey(key)
	if err != nil {
		t.Fatal(err)
	}
	return pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der}),
		pem.EncodeToMemory(&pem.Block{Type: "PRIVATE KEY", Bytes: keyDER})
}

func writeFile(t *testing.T, path string, data []byte) {
	t.Helper()
	if err := os.WriteFile(path, data, 0o600); err != nil {
		t.Fatal(err)
	}
}

func readConfig(t *testing.T, home string) string {
	t.Helper()
	data, err := os.ReadFile(filepath.Join(home, ".vor", "vor-cfg.ini"))
	if err != nil {
		t.Fatal(err)
	}
	return string(data)
}

// A switch names an environment by short name or service host; with a
// loadable pair stored for that host it rewrites the two hosts of the
// configuration, otherwise the configuration stays as it was.
func TestSwitch(t *testing.T) {
	switched := func(host, registry string) string {
		return "tkr_host = " + host + "\nreg_host = " + registry + "\n\n"
	}
	cases := []struct {
		name       string
		words      []string
		pairFor    string // host whose pair is stored
		prepare    func(t *testing.T, home string)
		wantOut    string
		wantExit   int
		wantConfig string
	}{
		{name: "short name", words: []string{"kx", "switch", "prod"}, pairFor: prodServiceHost,
			wantOut:    "OK\nYour container was authenticated with the Ostrel Containers registry on prod\n",
			wantConfig: switched(prodServiceHost, "registry.ng.ostrel.example")},
		{name: "service host name", words: []string{"kx", "switch", londonServiceHost}, pairFor: londonServiceHost,
			wantOut:    "OK\nYour container was authenticated with the Ostrel Containers registry on " + londonServiceHost + "\n",
			wantConfig: switched(londonServiceHost, "registry.eu-gb.ostrel.example")},
		{name: "words after the environment change nothing", words: []string{"kx", "switch", "dev", "prod", "-x"},
			pairFor:    devServiceHost,
			wantOut:    "OK\nYour container was authenticated with the Ostrel Containers registry on dev\n",
			wantConfig: switched(devServiceHost, "registry.dev.ostrel.example")},
		{name: "no word", words: []string{"kx", "switch"}, pairFor: prodServiceHost,
			wantOut: "FAILED\nInvalid Input. Enter \"cf kx switch HOST_NAME\" to switch env.\n\n", wantExit: 1},
		{name: "short name in capitals", words: []string{"kx", "switch", "Prod"}, pairFor: prodServiceHost,
			wantOut: invalidEnvironment, wantExit: 1},
		{name: "unknown word", words: []string{"kx", "switch", "ng.ostrel.example"}, pairFor: prodServiceHost,
			wantOut: invalidEnvironment, wantExit: 1},
		{name: "certificate directory missing", words: []string{"kx", "switch", "prod"}, pairFor: devServiceHost,
			wantOut: initFirst, wantExit: 1},
		{name: "only cert.pem", words: []string{"kx", "switch", "prod"}, pairFor: prodServiceHost,
			prepare: func(t *testing.T, home string) {
				os.Remove(filepath.Join(home, ".vor", "certs", prodServiceHost, "key.pem"))
			},
			wantOut: initFirst, wantExit: 1},
		{name: "key of another pair", words: []string{"kx", "switch", "prod"}, pairFor: prodServiceHost,
			prepare: func(t *testing.T, home string) {
				_, otherKey := clientPair(t)
				writeFile(t, filepath.Join(home, ".vor", "certs", prodServiceHost, "key.pem"), otherKey)
			},
			wantOut: initFirst, wantExit: 1},
		// Keys added after a section without a name would belong to it, and
		// the reader refuses such a file: the save fails and the file stays.
		{name: "a configuration that cannot take the keys", words: []string{"kx", "switch", "prod"}, pairFor: prodServiceHost,
			prepare: func(t *testing.T, home string) { writeConfigFile(t, home, "[]\n") },
			wantOut: "FAILED\ncould not write a file its reader refuses: empty section name not allowed\n", wantExit: 1,
			wantConfig: "[]\n"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			home := t.TempDir()
			writeConfigFile(t, home, switchConfig)
			writeClientPair(t, home, c.pairFor)
			if c.prepare != nil {
				c.prepare(t, home)
			}
			r := RunKx(t, Case{Words: c.words, Host: LoggedIn(), Home: home})
			Check(t, r, Want{Stdout: c.wantOut, ExitStatus: c.wantExit})
			wantConfig := c.wantConfig
			if wantConfig == "" {
				wantConfig = switchConfig
			}
			if got := readConfig(t, home); got != wantConfig {
				t.Errorf("configuration:\n got %q\nwant %q", got, wantConfig)
			}
		})
	}
}

// The failure colours its command; the certificate trace never shows the key.
func TestSwitchColoursAndTrace(t *testing.T) {
	t.Run("colours", func(t *testing.T) {
		t.Parallel()
		home := t.TempDir()
		writeConfigFile(t, home, switchConfig)
		r := RunKx(t, Case{Words: []string{"kx", "switch", "prod"}, Host: LoggedIn(), Home: home,
			Env: []string{"NIMBARA_COLOR=true"}})
		Check(t, r, Want{ExitStatus: 1, Stdout: "\x1b[1;31mFAILED\x1b[0m\nError on switching env. You need to \"" +
			"\x1b[1;33mcf kx init\x1b[0m\" to that env first before you can switch env.\n\n"})
	})
	t.Run("trace", func(t *testing.T) {
		t.Parallel()
		home := t.TempDir()
		writeConfigFile(t, home, switchConfig)
		writeClientPair(t, home, stageServiceHost)
		r := RunKx(t, Case{Words: []string{"kx", "switch", "stage"}, Host: LoggedIn(), Home: home,
			Env: []string{"CF_TRACE=true"}})
		certDir := filepath.Join(home, ".vor", "certs", stageServiceHost)
		want := "tkrHost in not login cmd [https://" + stageServiceHost + "]\n" +
			"Cert:  [{Certificate:" + certDir + "/cert.pem PrivateKey:[PRIVATE DATA HIDDEN]}]\n" +
			"OK\nYour container was authenticated with the Ostrel Containers registry on stage\n"
		Check(t, r, Want{Stdout: want})
		if strings.Contains(r.Stdout, "PRIVATE KEY") {
			t.Error("the trace shows the private key")
		}
	})
}
