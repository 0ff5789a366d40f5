// Package servicelib is the stand-in container service that kx's black-box
// tests and demo talk to.
//
// A Service listens with TLS on port 8443 of one loopback address (Linux
// routes all of 127.0.0.0/8 to lo, so tests run side by side, each on its own
// address, and kx needs no test-only port). It makes its own CA and a server
// certificate naming that address (and a DNS name when asked), asks every
// client for a certificate and checks it against its CA, answers from a
// script of routes, and records every request exactly as it arrived.
//
//	svc := servicelib.StartT(t, servicelib.Case{Routes: []servicelib.Route{
//		{Method: "GET", Path: "/v3/containers/groups", Reply: servicelib.Reply{Body: "[]"}},
//	}})
//	home := t.TempDir()
//	svc.WriteUserState(home, svc.Host(), "registry.test")  // an initialised user
//	... run kx with HOME=home ...
//	reqs := svc.Requests()  // method, raw path and query, headers, body, certificate verdict
//
// A route answers only clients that presented a certificate the CA issued,
// unless it is Anonymous (the certificate request of init presents none);
// others get 403. Requests that match no route get 404. A reply can be
// delayed, held until a number of requests are in flight at once, sent
// chunked, or replaced by a fault: "close" (close before the status line),
// "reset" (reset in the middle of the body), "huge" (a body of HugeBytes, 80
// MiB by default), "stall" (never answer, until Close), "endless-1xx" (100
// Continue until the client leaves), or a chunked body with one framing line
// padded by HugeBytes: "long-chunk-size" (leading zeros), "long-extension"
// or "long-trailer". A reply to HEAD
// carries the headers alone. The service counts the requests in flight (read
// and not yet answered) and keeps the most there were at once.
package servicelib

import (
	"bytes"
	"crypto/tls"
	"crypto/x509"
	"encoding/json"
	"errors"
	"fmt"
	"math/rand"
	"net"
	"net/http"
	"os"
	"sync"
	"syscall"
	"testing"
	"time"
)

// Port is the service port that kx's service URLs name.
const Port = 8443

// Fault replaces a reply with a misbehaving connection.
type Fault string

const (
	FaultNone  Fault = ""
	FaultClose Fault = "close" // close before the status line
	FaultReset Fault = "reset" // reset after half of the body
	FaultHuge  Fault = "huge"  // a body of HugeBytes, chunked when Reply.Chunked
	FaultStall Fault = "stall" // never answer
	// 100 Continue without end, until the client leaves.
	FaultEndless1xx Fault = "endless-1xx"
	// The body chunked, with HugeBytes of padding in one framing line.
	FaultLongChunkSize      Fault = "long-chunk-size" // leading zeros in the size
	FaultLongChunkExtension Fault = "long-extension"  // a chunk extension
	FaultLongTrailer        Fault = "long-trailer"    // a trailer field
)

// Reply is what a route answers.
type Reply struct {
	Status    int             `json:"status,omitempty"`     // default 200
	Reason    string          `json:"reason,omitempty"`     // default Go's text for Status
	Headers   [][2]string     `json:"headers,omitempty"`    // written in this order
	Body      string          `json:"body,omitempty"`       // written byte for byte
	BodyJSON  json.RawMessage `json:"body_json,omitempty"`  // a JSON value, written as its text
	Chunked   bool            `json:"chunked,omitempty"`    // chunked transfer coding
	BareLF    bool            `json:"bare_lf,omitempty"`    // head lines end in LF alone
	DelayMS   int             `json:"delay_ms,omitempty"`   // wait before answering
	Fault     Fault           `json:"fault,omitempty"`      // see Fault
	HugeBytes int64           `json:"huge_bytes,omitempty"` // body size of FaultHuge
	// Hold the reply until this many requests are in flight at once (or, if
	// that never happens, for maxAwait): proof by count that they overlap.
	AwaitInFlight int `json:"await_in_flight,omitempty"`
	// Answer 201 with an enrolment bundle (see EnrolmentRoute) holding a
	// client pair issued for this one request, and this registry host.
	FreshPairFor string `json:"fresh_pair_for,omitempty"`
}

// Route scripts the reply to one method and raw path (as on the request
// line, escapes included), and optionally one raw query.
type Route struct {
	Method    string  `json:"method"`
	Path      string  `json:"path"`
	Query     *string `json:"query,omitempty"`     // nil matches any query, or none
	Anonymous bool    `json:"anonymous,omitempty"` // answer without a valid client certificate
	Reply
}

// Case is a whole script, as a Go value or a JSON case file.
type Case struct {
	DNSName string  `json:"dns_name,omitempty"` // a DNS name for the server certificate
	Routes  []Route `json:"routes,omitempty"`
	// UntrustedServerCert makes the server present a self-signed certificate
	// that no file written by the service trusts.
	UntrustedServerCert bool `json:"untrusted_server_cert,omitempty"`
}

