package hostlib

// Fault injection: a host that misbehaves on one method's call instead of
// answering it. The call itself is served and recorded as usual; only the
// reply on the wire is replaced, so a test sees how far the plugin got.

import (
	"bufio"
	"bytes"
	"encoding/gob"
	"errors"
	"io"
	"net"
	"net/rpc"
	"strings"
	"sync"
	"time"
)

// Fault replaces the reply to one method (see Answers.Faults).
type Fault string

const (
	// FaultCut sends the first half of the reply's bytes, then closes the
	// connection: a host that dies while answering.
	FaultCut Fault = "cut"
	// FaultGarbage sends bytes that are no gob stream (an HTTP error page)
	// and keeps the connection open until the host stops.
	FaultGarbage Fault = "garbage"
	// FaultSilent sends nothing: the connection stays open and quiet for
	// Answers.SilentMS milliseconds (until the host stops when 0), then
	// closes.
	FaultSilent Fault = "silent"
)

// GarbageReply is what FaultGarbage sends: its first byte, read as a gob
// message length, frames a whole message that defines no type, so a reader
// can tell it is garbage without waiting for more bytes.
const GarbageReply = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request"

// faultyCodec is net/rpc's gob server codec with the replies of the faulty
// methods replaced.
type faultyCodec struct {
	conn    net.Conn
	dec     *gob.Decoder
	enc     *gob.Encoder
	encBuf  *bufio.Writer
	faults  map[string]Fault
	silent  time.Duration
	stopped <-chan struct{}
	once    sync.Once
}

func newFaultyCodec(conn net.Conn, faults map[string]Fault, silent time.Duration, stopped <-chan struct{}) *faultyCodec {
	buf := bufio.NewWriter(conn)
	return &faultyCodec{conn: conn, dec: gob.NewDecoder(conn), enc: gob.NewEncoder(buf), encBuf: buf,
		faults: faults, silent: silent, stopped: stopped}
}

func (c *faultyCodec) ReadRequestHeader(r *rpc.Request) error { return c.dec.Decode(r) }

func (c *faultyCodec) ReadRequestBody(body interface{}) error { return c.dec.Decode(body) }

func (c *faultyCodec) WriteResponse(r *rpc.Response, body interface{}) error {
	fault, faulty := c.faults[strings.TrimPrefix(r.ServiceMethod, "CliRpcCmd.")]
	if !faulty {
		if err := c.enc.Encode(r); err != nil {
			return err
		}
		if err := c.enc.Encode(body); err != nil {
			return err
		}
		return c.encBuf.Flush()
	}
	switch fault {
	case FaultCut:
		var whole bytes.Buffer
		encoder := gob.NewEncoder(&whole)
		if err := encoder.Encode(r); err != nil {
			return err
		}
		if err := encoder.Encode(body); err != nil {
			return err
		}
		c.conn.Write(whole.Bytes()[:whole.Len()/2])
	case FaultGarbage:
		io.WriteString(c.conn, GarbageReply)
		<-c.stopped
	case FaultSilent:
		if c.silent > 0 {
			select {
			case <-time.After(c.silent):
			case <-c.stopped:
			}
		} else {
			<-c.stopped
		}
	}
	c.Close()
	return errors.New("hostlib: injected fault " + string(fault))
}

func (c *faultyCodec) Close() error {
	var err error
	c.once.Do(func() { err = c.conn.Close() })
	return err
}
