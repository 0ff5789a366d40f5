package servicelib

import (
	"crypto/tls"
	"crypto/x509"
	"encoding/json"
	"io"
	"net/http"
	"os"
	"path/filepath"
	"strings"
	"testing"
	"time"
)

// clientConfig trusts the service's CA and presents pair when given.
func clientConfig(s *Service, pair *tls.Certificate) *tls.Config {
	pool := x509.NewCertPool()
	pool.AppendCertsFromPEM(s.CAPEM())
	config := &tls.Config{RootCAs: pool}
	if pair != nil {
		config.Certificates = []tls.Certificate{*pair}
	}
	return config
}

func client(t *testing.T, s *Service, pair *tls.Certificate) *http.Client {
	t.Helper()
	transport := &http.Transport{TLSClientConfig: clientConfig(s, pair), DisableKeepAlives: true}
	return &http.Client{Transport: transport, Timeout: 20 * time.Second}
}

func issuedPair(t *testing.T, s *Service) *tls.Certificate {
	t.Helper()
	certPEM, keyPEM, err := s.IssueClientPair()
	if err != nil {
		t.Fatal(err)
	}
	pair, err := tls.X509KeyPair(certPEM, keyPEM)
	if err != nil {
		t.Fatal(err)
	}
	return &pair
}

// rawExchange sends request bytes over TLS and returns the reply bytes.
func rawExchange(t *testing.T, s *Service, pair *tls.Certificate, request string) string {
	t.Helper()
	conn, err := tls.Dial("tcp", s.Host()+":8443", clientConfig(s, pair))
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	conn.SetDeadline(time.Now().Add(20 * time.Second))
	if _, err := io.WriteString(conn, request); err != nil {
		t.Fatal(err)
	}
	reply, _ := io.ReadAll(conn)
	return string(reply)
}

func TestScriptedRepliesAndRecords(t *testing.T) {
	all := "all=true"
	s := StartT(t, Case{Routes: []Route{
		{Method: "GET", Path: "/v3/containers/floating-ips", Query: &all,
			Reply: Reply{Status: 200, Reason: "Fine", Headers: [][2]string{{"X-B", "2"}, {"X-A", "1"}}, Body: "[]"}},
		{Method: "POST", Path: "/v3/containers/groups", Reply: Reply{Status: 201, BodyJSON: []byte(`{ "Id" : "g1" }`), Chunked: true}},
	}})
	pair := issuedPair(t, s)

	reply := rawExchange(t, s, pair, "GET /v3/containers/floating-ips?all=true HTTP/1.1\r\nHost: x\r\nconnection: close\r\n\r\n")
	if want := "HTTP/1.1 200 Fine\r\nX-B: 2\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n[]"; reply != want {
		t.Errorf("reply %q, want %q", reply, want)
	}

	response, err := client(t, s, pair).Post(s.BaseURL()+"/v3/containers/groups", "application/json", strings.NewReader(`{"Name":"g"}`))
	if err != nil {
		t.Fatal(err)
	}
	body, _ := io.ReadAll(response.Body)
	response.Body.Close()
	if response.Status != "201 Created" || string(body) != `{"Id":"g1"}` || response.TransferEncoding[0] != "chunked" {
		t.Errorf("got %q %q %v", response.Status, body, response.TransferEncoding)
	}

	requests := s.Requests()
	if len(requests) != 2 {
		t.Fatalf("recorded %d requests", len(requests))
	}
	first, second := requests[0], requests[1]
	if first.Method != "GET" || first.Path != "/v3/containers/floating-ips" || first.RawQuery != "all=true" ||
		!first.HasQuery || first.ClientCert != CertValid || first.Header.Get("Connection") != "close" ||
		first.RawHead != "GET /v3/containers/floating-ips?all=true HTTP/1.1\r\nHost: x\r\nconnection: close\r\n\r\n" {
		t.Errorf("first request %+v", first)
	}
	if second.Method != "POST" || string(second.Body) != `{"Name":"g"}` || second.Header.Get("Content-Type") != "application/json" {
		t.Errorf("second request %+v", second)
	}
}

