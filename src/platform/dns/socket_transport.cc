/*
 * Opens one connected socket per DNS exchange and wraps it as a DnsConnection. Connect parses the
 * server text (an address with an optional %zone), fixes one deadline from timeout_ms and dials
 * with SOCK_STREAM or SOCK_DGRAM. The SocketConnection then passes that one deadline to every Send
 * and Receive, so the whole exchange, not each call, is bounded by timeout_ms. Over TCP each
 * message carries a two-byte big-endian length and is read in full through DeadlineStream; over
 * UDP one datagram is one message.
 */
#include "platform/dns/socket_transport.h"

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/dns/dns_message.h"
#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/net/socket.h"
#include "platform/net/stream.h"

namespace kx {

namespace {

// The socket as a Stream, so that a TCP message is read as Go's io.ReadFull
// reads it ("EOF", "unexpected EOF").
class DeadlineStream final : public Stream {
 public:
  // Holds the socket by reference, so it must not outlive the socket; Receive makes it on the
  // stack for one message.
  DeadlineStream(Socket& socket, Deadline deadline) : socket_(socket), deadline_(deadline) {}
  Status Write(std::string_view bytes) override { return socket_.Send(bytes, deadline_); }
  Status Read(char* buffer, size_t size, size_t* got) override {
    return socket_.Receive(buffer, size, got, deadline_);
  }

 private:
  Socket& socket_;
  Deadline deadline_;
};

class SocketConnection final : public DnsConnection {
 public:
  SocketConnection(Socket socket, bool over_tcp, Deadline deadline)
      : socket_(std::move(socket)), over_tcp_(over_tcp), deadline_(deadline) {}

  Status Send(std::string_view message) override {
    std::string framed;
    if (over_tcp_) {
      // The length goes high byte first: a 300-byte query is prefixed with 0x01 and 0x2C (300 >> 8
      // = 1, 300 & 0xFF = 44).
      framed.push_back(static_cast<char>(message.size() >> 8));
      framed.push_back(static_cast<char>(message.size() & 0xFF));
    }
    framed.append(message);
    return Failed("write", socket_.Send(framed, deadline_));
  }

  Status Receive(std::string* message) override {
    if (!over_tcp_) {
      // Sizes the buffer for the largest datagram a query invites, then shrinks it to the bytes
      // actually received.
      message->resize(kDnsUdpPayloadBytes);
      size_t got = 0;
      Status read = socket_.Receive(message->data(), message->size(), &got, deadline_);
      message->resize(got);
      return Failed("read", read);
    }
    DeadlineStream stream(socket_, deadline_);
    char length[2];
    Status read = ReadFull(stream, length, sizeof length);
    if (read.ok()) {
      // Rebuilds the big-endian length from the prefix; the bytes 0x01 0x2C ask for 300 more
      // bytes.
      message->resize((static_cast<size_t>(static_cast<uint8_t>(length[0])) << 8) |
                      static_cast<uint8_t>(length[1]));
      read = ReadFull(stream, message->data(), message->size());
    }
    return Failed("read", read);
  }

 private:
  // Go's net.OpError: "read udp local->remote: " and the cause; the end of a
  // stream stays "EOF" alone.
  Status Failed(const char* op, const Status& failure) const {
    // A zero errno marks a failure that did not come from the system, so only system failures get
    // both socket ends prefixed.
    if (failure.ok() || failure.errno_value() == 0) return failure;
    return Status::SystemError(std::string(op) + (over_tcp_ ? " tcp " : " udp ") +
                                   socket_.LocalText() + "->" + socket_.RemoteText() + ": " +
                                   failure.message(),
                               failure.errno_value());
  }

  Socket socket_;
  bool over_tcp_;
  Deadline deadline_;
};

}  // namespace

Status SocketTransport::Connect(const std::string& server, bool over_tcp, int timeout_ms,
                                std::unique_ptr<DnsConnection>* connection) {
  // The deadline is fixed before dialing, so time spent connecting comes out of the same budget
  // that sending and receiving use.
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // For "fe80::1%eth0" the address is the text before '%' and the zone index comes from the text
  // after it; with no '%', substr(0, npos) keeps the whole text and the scope is 0.
  const size_t percent = server.find('%');
  const std::string address = server.substr(0, percent);
  const std::optional<IpAddress> ip = ParseIpLiteral(address);
  if (!ip) return Status::Error("invalid address " + server);
  const uint32_t scope =
      percent == std::string::npos ? 0 : ZoneIndex(std::string_view(server).substr(percent + 1));
  Socket socket;
  Status connected = Socket::Connect(ToSocketAddress(*ip, port_, scope),
                                     over_tcp ? SOCK_STREAM : SOCK_DGRAM, deadline, &socket);
  if (!connected.ok()) {
    // The dial error names the server text as given, zone included, joined with the port.
    return Status::SystemError(std::string("dial ") + (over_tcp ? "tcp " : "udp ") +
                                   JoinHostPort(server, port_) + ": " + connected.message(),
                               connected.errno_value());
  }
  *connection = std::make_unique<SocketConnection>(std::move(socket), over_tcp, deadline);
  return Status::OK();
}

}  // namespace kx
