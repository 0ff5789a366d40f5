package hostlib

import (
	"fmt"
	"net"
	"net/rpc"
	"sync"
	"time"
)

// Call is one RPC call the host served: the method without the service
// prefix and its string argument ("" for SetPluginMetadata).
type Call struct {
	Method string `json:"method"`
	Arg    string `json:"arg"`
}

func (c Call) String() string { return fmt.Sprintf("%s(%q)", c.Method, c.Arg) }

// Record is everything the host saw.
type Record struct {
	Calls       []Call          `json:"calls"`
	Metadata    *PluginMetadata `json:"metadata,omitempty"`
	Connections int             `json:"connections"` // accepted TCP connections, the ping included
}

// Server is the host's RPC server: the service CliRpcCmd on 127.0.0.1.
type Server struct {
	listener  net.Listener
	service   *CliRpcCmd
	serving   sync.WaitGroup
	stopped   chan struct{} // closed by Close; ends injected faults that hold a connection
	closeOnce sync.Once

	mu          sync.Mutex
	connections int
}

// Listen starts a server on an ephemeral loopback port.
func Listen(answers Answers) (*Server, error) {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return nil, err
	}
	s := &Server{listener: listener, service: &CliRpcCmd{answers: answers}, stopped: make(chan struct{})}
	rpcServer := rpc.NewServer()
	if err := rpcServer.RegisterName("CliRpcCmd", s.service); err != nil {
		listener.Close()
		return nil, err
	}
	s.serving.Add(1)
	go s.accept(rpcServer)
	return s, nil
}

func (s *Server) accept(rpcServer *rpc.Server) {
	defer s.serving.Done()
	for {
		conn, err := s.listener.Accept()
		if err != nil {
			return
		}
		s.mu.Lock()
		s.connections++
		s.mu.Unlock()
		s.serving.Add(1)
		go func() {
			defer s.serving.Done()
			if faults := s.service.answers.Faults; len(faults) > 0 {
				silent := time.Duration(s.service.answers.SilentMS) * time.Millisecond
				rpcServer.ServeCodec(newFaultyCodec(conn, faults, silent, s.stopped))
				return
			}
			rpcServer.ServeConn(conn)
		}()
	}
}

// Port is the port to hand to the plugin.
func (s *Server) Port() int { return s.listener.Addr().(*net.TCPAddr).Port }

// Close stops accepting and waits a little for open connections to finish:
// a plugin that has exited has closed its side already.
func (s *Server) Close() {
	s.listener.Close()
	s.closeOnce.Do(func() { close(s.stopped) })
	done := make(chan struct{})
	go func() { s.serving.Wait(); close(done) }()
	select {
	case <-done:
	case <-time.After(5 * time.Second):
	}
}

// Record returns what the host has seen so far.
func (s *Server) Record() Record {
	s.mu.Lock()
	connections := s.connections
	s.mu.Unlock()
	calls, metadata := s.service.record()
	return Record{Calls: calls, Metadata: metadata, Connections: connections}
}

// UnusedPort returns a loopback port on which nothing listens (as far as the
// moment allows): for a plugin that must find no host.
func UnusedPort() (int, error) {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return 0, err
	}
	port := listener.Addr().(*net.TCPAddr).Port
	listener.Close()
	return port, nil
}
