package servicelib

import (
	"bufio"
	"bytes"
	"crypto/tls"
	"encoding/json"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/http/httputil"
	"strings"
	"time"
)

const (
	maxHeadBytes     = 1 << 20
	maxBodyBytes     = 64 << 20
	defaultHugeBytes = 80 << 20
	// A stalled reply holds the connection at most this long, or until Close.
	maxStall = 2 * time.Minute
	// Endless informational replies end here if the client never leaves.
	max1xxReplies = 1 << 20
	// A reply awaiting other requests in flight waits at most this long, so
	// that a client which sends them one by one fails its test on the count.
	maxAwait = 20 * time.Second
)

// serve answers the requests of one connection until the client closes it.
func (s *Service) serve(conn *tls.Conn) {
	if err := conn.Handshake(); err != nil {
		s.recordHandshakeError(err)
		return
	}
	verdict := s.ca.verdict(conn.ConnectionState().PeerCertificates)
	reader := bufio.NewReader(conn)
	for {
		request, err := readRequest(reader)
		if err != nil {
			return
		}
		request.ClientCert = verdict
		s.record(request)
		reply := s.replyTo(&request)
		held := s.enterFlight(reply.AwaitInFlight)
		keep := s.answer(conn, &request, reply, held)
		s.leaveFlight()
		if !keep || strings.EqualFold(request.Header.Get("Connection"), "close") {
			return
		}
	}
}

// readRequest reads one request, keeping its head exactly as sent.
func readRequest(reader *bufio.Reader) (Request, error) {
	var head strings.Builder
	for {
		line, err := reader.ReadString('\n')
		head.WriteString(line)
		if err != nil {
			return Request{}, err
		}
		if line == "\r\n" || line == "\n" {
			break
		}
		if head.Len() > maxHeadBytes {
			return Request{}, fmt.Errorf("request head too long")
		}
	}
	parsed, err := http.ReadRequest(bufio.NewReader(strings.NewReader(head.String())))
	if err != nil {
		return Request{}, err
	}
	var body io.Reader = io.LimitReader(reader, parsed.ContentLength)
	if len(parsed.TransferEncoding) > 0 && parsed.TransferEncoding[0] == "chunked" {
		body = httputil.NewChunkedReader(reader)
	}
	data, err := io.ReadAll(io.LimitReader(body, maxBodyBytes))
	if err != nil {
		return Request{}, err
	}
	path, query, hasQuery := strings.Cut(parsed.RequestURI, "?")
	return Request{
		Method:   parsed.Method,
		Path:     path,
		RawQuery: query,
		HasQuery: hasQuery,
		Header:   parsed.Header,
		RawHead:  head.String(),
		Body:     data,
	}, nil
}

// replyTo is the scripted reply to a request, or the refusal it gets.
func (s *Service) replyTo(request *Request) Reply {
	route, found := s.route(request)
	switch {
	case !found:
		return Reply{Status: http.StatusNotFound, Body: "404 page not found\n"}
	case !route.Anonymous && request.ClientCert != CertValid:
		return Reply{Status: http.StatusForbidden, Body: "client certificate required\n"}
	}
	return route.Reply
}

// answer writes the reply to one request, once held (if not nil) lets it
// go; false ends the connection.
func (s *Service) answer(conn *tls.Conn, request *Request, reply Reply, held <-chan struct{}) bool {
	if reply.FreshPairFor != "" {
		bundle, err := s.enrolmentBundle(reply.FreshPairFor)
		if err != nil {
			return false
		}
		reply.Status, reply.Body = http.StatusCreated, bundle
	}
	if held != nil {
		select {
		case <-held:
		case <-time.After(maxAwait):
		case <-s.closed:
			return false
		}
	}
	if reply.DelayMS > 0 {
		select {
		case <-time.After(time.Duration(reply.DelayMS) * time.Millisecond):
		case <-s.closed:
			return false
		}
	}
	switch reply.Fault {
	case FaultClose:
		return false
	case FaultStall:
		select {
		case <-time.After(maxStall):
		case <-s.closed:
		}
		return false
	case FaultReset:
		body := replyBody(reply)
		conn.Write(statusAndHeaders(reply, fmt.Sprintf("Content-Length: %d\r\n", len(body)+1000)))
		conn.Write(body[:len(body)/2])
		if tcp, ok := conn.NetConn().(*net.TCPConn); ok {
			tcp.SetLinger(0)
		}
		conn.NetConn().Close()
		return false
	case FaultEndless1xx:
		for i := 0; i < max1xxReplies; i++ {
			if _, err := io.WriteString(conn, "HTTP/1.1 100 Continue\r\n\r\n"); err != nil {
				break
			}
		}
		return false
	case FaultLongChunkSize, FaultLongChunkExtension, FaultLongTrailer:
		writeLongFraming(conn, reply)
		return false
	case FaultHuge:
		size := reply.HugeBytes
		if size <= 0 {
			size = defaultHugeBytes
		}
		framing := fmt.Sprintf("Content-Length: %d\r\n", size)
		if reply.Chunked {
			// No length up front: the client learns the size only by reading.
			framing = "Transfer-Encoding: chunked\r\n"
		}
		conn.Write(statusAndHeaders(reply, framing))
		block := bytes.Repeat([]byte("x"), 64<<10)
		for written := int64(0); written < size; {
			n := int64(len(block))
			if size-written < n {
				n = size - written
			}
			if reply.Chunked {
				fmt.Fprintf(conn, "%x\r\n", n)
			}
			if _, err := conn.Write(block[:n]); err != nil {
				return false
			}
			if reply.Chunked {
				io.WriteString(conn, "\r\n")
			}
			written += n
		}
		if reply.Chunked {
			io.WriteString(conn, "0\r\n\r\n")
		}
		return true
	}
	conn.Write(encodeReply(reply, request.Method == http.MethodHead))
	return true
}

