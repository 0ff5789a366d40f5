// Package dnsstub is a stand-in DNS server for kx's black-box tests and
// benchmarks: it listens on port 53 (UDP and TCP) of one loopback address,
// answers A questions from a table of names, answers other types with no
// records, says that names outside the table do not exist, and records every
// question. It may hold every answer for a while, as a distant server would;
// answers are held side by side, so two questions asked at once are answered
// at once.
//
// A Config gives it the faults of the networks users have: a connection
// tracker that drops the second of two queries from one source port, a
// server reachable over one transport only, an authoritative-only server
// that answers with a lame referral, replies too long for a plain datagram
// but within what EDNS(0) offers, and an address of its own choosing (a
// link-local one, say).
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

// Transport is how the server treats one of UDP and TCP.
type Transport int

const (
	Answer Transport = iota // answers every question
	Silent                  // takes questions and never answers (a filtered port)
	Closed                  // not listening: the kernel refuses
)

// Config is a server's table and faults.
type Config struct {
	// Records maps lower-case names to their IPv4 addresses, in the order
	// they are answered.
	Records map[string][]string
	Delay   time.Duration // how long each answer is held
	// DropRepeatsWithin drops a query that comes from the same address and
	// port as one before it within this time, as some NATs and connection
	// trackers do; 0 drops none.
	DropRepeatsWithin time.Duration
	UDP, TCP          Transport
	// Lame answers every question with a lame referral: no error, no
	// answer, neither authority nor recursion.
	Lame bool
	// PadTo pads every reply with records of another name to at least this
	// many bytes. Over UDP a reply longer than the query offers (512 bytes
	// without EDNS) goes out truncated.
	PadTo int
	// Address is where to listen ("fe80::53%lo"); empty for a free loopback
	// address.
	Address string
}

// Server is one running stand-in.
type Server struct {
	addr    string
	config  Config
	records map[string][]net.IP
	udp     net.PacketConn
	tcp     net.Listener
	done    sync.WaitGroup

	mu        sync.Mutex
	questions []string
	dropped   int
	lastSeen  map[string]time.Time
	held      []net.Conn
}

// StartT starts a server on a free loopback address for one test, with
// records from lower-case names to IPv4 addresses, and stops it when the
// test ends.
func StartT(t testing.TB, records map[string]string) *Server {
	t.Helper()
	return StartConfigT(t, Config{Records: table(records)})
}

// StartConfigT starts a server as config says for one test.
func StartConfigT(t testing.TB, config Config) *Server {
	t.Helper()
	s, err := StartConfig(config)
	if err != nil {
		t.Fatalf("starting the stand-in DNS server (port 53 needs root): %v", err)
	}
	t.Cleanup(s.Close)
	return s
}

// Start starts a server on a free loopback address that holds each answer
// for delay; Close stops it.
func Start(records map[string]string, delay time.Duration) (*Server, error) {
	return StartConfig(Config{Records: table(records), Delay: delay})
}

func table(records map[string]string) map[string][]string {
	lists := map[string][]string{}
	for name, address := range records {
		lists[name] = []string{address}
	}
	return lists
}

// StartConfig starts a server as config says; Close stops it.
func StartConfig(config Config) (*Server, error) {
	records := map[string][]net.IP{}
	for name, addresses := range config.Records {
		for _, address := range addresses {
			records[strings.ToLower(name)] = append(records[strings.ToLower(name)], net.ParseIP(address).To4())
		}
	}
	if config.Address != "" {
		return listen(config.Address, config, records)
	}
	var s *Server
	err := servicelib.OnFreeLoopback(func(ip string) (err error) {
		s, err = listen(ip, config, records)
		return err
	})
	return s, err
}

func listen(ip string, config Config, records map[string][]net.IP) (*Server, error) {
	s := &Server{addr: ip, config: config, records: records, lastSeen: map[string]time.Time{}}
	address := net.JoinHostPort(ip, "53")
	var err error
	if config.UDP != Closed {
		if s.udp, err = net.ListenPacket("udp", address); err != nil {
			return nil, err
		}
		s.done.Add(1)
		go s.serveUDP()
	}
	if config.TCP != Closed {
		if s.tcp, err = net.Listen("tcp", address); err != nil {
			s.Close()
			return nil, err
		}
		s.done.Add(1)
		go s.serveTCP()
	}
	return s, nil
}

// Addr is the server's address, for a nameserver line.
func (s *Server) Addr() string { return s.addr }

// Questions is every question received, in order, as "name TYPE", dropped
// ones included.
func (s *Server) Questions() []string {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]string(nil), s.questions...)
}

// Dropped is how many queries DropRepeatsWithin dropped.
func (s *Server) Dropped() int {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.dropped
}

// Close stops the server and waits for the answers it holds.
func (s *Server) Close() {
	if s.udp != nil {
		s.udp.Close()
	}
	if s.tcp != nil {
		s.tcp.Close()
	}
	s.mu.Lock()
	for _, conn := range s.held {
		conn.Close()
	}
	s.mu.Unlock()
	s.done.Wait()
}

// drops reports whether a query from peer is a repeat to drop.
func (s *Server) drops(peer net.Addr) bool {
	if s.config.DropRepeatsWithin == 0 {
		return false
	}
	s.mu.Lock()
	defer s.mu.Unlock()
	now := time.Now()
	last, seen := s.lastSeen[peer.String()]
	s.lastSeen[peer.String()] = now
	if seen && now.Sub(last) < s.config.DropRepeatsWithin {
		s.dropped++
		return true
	}
	return false
}

