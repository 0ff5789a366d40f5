// Package proxylib holds the stand-in proxies that kx's black-box tests put
// between kx and the stand-in service: an HTTP CONNECT proxy, spoken to over
// plain TCP (http://) or over TLS (https://), and a SOCKS5 proxy with the
// username/password method.
//
// A proxy listens on 127.0.0.1, leads every tunnel to one upstream address
// whatever target the client names (so a target name need not resolve
// anywhere), and records each visit: the target as the client named it and
// the credentials it presented. With User set it refuses clients without
// those credentials, as a real proxy would: 407 for CONNECT, a failed
// RFC 1929 exchange (or no acceptable method) for SOCKS5.
//
//	p := proxylib.StartT(t, proxylib.Config{Kind: proxylib.SOCKS5,
//		Upstream: svc.Host() + ":8443", User: "ann", Password: "pw"})
//	env := "HTTPS_PROXY=socks5://ann:pw@" + p.Addr()
//	... run kx ...
//	p.Visits()[0].Target == "certs.kx.test:8443"
package proxylib

import (
	"bufio"
	"crypto/tls"
	"encoding/base64"
	"errors"
	"fmt"
	"io"
	"net"
	"net/http"
	"strconv"
	"sync"
	"testing"
	"time"
)

// Kind is the protocol a proxy speaks.
type Kind string

const (
	HTTP   Kind = "http"   // CONNECT over TCP
	HTTPS  Kind = "https"  // CONNECT over TLS
	SOCKS5 Kind = "socks5" // RFC 1928, with RFC 1929 when User is set
)

// Config says how a proxy behaves.
type Config struct {
	Kind     Kind
	Upstream string // "host:port" that every tunnel leads to
	// Credentials the proxy insists on; none when User is empty.
	User     string
	Password string
	// The certificate an HTTPS proxy presents.
	Certificate tls.Certificate
	// Header fields added to the proxy's reply to a CONNECT that it grants.
	GrantHeaders [][2]string
	// Take each CONNECT and never answer it, for as long as the client stays.
	Mute bool
}

// Visit is what one client asked of the proxy.
type Visit struct {
	Target        string // "host:port" as named by the client
	AddressType   string // SOCKS5: "name", "ipv4" or "ipv6"
	Authorization string // CONNECT: the Proxy-Authorization header
	Methods       []byte // SOCKS5: the authentication methods offered
	User          string // SOCKS5: the RFC 1929 user and password
	Password      string
	Refused       bool // the credentials were wrong or missing
}

// Proxy is one running stand-in.
type Proxy struct {
	config   Config
	listener net.Listener

	mu     sync.Mutex
	visits []Visit
	wg     sync.WaitGroup
}

// ioLimit bounds a visit that stalls.
const ioLimit = time.Minute

// Start runs a proxy on a free port of 127.0.0.1.
func Start(c Config) (*Proxy, error) {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return nil, err
	}
	if c.Kind == HTTPS {
		listener = tls.NewListener(listener, &tls.Config{Certificates: []tls.Certificate{c.Certificate}})
	}
	p := &Proxy{config: c, listener: listener}
	p.wg.Add(1)
	go p.acceptLoop()
	return p, nil
}

// StartT runs a proxy for one test and closes it when the test ends.
func StartT(t testing.TB, c Config) *Proxy {
	t.Helper()
	p, err := Start(c)
	if err != nil {
		t.Fatalf("starting the stand-in proxy: %v", err)
	}
	t.Cleanup(func() { p.Close() })
	return p
}

// Addr is "127.0.0.1:PORT".
func (p *Proxy) Addr() string { return p.listener.Addr().String() }

// Visits returns the visits so far, in order.
func (p *Proxy) Visits() []Visit {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([]Visit(nil), p.visits...)
}

// Close stops accepting and waits for open tunnels, at most a few seconds.
func (p *Proxy) Close() error {
	err := p.listener.Close()
	done := make(chan struct{})
	go func() { p.wg.Wait(); close(done) }()
	select {
	case <-done:
	case <-time.After(5 * time.Second):
	}
	return err
}

func (p *Proxy) acceptLoop() {
	defer p.wg.Done()
	for {
		conn, err := p.listener.Accept()
		if err != nil {
			return
		}
		p.wg.Add(1)
		go func() {
			defer p.wg.Done()
			defer conn.Close()
			conn.SetDeadline(time.Now().Add(ioLimit))
			var visit Visit
			var upstream net.Conn
			var err error
			if p.config.Kind == SOCKS5 {
				upstream, err = p.socks5(conn, &visit)
			} else {
				upstream, err = p.connect(conn, &visit)
			}
			p.mu.Lock()
			p.visits = append(p.visits, visit)
			p.mu.Unlock()
			if err != nil {
				return
			}
			defer upstream.Close()
			relay(conn, upstream)
		}()
	}
}

// relay copies both ways until either side ends.
func relay(a, b net.Conn) {
	done := make(chan struct{}, 2)
	go func() { io.Copy(a, b); done <- struct{}{} }()
	go func() { io.Copy(b, a); done <- struct{}{} }()
	<-done
}

func (p *Proxy) dialUpstream() (net.Conn, error) {
	return net.DialTimeout("tcp", p.config.Upstream, ioLimit)
}

