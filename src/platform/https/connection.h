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
//   Connection connection;
//   if (Status dialed = connection.Dial(lookup, host, 8443); !dialed.ok()) return dialed;
//   boost::asio::ssl::stream<Connection&> tls(connection, context);
#ifndef KX_PLATFORM_HTTPS_CONNECTION_H_
#define KX_PLATFORM_HTTPS_CONNECTION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/disk.h"
#include "platform/https/https_client_with.h"
#include "platform/status/status.h"

namespace kx {

class Connection {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  using executor_type = Socket::executor_type;
  using lowest_layer_type = Socket;

  // Connects to the first of host's addresses that accepts, in the order the
  // lookup gives them.
  Status Dial(const HostLookup& lookup, const std::string& host, uint16_t port);

  // From now on every byte goes through a TLS session with the proxy, whose
  // server is verified as the service's would be (see MakeClientContext).
  boost::asio::ssl::stream<Socket&>& WrapInProxyTls(const std::string& extra_ca_pem, Disk& disk);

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
  // Calls io with what carries the bytes now: the proxy's TLS session, or
  // the socket.
  template <typename Io>
  size_t OnCarrier(Io io) {
    return proxy_tls_ ? io(*proxy_tls_) : io(socket_);
  }

  boost::asio::io_context io_;
  Socket socket_{io_};
  // Kept once connected: after a reset the socket can no longer tell, and
  // Go's texts name both ends.
  boost::asio::ip::tcp::endpoint local_;
  boost::asio::ip::tcp::endpoint remote_;
  std::optional<boost::asio::ssl::context> proxy_context_;
  std::optional<boost::asio::ssl::stream<Socket&>> proxy_tls_;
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

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_CONNECTION_H_