func TestClientCertificateVerdicts(t *testing.T) {
	s := StartT(t, Case{Routes: []Route{
		{Method: "GET", Path: "/v3/containers/groups", Reply: Reply{Body: "[]"}},
		{Method: "PUT", Path: "/v3/tlskey/refresh", Anonymous: true, Reply: Reply{Status: 201}},
	}})
	other := StartT(t, Case{})
	cases := []struct {
		name    string
		pair    *tls.Certificate
		method  string
		path    string
		status  int
		verdict CertVerdict
	}{
		{"issued pair", issuedPair(t, s), "GET", "/v3/containers/groups", 200, CertValid},
		{"no certificate", nil, "GET", "/v3/containers/groups", 403, CertNone},
		{"another CA's pair", issuedPair(t, other), "GET", "/v3/containers/groups", 403, CertInvalid},
		{"anonymous route", nil, "PUT", "/v3/tlskey/refresh", 201, CertNone},
		{"no route", issuedPair(t, s), "GET", "/v3/nothing", 404, CertValid},
	}
	for i, c := range cases {
		request, _ := http.NewRequest(c.method, s.BaseURL()+c.path, nil)
		response, err := client(t, s, c.pair).Do(request)
		if err != nil {
			t.Fatalf("%s: %v", c.name, err)
		}
		response.Body.Close()
		if response.StatusCode != c.status {
			t.Errorf("%s: status %d, want %d", c.name, response.StatusCode, c.status)
		}
		if got := s.Requests()[i].ClientCert; got != c.verdict {
			t.Errorf("%s: verdict %s, want %s", c.name, got, c.verdict)
		}
	}
}

func TestFaults(t *testing.T) {
	s := StartT(t, Case{Routes: []Route{
		{Method: "GET", Path: "/close", Reply: Reply{Fault: FaultClose}},
		{Method: "GET", Path: "/reset", Reply: Reply{Body: strings.Repeat("y", 1000), Fault: FaultReset}},
		{Method: "GET", Path: "/huge", Reply: Reply{Fault: FaultHuge, HugeBytes: 3 << 20}},
		{Method: "GET", Path: "/slow", Reply: Reply{Body: "late", DelayMS: 50}},
	}})
	c := client(t, s, issuedPair(t, s))

	if _, err := c.Get(s.BaseURL() + "/close"); err == nil || !strings.Contains(err.Error(), "EOF") {
		t.Errorf("close: %v", err)
	}
	if response, err := c.Get(s.BaseURL() + "/reset"); err == nil {
		_, err = io.ReadAll(response.Body)
		response.Body.Close()
		if err == nil {
			t.Errorf("reset: the body read without error")
		}
	}
	response, err := c.Get(s.BaseURL() + "/huge")
	if err != nil {
		t.Fatal(err)
	}
	n, err := io.Copy(io.Discard, response.Body)
	response.Body.Close()
	if err != nil || n != 3<<20 {
		t.Errorf("huge: %d bytes, %v", n, err)
	}
	start := time.Now()
	response, err = c.Get(s.BaseURL() + "/slow")
	if err != nil {
		t.Fatal(err)
	}
	response.Body.Close()
	if time.Since(start) < 50*time.Millisecond {
		t.Errorf("the delay was not kept")
	}
}

// Go's own client meets each framing fault with the words that kx's tests
// expect of kx.
func TestFramingFaultsAsGoReadsThem(t *testing.T) {
	cases := []struct {
		fault Fault
		err   string
	}{
		{FaultEndless1xx, "net/http: HTTP/1.x transport connection broken: net/http: too many 1xx informational responses"},
		{FaultLongChunkSize, "header line too long"},
		{FaultLongChunkExtension, "header line too long"},
		{FaultLongTrailer, "http: suspiciously long trailer after chunked body"},
	}
	var routes []Route
	for _, c := range cases {
		routes = append(routes, Route{Method: "GET", Path: "/" + string(c.fault),
			Reply: Reply{Body: "[]", Fault: c.fault, HugeBytes: 1 << 20}})
	}
	s := StartT(t, Case{Routes: routes})
	client := client(t, s, issuedPair(t, s))
	for _, c := range cases {
		response, err := client.Get(s.BaseURL() + "/" + string(c.fault))
		if err == nil {
			_, err = io.ReadAll(response.Body)
			response.Body.Close()
		}
		if err == nil || !strings.HasSuffix(err.Error(), c.err) {
			t.Errorf("%s: %v, want an error ending %q", c.fault, err, c.err)
		}
	}
}