// connect serves one HTTP CONNECT.
func (p *Proxy) connect(conn net.Conn, visit *Visit) (net.Conn, error) {
	reader := bufio.NewReader(conn)
	request, err := http.ReadRequest(reader)
	if err != nil {
		return nil, err
	}
	visit.Target = request.RequestURI
	visit.Authorization = request.Header.Get("Proxy-Authorization")
	if p.config.Mute {
		conn.SetDeadline(time.Time{})
		io.Copy(io.Discard, reader)
		return nil, errors.New("mute")
	}
	if request.Method != http.MethodConnect {
		io.WriteString(conn, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
		return nil, errors.New("not a CONNECT")
	}
	if p.config.User != "" {
		want := "Basic " + base64.StdEncoding.EncodeToString([]byte(p.config.User+":"+p.config.Password))
		if visit.Authorization != want {
			visit.Refused = true
			io.WriteString(conn, "HTTP/1.1 407 Proxy Authentication Required\r\n"+
				"Proxy-Authenticate: Basic realm=\"stand-in\"\r\nContent-Length: 0\r\n\r\n")
			return nil, errors.New("refused")
		}
	}
	upstream, err := p.dialUpstream()
	if err != nil {
		io.WriteString(conn, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
		return nil, err
	}
	granted := "HTTP/1.1 200 Connection established\r\n"
	for _, field := range p.config.GrantHeaders {
		granted += field[0] + ": " + field[1] + "\r\n"
	}
	io.WriteString(conn, granted+"\r\n")
	return upstream, nil
}

// SOCKS5 wire values.
const (
	socksVersion       = 5
	methodNone         = 0x00
	methodUserPassword = 0x02
	methodNoAcceptable = 0xFF
)

// socks5 serves one SOCKS5 CONNECT.
func (p *Proxy) socks5(conn net.Conn, visit *Visit) (net.Conn, error) {
	head := make([]byte, 2)
	if _, err := io.ReadFull(conn, head); err != nil {
		return nil, err
	}
	if head[0] != socksVersion {
		return nil, fmt.Errorf("SOCKS version %d", head[0])
	}
	visit.Methods = make([]byte, head[1])
	if _, err := io.ReadFull(conn, visit.Methods); err != nil {
		return nil, err
	}
	method := byte(methodNone)
	if p.config.User != "" {
		method = methodNoAcceptable
		for _, offered := range visit.Methods {
			if offered == methodUserPassword {
				method = methodUserPassword
			}
		}
	}
	if _, err := conn.Write([]byte{socksVersion, method}); err != nil {
		return nil, err
	}
	switch method {
	case methodNoAcceptable:
		visit.Refused = true
		return nil, errors.New("no acceptable method")
	case methodUserPassword:
		if err := p.socksLogin(conn, visit); err != nil {
			return nil, err
		}
	}

	request := make([]byte, 4)
	if _, err := io.ReadFull(conn, request); err != nil {
		return nil, err
	}
	var host string
	switch request[3] {
	case 1, 4:
		visit.AddressType = map[byte]string{1: "ipv4", 4: "ipv6"}[request[3]]
		address := make([]byte, map[byte]int{1: 4, 4: 16}[request[3]])
		if _, err := io.ReadFull(conn, address); err != nil {
			return nil, err
		}
		host = net.IP(address).String()
	case 3:
		visit.AddressType = "name"
		length := make([]byte, 1)
		if _, err := io.ReadFull(conn, length); err != nil {
			return nil, err
		}
		name := make([]byte, length[0])
		if _, err := io.ReadFull(conn, name); err != nil {
			return nil, err
		}
		host = string(name)
	default:
		conn.Write([]byte{socksVersion, 0x08, 0, 1, 0, 0, 0, 0, 0, 0})
		return nil, fmt.Errorf("address type %d", request[3])
	}
	port := make([]byte, 2)
	if _, err := io.ReadFull(conn, port); err != nil {
		return nil, err
	}
	visit.Target = net.JoinHostPort(host, strconv.Itoa(int(port[0])<<8|int(port[1])))
	upstream, err := p.dialUpstream()
	if err != nil {
		conn.Write([]byte{socksVersion, 0x05, 0, 1, 0, 0, 0, 0, 0, 0})
		return nil, err
	}
	// Succeeded, bound to the upstream connection's local address.
	bound := upstream.LocalAddr().(*net.TCPAddr)
	reply := append([]byte{socksVersion, 0, 0, 1}, bound.IP.To4()...)
	reply = append(reply, byte(bound.Port>>8), byte(bound.Port))
	if _, err := conn.Write(reply); err != nil {
		upstream.Close()
		return nil, err
	}
	return upstream, nil
}

// socksLogin reads an RFC 1929 request and answers it.
func (p *Proxy) socksLogin(conn net.Conn, visit *Visit) error {
	readField := func() (string, error) {
		length := make([]byte, 1)
		if _, err := io.ReadFull(conn, length); err != nil {
			return "", err
		}
		field := make([]byte, length[0])
		_, err := io.ReadFull(conn, field)
		return string(field), err
	}
	version := make([]byte, 1)
	if _, err := io.ReadFull(conn, version); err != nil {
		return err
	}
	var err error
	if visit.User, err = readField(); err != nil {
		return err
	}
	if visit.Password, err = readField(); err != nil {
		return err
	}
	if visit.User != p.config.User || visit.Password != p.config.Password {
		visit.Refused = true
		conn.Write([]byte{1, 1})
		return errors.New("wrong credentials")
	}
	_, err = conn.Write([]byte{1, 0})
	return err
}