// writeLongFraming writes the body as one chunk and the last chunk, with
// HugeBytes of padding where the fault says, until the client leaves.
func writeLongFraming(conn *tls.Conn, reply Reply) {
	body := replyBody(reply)
	pad := func(b byte) bool {
		size := reply.HugeBytes
		if size <= 0 {
			size = defaultHugeBytes
		}
		block := bytes.Repeat([]byte{b}, 64<<10)
		for written := int64(0); written < size; written += int64(len(block)) {
			if size-written < int64(len(block)) {
				block = block[:size-written]
			}
			if _, err := conn.Write(block); err != nil {
				return false
			}
		}
		return true
	}
	conn.Write(statusAndHeaders(reply, "Transfer-Encoding: chunked\r\n"))
	size := fmt.Sprintf("%x", len(body))
	switch reply.Fault {
	case FaultLongChunkSize:
		if !pad('0') {
			return
		}
		fmt.Fprintf(conn, "%s\r\n%s\r\n0\r\n\r\n", size, body)
	case FaultLongChunkExtension:
		fmt.Fprintf(conn, "%s;pad=", size)
		if !pad('e') {
			return
		}
		fmt.Fprintf(conn, "\r\n%s\r\n0\r\n\r\n", body)
	case FaultLongTrailer:
		fmt.Fprintf(conn, "%s\r\n%s\r\n0\r\nX-Pad: ", size, body)
		if !pad('p') {
			return
		}
		io.WriteString(conn, "\r\n\r\n")
	}
}

func replyBody(reply Reply) []byte {
	if len(reply.BodyJSON) > 0 {
		var compact bytes.Buffer
		if err := json.Compact(&compact, reply.BodyJSON); err == nil {
			return compact.Bytes()
		}
		return reply.BodyJSON
	}
	return []byte(reply.Body)
}

func statusAndHeaders(reply Reply, framing string) []byte {
	status := reply.Status
	if status == 0 {
		status = http.StatusOK
	}
	reason := reply.Reason
	if reason == "" {
		reason = http.StatusText(status)
	}
	var out bytes.Buffer
	fmt.Fprintf(&out, "HTTP/1.1 %d %s\r\n", status, reason)
	for _, header := range reply.Headers {
		fmt.Fprintf(&out, "%s: %s\r\n", header[0], header[1])
	}
	out.WriteString(framing)
	out.WriteString("\r\n")
	if reply.BareLF {
		return bytes.ReplaceAll(out.Bytes(), []byte("\r\n"), []byte("\n"))
	}
	return out.Bytes()
}

// encodeReply frames the body with Content-Length (unless the script sets
// its own) or the chunked coding. A reply to HEAD keeps the headers that the
// body would have and leaves the body out.
func encodeReply(reply Reply, head bool) []byte {
	body := replyBody(reply)
	framing := fmt.Sprintf("Content-Length: %d\r\n", len(body))
	for _, header := range reply.Headers {
		if strings.EqualFold(header[0], "Content-Length") {
			framing = ""
		}
	}
	if reply.Chunked {
		framing = "Transfer-Encoding: chunked\r\n"
	}
	out := bytes.NewBuffer(statusAndHeaders(reply, framing))
	if head {
		return out.Bytes()
	}
	if !reply.Chunked {
		out.Write(body)
		return out.Bytes()
	}
	for len(body) > 0 {
		n := len(body)
		if n > 1000 {
			n = 1000
		}
		fmt.Fprintf(out, "%x\r\n%s\r\n", n, body[:n])
		body = body[n:]
	}
	out.WriteString("0\r\n\r\n")
	return out.Bytes()
}
