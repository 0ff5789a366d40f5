// Package dnsstub is a stand-in DNS server for kx's black-box tests and
// benchmarks: it listens on port 53 (UDP and TCP) of one loopback address,
// answers A questions from a table of names, answers other types with no
// records, says that names outside the table do not exist, and records every
// question. It may hold every answer for a while, as a distant server would;
// answers are held side by side, so two questions asked at once are answered
// at once.
//
//	dns := dnsstub.StartT(t, map[string]string{"svc.kx.test": "127.0.3.7"})
//	// resolv.conf: "nameserver " + dns.Addr()
//	dns.Questions()  // "svc.kx.test A", "svc.kx.test AAAA"
//
// Port 53 is a privileged port: the tests run as root.
package dnsstub

import (
	"encoding/binary"
	"fmt"
	"io"
	"net"
	"strings"
	"sync"
	"testing"
	"time"

	"kx/testbed/servicelib"
)

// Server is one running stand-in.
type Server struct {
	addr    string
	records map[string]net.IP
	delay   time.Duration
	udp     net.PacketConn
	tcp     net.Listener
	done    sync.WaitGroup

	mu        sync.Mutex
	questions []string
}

// StartT starts a server on a free loopback address for one test, with
// records from lower-case names to IPv4 addresses, and stops it when the
// test ends.
func StartT(t testing.TB, records map[string]string) *Server {
	t.Helper()
	s, err := Start(records, 0)
	if err != nil {
		t.Fatalf("starting the stand-in DNS server (port 53 needs root): %v", err)
	}
	t.Cleanup(s.Close)
	return s
}

// Start starts a server on a free loopback address that holds each answer
// for delay; Close stops it.
func Start(records map[string]string, delay time.Duration) (*Server, error) {
	table := map[string]net.IP{}
	for name, address := range records {
		table[strings.ToLower(name)] = net.ParseIP(address).To4()
	}
	var s *Server
	err := servicelib.OnFreeLoopback(func(ip string) (err error) {
		s, err = listen(ip, table, delay)
		return err
	})
	return s, err
}

func listen(ip string, records map[string]net.IP, delay time.Duration) (*Server, error) {
	address := net.JoinHostPort(ip, "53")
	udp, err := net.ListenPacket("udp4", address)
	if err != nil {
		return nil, err
	}
	tcp, err := net.Listen("tcp4", address)
	if err != nil {
		udp.Close()
		return nil, err
	}
	s := &Server{addr: ip, records: records, delay: delay, udp: udp, tcp: tcp}
	s.done.Add(2)
	go s.serveUDP()
	go s.serveTCP()
	return s, nil
}

// Addr is the server's address, for a nameserver line.
func (s *Server) Addr() string { return s.addr }

// Questions is every question received, in order, as "name TYPE".
func (s *Server) Questions() []string {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]string(nil), s.questions...)
}

// Close stops the server and waits for the answers it holds.
func (s *Server) Close() {
	s.udp.Close()
	s.tcp.Close()
	s.done.Wait()
}

func (s *Server) serveUDP() {
	defer s.done.Done()
	buffer := make([]byte, 512)
	for {
		n, peer, err := s.udp.ReadFrom(buffer)
		if err != nil {
			return
		}
		if reply := s.answer(buffer[:n]); reply != nil {
			s.done.Add(1)
			go func() {
				defer s.done.Done()
				time.Sleep(s.delay)
				s.udp.WriteTo(reply, peer)
			}()
		}
	}
}

func (s *Server) serveTCP() {
	defer s.done.Done()
	for {
		conn, err := s.tcp.Accept()
		if err != nil {
			return
		}
		conn.SetDeadline(time.Now().Add(5 * time.Second))
		var length [2]byte
		query := make([]byte, 512)
		if _, err := io.ReadFull(conn, length[:]); err == nil {
			query = query[:min(int(binary.BigEndian.Uint16(length[:])), len(query))]
			if _, err := io.ReadFull(conn, query); err == nil {
				if reply := s.answer(query); reply != nil {
					time.Sleep(s.delay)
					conn.Write(append(binary.BigEndian.AppendUint16(nil, uint16(len(reply))), reply...))
				}
			}
		}
		conn.Close()
	}
}

func min(a, b int) int {
	if a < b {
		return a
	}
	return b
}

var typeNames = map[uint16]string{1: "A", 28: "AAAA"}

// answer builds the reply to one query, or nil for a message it cannot read.
func (s *Server) answer(query []byte) []byte {
	if len(query) < 12 || binary.BigEndian.Uint16(query[4:]) != 1 {
		return nil
	}
	var labels []string
	at := 12
	for at < len(query) && query[at] != 0 {
		length := int(query[at])
		if length > 63 || at+1+length > len(query) {
			return nil
		}
		labels = append(labels, string(query[at+1:at+1+length]))
		at += 1 + length
	}
	if at+5 > len(query) {
		return nil
	}
	name := strings.ToLower(strings.Join(labels, "."))
	qtype := binary.BigEndian.Uint16(query[at+1:])
	question := query[12 : at+5]
	typeName, ok := typeNames[qtype]
	if !ok {
		typeName = fmt.Sprint(qtype)
	}
	s.mu.Lock()
	s.questions = append(s.questions, name+" "+typeName)
	s.mu.Unlock()

	address, known := s.records[name]
	flags := uint16(0x8180) // a response, recursion desired and available
	if !known {
		flags |= 3 // no such name
	}
	answers := 0
	if known && qtype == 1 {
		answers = 1
	}
	reply := binary.BigEndian.AppendUint16(nil, binary.BigEndian.Uint16(query))
	for _, field := range []uint16{flags, 1, uint16(answers), 0, 0} {
		reply = binary.BigEndian.AppendUint16(reply, field)
	}
	reply = append(reply, question...)
	if answers == 1 {
		// The question's name by pointer, type A, class IN, a minute, four bytes.
		reply = append(reply, 0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4)
		reply = append(reply, address...)
	}
	return reply
}