// CertVerdict says what client certificate a request came with.
type CertVerdict string

const (
	CertNone    CertVerdict = "none"
	CertValid   CertVerdict = "valid"   // issued by the service's CA
	CertInvalid CertVerdict = "invalid" // presented, but not issued by it
)

// Request is one recorded request.
type Request struct {
	Method     string
	Path       string // raw, as on the request line
	RawQuery   string
	HasQuery   bool        // a "?" was present, even with nothing after it
	Header     http.Header // canonical names
	RawHead    string      // request line and header lines exactly as received
	Body       []byte
	ClientCert CertVerdict
}

// Line is the request as "METHOD path" or "METHOD path?query", raw as it was
// sent.
func (r Request) Line() string {
	if r.HasQuery {
		return r.Method + " " + r.Path + "?" + r.RawQuery
	}
	return r.Method + " " + r.Path
}

// Service is one running stand-in.
type Service struct {
	addr     string
	ca       *authority
	serverPE []byte
	listener net.Listener

	mu              sync.Mutex
	routes          []Route
	requests        []Request
	handshakeErrors []string
	conns           map[net.Conn]bool
	inFlight        int
	maxInFlight     int
	awaiting        map[chan struct{}]int // replies held, until the count in flight reaches the value
	closed          chan struct{}
	wg              sync.WaitGroup
}

// LoadCase reads a JSON case file; unknown keys are an error.
func LoadCase(path string) (Case, error) {
	var c Case
	data, err := os.ReadFile(path)
	if err != nil {
		return c, err
	}
	decoder := json.NewDecoder(bytes.NewReader(data))
	decoder.DisallowUnknownFields()
	if err := decoder.Decode(&c); err != nil {
		return c, fmt.Errorf("%s: %v", path, err)
	}
	return c, nil
}

// Start runs a service on ip (a loopback address such as "127.0.3.7"), port 8443.
func Start(ip string, c Case) (*Service, error) {
	parsed := net.ParseIP(ip)
	if parsed == nil || !parsed.IsLoopback() {
		return nil, fmt.Errorf("servicelib: %q is not a loopback address", ip)
	}
	ca, err := newAuthority("kx stand-in CA")
	if err != nil {
		return nil, err
	}
	certificate, certPEM, err := ca.serverCertificate(parsed, c.DNSName)
	if err != nil {
		return nil, err
	}
	if c.UntrustedServerCert {
		stranger, err := newAuthority("unrelated")
		if err != nil {
			return nil, err
		}
		if certificate, certPEM, err = stranger.serverCertificate(parsed, c.DNSName); err != nil {
			return nil, err
		}
	}
	listener, err := net.Listen("tcp", net.JoinHostPort(ip, fmt.Sprint(Port)))
	if err != nil {
		return nil, err
	}
	s := &Service{
		addr:     ip,
		ca:       ca,
		serverPE: certPEM,
		routes:   append([]Route(nil), c.Routes...),
		conns:    map[net.Conn]bool{},
		awaiting: map[chan struct{}]int{},
		closed:   make(chan struct{}),
	}
	s.listener = tls.NewListener(listener, &tls.Config{
		Certificates: []tls.Certificate{certificate},
		ClientAuth:   tls.RequestClientCert,
		MinVersion:   tls.VersionTLS12,
	})
	s.wg.Add(1)
	go s.acceptLoop()
	return s, nil
}

// StartAnywhere runs a service on a free loopback address, trying addresses
// from a random start so that test packages running at once rarely meet.
func StartAnywhere(c Case) (*Service, error) {
	var s *Service
	err := OnFreeLoopback(func(ip string) (err error) {
		s, err = Start(ip, c)
		return err
	})
	return s, err
}

// OnFreeLoopback calls listen with loopback addresses from a random start
// until it succeeds or fails for another reason than an address in use.
func OnFreeLoopback(listen func(ip string) error) error {
	start := rand.New(rand.NewSource(time.Now().UnixNano() ^ int64(os.Getpid()))).Intn(1 << 20)
	var lastErr error
	for attempt := 0; attempt < 200; attempt++ {
		n := start + attempt
		lastErr = listen(fmt.Sprintf("127.%d.%d.%d", 1+n>>16%250, n>>8%256, 2+n%250))
		if !errors.Is(lastErr, syscall.EADDRINUSE) {
			return lastErr
		}
	}
	return lastErr
}

// StartT runs a service on a free loopback address for one test and closes
// it when the test ends.
func StartT(t testing.TB, c Case) *Service {
	t.Helper()
	s, err := StartAnywhere(c)
	if err != nil {
		t.Fatalf("starting the stand-in service: %v", err)
	}
	t.Cleanup(func() { s.Close() })
	return s
}

