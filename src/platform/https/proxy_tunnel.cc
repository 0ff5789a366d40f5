/*
 * Turns a connection to the proxy into one that carries the target's bytes. ConnectThroughProxy
 * dials the proxy within the dial limit, then by kind sends CONNECT on the plain connection, does
 * TLS with the proxy and sends CONNECT inside it, or runs a SOCKS5 exchange. Dial and proxy TLS
 * failures get the "proxyconnect tcp: " prefix, while a refused or timed-out CONNECT and SOCKS
 * failures are returned as they are. The caller's read_head reads the proxy's reply head off the
 * same connection.
 */
#include "platform/https/proxy_tunnel.h"

#include <boost/asio/write.hpp>

#include <optional>

#include "platform/https/socks5.h"
#include "platform/net/host_port.h"
#include "platform/net/stream.h"

namespace kx {

namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// Prefixes a dial or proxy TLS failure in Go's words.
Status ProxyConnectError(const Status& cause) {
  return Status::Error("proxyconnect tcp: " + cause.message());
}

// TLS with an https:// proxy, verified as the service would be.
Status ProxyHandshake(const ProxyRoute& proxy, const std::string& extra_ca_pem,
                      const ClientLimits& limits, Disk& disk, Connection& connection) {
  auto& stream = connection.WrapInProxyTls(extra_ca_pem, disk);
  // The certificate must name the proxy's own host, by name or address, not the target's.
  ExpectPeer(stream.native_handle(), proxy.host, proxy.host_is_ip);
  return ClientHandshake(connection, stream, proxy.host, limits.tls_handshake);
}

// The CONNECT request and the proxy's answer; Go's error for a refusal is
// the reason phrase.
Status SendConnect(const ProxyRoute& proxy, const RequestUrl& target,
                   const ReplyHeadReader& read_head, Connection& connection) {
  // One authority serves as both the request target and the Host value.
  const std::string authority = JoinHostPort(target.host, target.port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (std::string authorization = ProxyAuthorization(proxy); !authorization.empty()) {
    request += "Proxy-Authorization: " + authorization + "\r\n";
  }
  request += "\r\n";
  error_code ec;
  asio::write(connection, asio::buffer(request), ec);
  if (ec) return connection.IoError("write", ec);

  int status_code = 0;
  std::string reason;
  if (Status read = read_head(&status_code, &reason); !read.ok()) return read;
  // Any status but 200, other 2xx codes included, refuses the tunnel; the reason phrase is the
  // error, or "unknown status code" when the proxy sent none.
  if (status_code != 200) return Status::Error(reason.empty() ? "unknown status code" : reason);
  return Status::OK();
}

// An HTTP CONNECT through the proxy, within the limit. Go's error for a
// proxy that does not answer in time is its context's.
Status Tunnel(const ProxyRoute& proxy, const RequestUrl& target, const ClientLimits& limits,
              const ReplyHeadReader& read_head, Connection& connection) {
  // One deadline covers writing CONNECT and reading the whole answer.
  connection.SetDeadline(DeadlineAfter(limits.proxy_connect));
  Status answered = SendConnect(proxy, target, read_head, connection);
  // Whether the deadline caused the failure is read before it is cleared; clearing it keeps the
  // limit off the service's handshake and request that follow.
  const bool timed_out = !answered.ok() && connection.deadline_passed();
  connection.SetDeadline(std::nullopt);
  if (timed_out) return Status::Error("context deadline exceeded");
  return answered;
}

// The connection as the SOCKS exchange reads and writes it.
class SocksStream : public Stream {
 public:
  explicit SocksStream(Connection& connection) : connection_(connection) {}

  Status Write(std::string_view bytes) override {
    error_code ec;
    asio::write(connection_, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) return connection_.IoError("write", ec);
    return Status::OK();
  }

  Status Read(char* data, size_t size, size_t* got) override {
    error_code ec;
    *got = connection_.read_some(asio::buffer(data, size), ec);
    // End of stream returns success with whatever *got holds, leaving the SOCKS code to judge a
    // short reply.
    if (!ec || IsEndOfStream(ec)) return Status::OK();
    return connection_.IoError("read", ec);
  }

 private:
  Connection& connection_;
};

Status Socks5(const ProxyRoute& proxy, const RequestUrl& target, Connection& connection) {
  SocksStream stream(connection);
  std::optional<Socks5Credentials> credentials;
  // Credentials go along whenever the URL had user information, even empty.
  if (proxy.has_user) credentials = Socks5Credentials{proxy.user, proxy.password};
  return Socks5Connect(stream, connection.RemoteText(), {target.host, target.port}, credentials);
}

}  // namespace

Status ConnectThroughProxy(const ProxyRoute& proxy, const RequestUrl& target,
                           const std::string& extra_ca_pem, const ClientLimits& limits, Disk& disk,
                           const HostLookup& lookup, const ReplyHeadReader& read_head,
                           Connection* connection) {
  // One deadline covers looking the proxy's name up and connecting, over all its addresses.
  const Deadline dial = DeadlineAfter(limits.dial);
  if (Status dialed = connection->Dial(lookup, proxy.host, proxy.port, dial); !dialed.ok()) {
    return ProxyConnectError(dialed);
  }
  switch (proxy.kind) {
    case ProxyRoute::Kind::kHttp: return Tunnel(proxy, target, limits, read_head, *connection);
    case ProxyRoute::Kind::kHttps:
      if (Status shaken = ProxyHandshake(proxy, extra_ca_pem, limits, disk, *connection);
          !shaken.ok()) {
        return ProxyConnectError(shaken);
      }
      return Tunnel(proxy, target, limits, read_head, *connection);
    // No time limit applies to the SOCKS5 exchange.
    case ProxyRoute::Kind::kSocks5: return Socks5(proxy, target, *connection);
  }
  // Reached only with a kind outside the enum.
  return Status::OK();
}

}  // namespace kx
