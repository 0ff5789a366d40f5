// The TCP connection under one HTTPS request, and what an https:// proxy
// adds below the TLS session with the service: a TLS session with the proxy
// that carries the tunnel. For the HTTPS client's own files; it exposes Asio
// and OpenSSL. Asio's SSL stream reads and writes through a Connection as
// through a socket.
//
// Failures read as Go's net package words them, naming both ends once
// connected: "dial tcp 127.0.0.9:8443: connect: connection refused", "read
// tcp 127.0.0.1:50312->127.0.0.9:8443: read: connection reset by peer".
//
// Nothing waits without end unless asked to: the dial takes a deadline for
// all of a name's addresses, and SetDeadline bounds the reads and writes
// that follow (a TLS handshake, a proxy's answer) until it is lifted.
//
//   Connection connection;
//   if (Status dialed = connection.Dial(lookup, host, 8443, std::nullopt); !dialed.ok()) ...;
//   boost::asio::ssl::stream<Connection&> tls(connection, context);
#ifndef KX_PLATFORM_HTTPS_CONNECTION_H_
#define KX_PLATFORM_HTTPS_CONNECTION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/disk.h"
#include "platform/https/https_client_with.h"
#include "platform/net/ip_address.h"
#include "platform/net/socket_io.h"
#include "platform/status/status.h"

namespace kx {

// The socket as the TLS sessions and Beast read and write it. With a
// deadline set, a read or write that would block waits for the socket until
// then, and fails with timed_out after it.
class TimedSocket {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  using executor_type = Socket::executor_type;
  using lowest_layer_type = Socket;

  explicit TimedSocket(Socket& socket) : socket_(socket) {}

  // Takes effect for the calls that follow; none lifts it.
  void SetDeadline(Deadline deadline);
  bool deadline_passed() const;

  executor_type get_executor() { return socket_.get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_; }
  template <typename Buffers>
  size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    return Timed(POLLIN, ec, [&] { return socket_.read_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t read_some(const Buffers& buffers) {
    return Throwing([&](boost::system::error_code& ec) { return read_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    return Timed(POLLOUT, ec, [&] { return socket_.write_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers) {
    return Throwing([&](boost::system::error_code& ec) { return write_some(buffers, ec); });
  }

 private:
  // Runs io until it does not block, waiting for events in between.
  template <typename Io>
  size_t Timed(short events, boost::system::error_code& ec, Io io) {
    for (;;) {
      const size_t done = io();
      if (ec != boost::asio::error::would_block) return done;
      if (!Wait(events, ec)) return 0;
    }
  }
  template <typename Io>
  size_t Throwing(Io io) {
    boost::system::error_code ec;
    const size_t done = io(ec);
    if (ec) boost::throw_exception(boost::system::system_error(ec));
    return done;
  }
  // False, with ec set, when the deadline passed or waiting failed.
  bool Wait(short events, boost::system::error_code& ec);

  Socket& socket_;
  Deadline deadline_;
};

class Connection {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  using executor_type = Socket::executor_type;
  using lowest_layer_type = Socket;

  // Connects to the first of host's addresses that accepts, in the order the
  // lookup gives them. A deadline is shared as Go's dialer shares it: each
  // address in turn gets an equal part of the time left (at least 2 s, when
  // there is that much), and one that passes its part reads "dial tcp
  // 10.0.0.1:8443: i/o timeout".
  Status Dial(const HostLookup& lookup, const std::string& host, uint16_t port, Deadline deadline);

  // Bounds the reads and writes that follow, until lifted with none.
  void SetDeadline(Deadline deadline) { timed_.SetDeadline(deadline); }
  // Whether the last failure came from the deadline.
  bool deadline_passed() const { return timed_.deadline_passed(); }

  // From now on every byte goes through a TLS session with the proxy, whose
  // server is verified as the service's would be (see MakeClientContext).
  boost::asio::ssl::stream<TimedSocket&>& WrapInProxyTls(const std::string& extra_ca_pem,
                                                         Disk& disk);

  // The far end as dialled: "10.0.0.1:3128", "[::1]:3128".
  std::string RemoteText() const;
  // Go's text for a failed read or write.
  Status IoError(const char* operation, const boost::system::error_code& ec) const;

  // The synchronous calls that Asio's SSL stream and Beast make.
  executor_type get_executor() { return socket_.get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_; }
  template <typename Buffers>
  size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    return OnCarrier([&](auto& layer) { return layer.read_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t read_some(const Buffers& buffers) {
    return OnCarrier([&](auto& layer) { return layer.read_some(buffers); });
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    return OnCarrier([&](auto& layer) { return layer.write_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers) {
    return OnCarrier([&](auto& layer) { return layer.write_some(buffers); });
  }

 private:
  Status Connect(const boost::asio::ip::tcp::endpoint& endpoint, Deadline deadline);

  // Calls io with what carries the bytes now: the proxy's TLS session, or
  // the socket.
  template <typename Io>
  size_t OnCarrier(Io io) {
    return proxy_tls_ ? io(*proxy_tls_) : io(timed_);
  }

  boost::asio::io_context io_;
  Socket socket_{io_};
  TimedSocket timed_{socket_};
  // Kept once connected: after a reset the socket can no longer tell, and
  // Go's texts name both ends.
  boost::asio::ip::tcp::endpoint local_;
  boost::asio::ip::tcp::endpoint remote_;
  std::optional<boost::asio::ssl::context> proxy_context_;
  std::optional<boost::asio::ssl::stream<TimedSocket&>> proxy_tls_;
};

// Whether a read ended because the peer closed the connection, with or
// without TLS's closing message.
bool IsEndOfStream(const boost::system::error_code& ec);

// A new client context in *slot: TLS 1.2 or later, the server verified
// against the system roots (read through disk, see trust_store.h) and the
// certificates of the PEM text extra_ca_pem.
boost::asio::ssl::context& MakeClientContext(std::optional<boost::asio::ssl::context>* slot,
                                             const std::string& extra_ca_pem, Disk& disk);

// Has ssl expect host's certificate, a DNS name or an IP address. A DNS name
// also goes out as the server name (SNI).
void ExpectPeer(SSL* ssl, const std::string& host, bool host_is_ip);

// Why the TLS handshake with host failed, in Go's words.
Status HandshakeError(const Connection& connection, const SSL* ssl, const std::string& host,
                      const boost::system::error_code& ec);

// The deadline limit sets from now; none without a limit.
Deadline DeadlineAfter(std::optional<std::chrono::milliseconds> limit);

// The TLS handshake of stream, a session over connection, as the client of
// host, within limit.
template <typename TlsStream>
Status ClientHandshake(Connection& connection, TlsStream& stream, const std::string& host,
                       std::optional<std::chrono::milliseconds> limit) {
  connection.SetDeadline(DeadlineAfter(limit));
  boost::system::error_code ec;
  stream.handshake(boost::asio::ssl::stream_base::client, ec);
  const bool timed_out = ec && connection.deadline_passed();
  connection.SetDeadline(std::nullopt);
  if (!ec) return Status::OK();
  if (timed_out) return Status::Error("net/http: TLS handshake timeout");
  return HandshakeError(connection, stream.native_handle(), host, ec);
}

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_CONNECTION_H_
