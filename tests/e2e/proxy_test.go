package e2e

// The certificate request of init through each kind of proxy the
// environment may name. The service is given by a name that only the
// stand-in proxy knows how to reach, so a request that went around the proxy
// could not arrive. A refused request must fail with the text Go's own client
// gives for the same request through the same proxy.

import (
	"crypto/tls"
	"crypto/x509"
	"encoding/base64"
	"fmt"
	"net"
	"net/http"
	"net/url"
	"path/filepath"
	"reflect"
	"strings"
	"testing"
	"time"

	"kx/testbed/fakeproc"
	"kx/testbed/proxylib"
	"kx/testbed/servicelib"
)

const (
	proxiedHost    = "certs.kx.test"
	proxiedTarget  = proxiedHost + ":8443"
	proxyUser      = "ann"
	proxyPassword  = "p@ss:w/rd"
	proxyUserInURL = "ann:p%40ss%3Aw%2Frd@"
	enrolmentURL   = "https://" + proxiedTarget + "/v3/tlskey/refresh"
)

// proxyEnv is an init environment behind one stand-in proxy.
type proxyEnv struct {
	*initEnv
	proxy *proxylib.Proxy
}

// newProxyEnv starts a service named proxiedHost and a proxy of kind that
// demands the test's credentials. An https proxy presents a certificate the
// CA file trusts unless untrusted is set.
func newProxyEnv(t *testing.T, kind proxylib.Kind, untrusted bool) proxyEnv {
	t.Helper()
	return newProxyEnvWith(t, proxylib.Config{Kind: kind}, untrusted)
}

// newProxyEnvWith is newProxyEnv with a proxy behaving as config says
// besides.
func newProxyEnvWith(t *testing.T, config proxylib.Config, untrusted bool) proxyEnv {
	t.Helper()
	e := newInitEnvFor(t, servicelib.Case{DNSName: proxiedHost}, "docker")
	// No daemon: after the certificate request init calls the service no more.
	e.fakes.Docker(fakeproc.Case{Match: map[string]fakeproc.Action{"info": {Exit: 1}}})
	loopback := net.ParseIP("127.0.0.1")
	certificate, err := e.svc.IssueServerCertificate(loopback)
	if untrusted {
		certificate, err = servicelib.UntrustedServerCertificate(loopback)
	}
	if err != nil {
		t.Fatal(err)
	}
	config.Upstream = e.svc.Host() + ":8443"
	config.User, config.Password, config.Certificate = proxyUser, proxyPassword, certificate
	proxy := proxylib.StartT(t, config)
	return proxyEnv{e, proxy}
}

// goClientError is the error of Go's own client for the certificate request
// through proxyURL, trusting the CA file: the text kx must give.
func (p proxyEnv) goClientError(t *testing.T, proxyURL string) string {
	t.Helper()
	parsed, err := url.Parse(proxyURL)
	if err != nil {
		t.Fatal(err)
	}
	roots := x509.NewCertPool()
	roots.AppendCertsFromPEM(p.svc.CAPEM())
	client := &http.Client{Timeout: 30 * time.Second, Transport: &http.Transport{
		Proxy: http.ProxyURL(parsed), TLSClientConfig: &tls.Config{RootCAs: roots}}}
	request, err := http.NewRequest("PUT", enrolmentURL, nil)
	if err != nil {
		t.Fatal(err)
	}
	reply, err := client.Do(request)
	if err == nil {
		reply.Body.Close()
		t.Fatalf("Go's client got through %s", proxyURL)
	}
	return err.Error()
}