// Host is the service host as kx's configuration holds it (tkr_host).
func (s *Service) Host() string { return s.addr }

// BaseURL is "https://ADDR:8443".
func (s *Service) BaseURL() string { return fmt.Sprintf("https://%s:%d", s.addr, Port) }

// CAPEM is the CA certificate that issued the server and client certificates.
func (s *Service) CAPEM() []byte { return append([]byte(nil), s.ca.certPEM...) }

// ServerCertPEM is the certificate the server presents.
func (s *Service) ServerCertPEM() []byte { return append([]byte(nil), s.serverPE...) }

// IssueClientPair makes a client certificate and key signed by the CA.
func (s *Service) IssueClientPair() (certPEM, keyPEM []byte, err error) {
	return s.ca.issue("kx user", nil, nil, x509.ExtKeyUsageClientAuth)
}

// IssueServerCertificate makes a server certificate for ip signed by the CA,
// for another stand-in (a proxy) that clients trust as they trust the service.
func (s *Service) IssueServerCertificate(ip net.IP) (tls.Certificate, error) {
	certificate, _, err := s.ca.serverCertificate(ip, "")
	return certificate, err
}

// UntrustedServerCertificate makes a server certificate for ip signed by a
// CA of its own that no file written by any service trusts.
func UntrustedServerCertificate(ip net.IP) (tls.Certificate, error) {
	stranger, err := newAuthority("unrelated")
	if err != nil {
		return tls.Certificate{}, err
	}
	certificate, _, err := stranger.serverCertificate(ip, "")
	return certificate, err
}

// Handle adds a route; it takes precedence over earlier ones for the same request.
func (s *Service) Handle(r Route) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.routes = append(s.routes, r)
}

// Requests returns the requests received so far, in order.
func (s *Service) Requests() []Request {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]Request(nil), s.requests...)
}

// MaxInFlight is the most requests that were in flight at once so far.
func (s *Service) MaxInFlight() int {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.maxInFlight
}

// HandshakeErrors returns the TLS handshakes that failed, such as a client
// that refused the server's certificate.
func (s *Service) HandshakeErrors() []string {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]string(nil), s.handshakeErrors...)
}

// Close stops the service, ends open connections (stalled ones too) and
// waits for them, at most a few seconds.
func (s *Service) Close() error {
	select {
	case <-s.closed:
		return nil
	default:
	}
	close(s.closed)
	err := s.listener.Close()
	s.mu.Lock()
	for conn := range s.conns {
		conn.Close()
	}
	s.mu.Unlock()
	done := make(chan struct{})
	go func() { s.wg.Wait(); close(done) }()
	select {
	case <-done:
	case <-time.After(5 * time.Second):
	}
	return err
}

func (s *Service) acceptLoop() {
	defer s.wg.Done()
	for {
		conn, err := s.listener.Accept()
		if err != nil {
			return
		}
		s.mu.Lock()
		s.conns[conn] = true
		s.mu.Unlock()
		s.wg.Add(1)
		go func() {
			defer s.wg.Done()
			s.serve(conn.(*tls.Conn))
			s.mu.Lock()
			delete(s.conns, conn)
			s.mu.Unlock()
			conn.Close()
		}()
	}
}

func (s *Service) record(r Request) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.requests = append(s.requests, r)
}

// enterFlight counts a request in and releases the held replies whose count
// it completes. A reply that must await n requests in flight, and is not the
// one that completes the count, gets a channel that closes when it is: the
// count is judged as each request enters, so none misses a moment when n
// were in flight because others finished first.
func (s *Service) enterFlight(n int) <-chan struct{} {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.inFlight++
	if s.inFlight > s.maxInFlight {
		s.maxInFlight = s.inFlight
	}
	for release, count := range s.awaiting {
		if s.inFlight >= count {
			close(release)
			delete(s.awaiting, release)
		}
	}
	if n <= s.inFlight {
		return nil
	}
	release := make(chan struct{})
	s.awaiting[release] = n
	return release
}

// leaveFlight counts a request out once it is answered (or given up).
func (s *Service) leaveFlight() {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.inFlight--
}

func (s *Service) recordHandshakeError(err error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.handshakeErrors = append(s.handshakeErrors, err.Error())
}

// route finds the reply for a request; the last matching route wins.
func (s *Service) route(r *Request) (Route, bool) {
	s.mu.Lock()
	defer s.mu.Unlock()
	for i := len(s.routes) - 1; i >= 0; i-- {
		route := s.routes[i]
		if route.Method != r.Method || route.Path != r.Path {
			continue
		}
		if route.Query != nil && *route.Query != r.RawQuery {
			continue
		}
		return route, true
	}
	return Route{}, false
}