func TestStallEndsAtClose(t *testing.T) {
	s, err := StartAnywhere(Case{Routes: []Route{{Method: "GET", Path: "/stall", Reply: Reply{Fault: FaultStall}}}})
	if err != nil {
		t.Fatal(err)
	}
	done := make(chan error, 1)
	go func() {
		_, err := client(t, s, issuedPair(t, s)).Get(s.BaseURL() + "/stall")
		done <- err
	}()
	for len(s.Requests()) == 0 {
		time.Sleep(10 * time.Millisecond)
	}
	s.Close()
	select {
	case err := <-done:
		if err == nil {
			t.Errorf("a stalled request got a reply")
		}
	case <-time.After(10 * time.Second):
		t.Fatal("the stalled request did not end at Close")
	}
}

func TestUntrustedServerCertificateIsRefused(t *testing.T) {
	s := StartT(t, Case{UntrustedServerCert: true})
	_, err := client(t, s, nil).Get(s.BaseURL() + "/x")
	if err == nil || !strings.Contains(err.Error(), "certificate signed by unknown authority") {
		t.Errorf("got %v", err)
	}
}

func TestWriteUserState(t *testing.T) {
	s := StartT(t, Case{DNSName: "containers.test"})
	home := t.TempDir()
	if err := s.WriteUserState(home, s.Host(), "registry.test"); err != nil {
		t.Fatal(err)
	}
	config, err := os.ReadFile(filepath.Join(home, ".vor", "vor-cfg.ini"))
	if err != nil {
		t.Fatal(err)
	}
	if !strings.HasSuffix(string(config), "reg_host = registry.test\nprog_name = vor\ntkr_host = "+s.Host()+"\n\n") {
		t.Errorf("configuration file:\n%s", config)
	}
	certDir := filepath.Join(home, ".vor", "certs", s.Host())
	info, err := os.Stat(filepath.Join(certDir, "key.pem"))
	if err != nil || info.Mode().Perm() != 0o600 {
		t.Errorf("key.pem: %v %v", info, err)
	}
	pair, err := tls.LoadX509KeyPair(filepath.Join(certDir, "cert.pem"), filepath.Join(certDir, "key.pem"))
	if err != nil {
		t.Fatal(err)
	}
	s.Handle(Route{Method: "GET", Path: "/v3/containers/groups", Reply: Reply{Body: "[]"}})
	response, err := client(t, s, &pair).Get("https://" + s.Host() + ":8443/v3/containers/groups")
	if err != nil {
		t.Fatal(err)
	}
	response.Body.Close()
	if response.StatusCode != 200 || s.Requests()[0].ClientCert != CertValid {
		t.Errorf("status %d, verdict %s", response.StatusCode, s.Requests()[0].ClientCert)
	}
	ca, _ := os.ReadFile(filepath.Join(certDir, "ca.pem"))
	if string(ca) != string(s.CAPEM()) {
		t.Errorf("ca.pem differs from the service's CA")
	}
}

func TestEnrolmentRouteIssuesAWorkingBundle(t *testing.T) {
	s := StartT(t, Case{})
	route, err := s.EnrolmentRoute("registry.test")
	if err != nil {
		t.Fatal(err)
	}
	s.Handle(route)
	request, _ := http.NewRequest("PUT", s.BaseURL()+"/v3/tlskey/refresh", nil)
	response, err := client(t, s, nil).Do(request)
	if err != nil {
		t.Fatal(err)
	}
	defer response.Body.Close()
	var bundle map[string]string
	if err := json.NewDecoder(response.Body).Decode(&bundle); err != nil {
		t.Fatal(err)
	}
	if response.StatusCode != 201 || bundle["reg_host"] != "registry.test" || bundle["ca_cert"] != string(s.CAPEM()) {
		t.Errorf("status %d, bundle %v", response.StatusCode, bundle)
	}
	if _, err := tls.X509KeyPair([]byte(bundle["user_cert"]), []byte(bundle["user_key"])); err != nil {
		t.Errorf("the client pair does not load: %v", err)
	}
}