func TestInitThroughEachKindOfProxy(t *testing.T) {
	basic := "Basic " + base64.StdEncoding.EncodeToString([]byte(proxyUser+":"+proxyPassword))
	cases := []struct {
		scheme string
		kind   proxylib.Kind
		want   proxylib.Visit // Target and credentials as the proxy saw them
	}{
		{"http", proxylib.HTTP, proxylib.Visit{Target: proxiedTarget, Authorization: basic}},
		{"https", proxylib.HTTPS, proxylib.Visit{Target: proxiedTarget, Authorization: basic}},
		{"socks5", proxylib.SOCKS5, proxylib.Visit{Target: proxiedTarget, AddressType: "name",
			Methods: []byte{0, 2}, User: proxyUser, Password: proxyPassword}},
		{"socks5h", proxylib.SOCKS5, proxylib.Visit{Target: proxiedTarget, AddressType: "name",
			Methods: []byte{0, 2}, User: proxyUser, Password: proxyPassword}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.scheme, func(t *testing.T) {
			t.Parallel()
			p := newProxyEnv(t, c.kind, false)
			home := t.TempDir()
			r := p.run(t, home, []string{"kx", "init", "--host", proxiedHost},
				"HTTPS_PROXY="+c.scheme+"://"+proxyUserInURL+p.proxy.Addr())

			certDir := filepath.Join(home, ".vor", "certs", proxiedHost)
			Check(t, r, Want{Stdout: retrievingText(true) + storedText(certDir) + daemonWarningText +
				instructionsText(proxiedHost, certDir)})
			if visits := p.proxy.Visits(); len(visits) != 1 || !reflect.DeepEqual(visits[0], c.want) {
				t.Errorf("proxy visits %+v, want one %+v", visits, c.want)
			}
			reqs := p.svc.Requests()
			if len(reqs) != 1 || reqs[0].Line() != "PUT /v3/tlskey/refresh" {
				t.Errorf("service requests %d, want the certificate request alone", len(reqs))
			}
			if got := readFile(t, filepath.Join(certDir, "cert.pem")); got != p.bundle["user_cert"] {
				t.Errorf("stored certificate is not the enrolled one")
			}
		})
	}
}

func TestInitRefusedByTheProxy(t *testing.T) {
	cases := []struct {
		name      string
		proxyURL  func(addr string) string
		kind      proxylib.Kind
		untrusted bool
		cause     string // after `Put "URL": `, with ADDR for the proxy's address
	}{
		{name: "http, wrong password", kind: proxylib.HTTP,
			proxyURL: func(a string) string { return "http://ann:wrong@" + a },
			cause:    "Proxy Authentication Required"},
		{name: "https, untrusted certificate", kind: proxylib.HTTPS, untrusted: true,
			proxyURL: func(a string) string { return "https://" + proxyUserInURL + a },
			cause:    "proxyconnect tcp: x509: certificate signed by unknown authority"},
		{name: "socks5, wrong password", kind: proxylib.SOCKS5,
			proxyURL: func(a string) string { return "socks5://ann:wrong@" + a },
			cause:    "socks connect tcp ADDR->" + proxiedTarget + ": username/password authentication failed"},
		{name: "socks5, no credentials", kind: proxylib.SOCKS5,
			proxyURL: func(a string) string { return "socks5://" + a },
			cause:    "socks connect tcp ADDR->" + proxiedTarget + ": no acceptable authentication methods"},
		{name: "socks5, proxy not listening", kind: proxylib.SOCKS5,
			proxyURL: func(string) string { return "socks5://127.0.0.1:1" },
			cause:    "proxyconnect tcp: dial tcp 127.0.0.1:1: connect: connection refused"},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p := newProxyEnv(t, c.kind, c.untrusted)
			proxyURL := c.proxyURL(p.proxy.Addr())
			r := p.run(t, t.TempDir(), []string{"kx", "init", "--host", proxiedHost}, "HTTPS_PROXY="+proxyURL)

			cause := strings.ReplaceAll(c.cause, "ADDR", p.proxy.Addr())
			want := `Put "` + enrolmentURL + `": ` + cause
			if goText := p.goClientError(t, proxyURL); goText != want {
				t.Fatalf("the expected text is not Go's:\n got %q\nfrom Go %q", want, goText)
			}
			Check(t, r, Want{Stdout: retrievingText(true) + "FAILED\n" + want + "\n", ExitStatus: 1})
			if reqs := p.svc.Requests(); len(reqs) != 0 {
				t.Errorf("the service received %d requests", len(reqs))
			}
		})
	}
}