func (s *Server) serveUDP() {
	defer s.done.Done()
	buffer := make([]byte, 1500)
	for {
		n, peer, err := s.udp.ReadFrom(buffer)
		if err != nil {
			return
		}
		reply, limit := s.answer(buffer[:n])
		if reply == nil || s.drops(peer) || s.config.UDP == Silent {
			continue
		}
		if len(reply) > limit {
			reply = truncated(reply)
		}
		s.done.Add(1)
		go func() {
			defer s.done.Done()
			time.Sleep(s.config.Delay)
			s.udp.WriteTo(reply, peer)
		}()
	}
}

func (s *Server) serveTCP() {
	defer s.done.Done()
	for {
		conn, err := s.tcp.Accept()
		if err != nil {
			return
		}
		if s.config.TCP == Silent {
			// Read the question, answer nothing, and keep the connection
			// open until the server closes.
			s.mu.Lock()
			s.held = append(s.held, conn)
			s.mu.Unlock()
			go s.answer(readMessage(conn))
			continue
		}
		conn.SetDeadline(time.Now().Add(5 * time.Second))
		if reply, _ := s.answer(readMessage(conn)); reply != nil {
			time.Sleep(s.config.Delay)
			conn.Write(append(binary.BigEndian.AppendUint16(nil, uint16(len(reply))), reply...))
		}
		conn.Close()
	}
}

// readMessage reads one length-prefixed message, or nil.
func readMessage(conn net.Conn) []byte {
	var length [2]byte
	if _, err := io.ReadFull(conn, length[:]); err != nil {
		return nil
	}
	message := make([]byte, binary.BigEndian.Uint16(length[:]))
	if _, err := io.ReadFull(conn, message); err != nil {
		return nil
	}
	return message
}

// truncated is reply's header and question with the TC bit set.
func truncated(reply []byte) []byte {
	at := 12
	for at < len(reply) && reply[at] != 0 {
		at += 1 + int(reply[at])
	}
	cut := append([]byte(nil), reply[:at+5]...)
	cut[2] |= 0x02
	binary.BigEndian.PutUint16(cut[6:], 0)
	binary.BigEndian.PutUint16(cut[8:], 0)
	binary.BigEndian.PutUint16(cut[10:], 0)
	return cut
}

var typeNames = map[uint16]string{1: "A", 28: "AAAA"}

// answer builds the reply to one query and the most a datagram may carry
// (the query's EDNS(0) payload, else 512), or nil for a message it cannot
// read.
func (s *Server) answer(query []byte) ([]byte, int) {
	if len(query) < 12 || binary.BigEndian.Uint16(query[4:]) != 1 {
		return nil, 0
	}
	var labels []string
	at := 12
	for at < len(query) && query[at] != 0 {
		length := int(query[at])
		if length > 63 || at+1+length > len(query) {
			return nil, 0
		}
		labels = append(labels, string(query[at+1:at+1+length]))
		at += 1 + length
	}
	if at+5 > len(query) {
		return nil, 0
	}
	name := strings.ToLower(strings.Join(labels, "."))
	qtype := binary.BigEndian.Uint16(query[at+1:])
	question := query[12 : at+5]
	limit := 512
	// The root's OPT record right after the question: its class is the payload.
	if opt := query[at+5:]; len(opt) >= 5 && opt[0] == 0 && binary.BigEndian.Uint16(opt[1:]) == 41 {
		if payload := int(binary.BigEndian.Uint16(opt[3:])); payload > limit {
			limit = payload
		}
	}
	typeName, ok := typeNames[qtype]
	if !ok {
		typeName = fmt.Sprint(qtype)
	}
	s.mu.Lock()
	s.questions = append(s.questions, name+" "+typeName)
	s.mu.Unlock()
	return s.reply(query, question, name, qtype), limit
}

func (s *Server) reply(query, question []byte, name string, qtype uint16) []byte {
	addresses, known := s.records[name]
	flags := uint16(0x8180) // a response, recursion desired and available
	if !known {
		flags |= 3 // no such name
	}
	var answers []net.IP
	if known && qtype == 1 {
		answers = addresses
	}
	if s.config.Lame {
		flags, answers = 0x8100, nil
	}
	var records []byte
	count := 0
	for _, address := range answers {
		// The question's name by pointer, type A, class IN, a minute, four bytes.
		records = append(records, 0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4)
		records = append(records, address...)
		count++
	}
	// Text records of "pad" under the root, which no question asks for.
	pad := []byte{3, 'p', 'a', 'd', 0, 0, 16, 0, 1, 0, 0, 0, 60, 0, 4, 3, 'p', 'a', 'd'}
	for size := 12 + len(question) + len(records); s.config.PadTo > 0 && size < s.config.PadTo; size += len(pad) {
		records = append(records, pad...)
		count++
	}
	reply := binary.BigEndian.AppendUint16(nil, binary.BigEndian.Uint16(query))
	for _, field := range []uint16{flags, 1, uint16(count), 0, 0} {
		reply = binary.BigEndian.AppendUint16(reply, field)
	}
	reply = append(reply, question...)
	return append(reply, records...)
}