func TestFreshPairPerRequest(t *testing.T) {
	s := StartT(t, Case{Routes: []Route{{Method: "PUT", Path: "/v3/tlskey/refresh", Anonymous: true,
		Reply: Reply{FreshPairFor: "registry.test"}}}})
	var certs []string
	for i := 0; i < 2; i++ {
		request, _ := http.NewRequest("PUT", s.BaseURL()+"/v3/tlskey/refresh", nil)
		response, err := client(t, s, nil).Do(request)
		if err != nil {
			t.Fatal(err)
		}
		var bundle map[string]string
		err = json.NewDecoder(response.Body).Decode(&bundle)
		response.Body.Close()
		if err != nil || response.StatusCode != 201 || bundle["reg_host"] != "registry.test" {
			t.Fatalf("status %d, bundle %v, %v", response.StatusCode, bundle, err)
		}
		if _, err := tls.X509KeyPair([]byte(bundle["user_cert"]), []byte(bundle["user_key"])); err != nil {
			t.Errorf("the client pair does not load: %v", err)
		}
		certs = append(certs, bundle["user_cert"])
	}
	if certs[0] == certs[1] {
		t.Errorf("two requests got the same client certificate")
	}
}

// Replies held until three requests are in flight: three clients at once
// all get theirs, and the count shows they overlapped.
func TestRepliesAwaitRequestsInFlight(t *testing.T) {
	s := StartT(t, Case{Routes: []Route{{Method: "GET", Path: "/v3/x", Reply: Reply{Body: "ok", AwaitInFlight: 3}}}})
	pair := issuedPair(t, s)
	replies := make(chan string, 3)
	for i := 0; i < 3; i++ {
		go func() {
			replies <- rawExchange(t, s, pair, "GET /v3/x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
		}()
	}
	for i := 0; i < 3; i++ {
		if reply := <-replies; !strings.HasSuffix(reply, "\r\n\r\nok") {
			t.Errorf("reply %q", reply)
		}
	}
	if got := s.MaxInFlight(); got != 3 {
		t.Errorf("at most %d requests in flight, want 3", got)
	}
}

// A reply to HEAD carries the headers alone, so the next reply on the same
// connection is read as the reply to the next request.
func TestHeadReplyHasNoBody(t *testing.T) {
	s := StartT(t, Case{Routes: []Route{
		{Method: "HEAD", Path: "/v3/x", Reply: Reply{Body: "not sent"}},
		{Method: "GET", Path: "/v3/y", Reply: Reply{Body: "second"}},
	}})
	reply := rawExchange(t, s, issuedPair(t, s),
		"HEAD /v3/x HTTP/1.1\r\nHost: x\r\n\r\nGET /v3/y HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
	want := "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"
	if reply != want {
		t.Errorf("replies %q, want %q", reply, want)
	}
}

func TestLoadCase(t *testing.T) {
	path := filepath.Join(t.TempDir(), "case.json")
	os.WriteFile(path, []byte(`{"dns_name":"svc.test","routes":[{"method":"GET","path":"/v3/x","query":"a=1","status":404,"body_json":{"b":[1, 2]}}]}`), 0o644)
	c, err := LoadCase(path)
	if err != nil {
		t.Fatal(err)
	}
	if c.DNSName != "svc.test" || len(c.Routes) != 1 || *c.Routes[0].Query != "a=1" || c.Routes[0].Status != 404 ||
		string(replyBody(c.Routes[0].Reply)) != `{"b":[1,2]}` {
		t.Errorf("case %+v", c)
	}
	os.WriteFile(path, []byte(`{"routes":[{"methd":"GET"}]}`), 0o644)
	if _, err := LoadCase(path); err == nil {
		t.Errorf("an unknown key was accepted")
	}
}