// A proxy grants the tunnel with a long head: a field of 70 KiB is read as
// Go's client reads it; a head beyond kx's limit of 1 MiB fails in the words
// of that limit.
func TestInitThroughAProxyWithALongGrant(t *testing.T) {
	cases := []struct {
		name    string
		padding int
		failure string // after `Put "URL": `; "" when init succeeds
	}{
		{"a field of 70 KiB", 70 << 10, ""},
		{"a head beyond 1 MiB", 1 << 20, headLimitText},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p := newProxyEnvWith(t, proxylib.Config{Kind: proxylib.HTTP,
				GrantHeaders: [][2]string{{"X-Padding", strings.Repeat("p", c.padding)}}}, false)
			home := t.TempDir()
			r := p.run(t, home, []string{"kx", "init", "--host", proxiedHost},
				"HTTPS_PROXY=http://"+proxyUserInURL+p.proxy.Addr())
			if c.failure != "" {
				Check(t, r, Want{Stdout: retrievingText(true) + "FAILED\nPut \"" + enrolmentURL + "\": " + c.failure + "\n",
					ExitStatus: 1})
				return
			}
			certDir := filepath.Join(home, ".vor", "certs", proxiedHost)
			Check(t, r, Want{Stdout: retrievingText(true) + storedText(certDir) + daemonWarningText +
				instructionsText(proxiedHost, certDir)})
		})
	}
}

// A proxy setting that cannot be used fails the certificate request rather
// than sending it, token and all, around the proxy the user named. A value
// that Go cannot parse is worded as Go's proxy parser words it, a port beyond
// 65535 as Go's client reports it.
func TestInitRefusesAnUnusableProxySetting(t *testing.T) {
	parseFailure := func(value string) string {
		_, err := url.Parse(value)
		return fmt.Sprintf("invalid proxy address %q: %v", value, err)
	}
	cases := []struct {
		name, proxyURL string
		cause          string // "" for the text of Go's client
	}{
		{"a blank in the host", "http://proxy corp", parseFailure("http://proxy corp")},
		{"a line feed", "http://proxy:3128\n", parseFailure("http://proxy:3128\n")},
		{"a port beyond 65535", "http://127.0.0.1:99999", ""},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p := newProxyEnv(t, proxylib.HTTP, false)
			r := p.run(t, t.TempDir(), []string{"kx", "init", "--host", proxiedHost}, "HTTPS_PROXY="+c.proxyURL)
			want := `Put "` + enrolmentURL + `": ` + c.cause
			if c.cause == "" {
				want = p.goClientError(t, c.proxyURL)
			}
			Check(t, r, Want{Stdout: retrievingText(true) + "FAILED\n" + want + "\n", ExitStatus: 1})
			if len(p.svc.Requests()) != 0 || len(p.proxy.Visits()) != 0 {
				t.Errorf("the request went out")
			}
		})
	}
}

// A proxy that takes the CONNECT and never answers holds init for the minute
// Go's default transport gives a proxy's answer, and no longer; the request
// then fails in Go's words (those of Go 1.19's client, measured by hand: its
// own test would wait the same minute).
func TestInitThroughAMuteProxy(t *testing.T) {
	t.Parallel()
	p := newProxyEnvWith(t, proxylib.Config{Kind: proxylib.HTTP, Mute: true}, false)
	start := time.Now()
	r := RunKx(t, Case{Words: []string{"kx", "init", "--host", proxiedHost}, Host: LoggedIn(), Home: t.TempDir(),
		Env:     append(p.fakes.Env(), "SSL_CERT_FILE="+p.caFile, "HTTPS_PROXY=http://"+proxyUserInURL+p.proxy.Addr()),
		Timeout: 2 * time.Minute})
	if elapsed := time.Since(start); elapsed < 59*time.Second {
		t.Errorf("init ended after %v, before the proxy's minute was up", elapsed)
	}
	Check(t, r, Want{Stdout: retrievingText(true) + "FAILED\nPut \"" + enrolmentURL + "\": context deadline exceeded\n",
		ExitStatus: 1})
	if visits := p.proxy.Visits(); len(visits) != 1 || visits[0].Target != proxiedTarget {
		t.Errorf("proxy visits %+v, want one CONNECT to %s", visits, proxiedTarget)
	}
}
