/*
 * Provides the TCP layer under an HTTPS request. Dial tries a host's addresses under one shared
 * deadline, and Connection owns the io_context, the socket and the TimedSocket. Reads and writes
 * go through OnCarrier: into the proxy's TLS session once WrapInProxyTls has run, otherwise
 * straight to TimedSocket. With a deadline set, TimedSocket puts the socket in non-blocking mode
 * and waits on it between tries. A bounded step must lift its deadline afterwards, as Connect and
 * ClientHandshake do, and the helpers turn Asio and OpenSSL failures into Go's texts.
 */
#include "platform/https/connection.h"

#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/https/tls_errors.h"
#include "platform/https/trust_store.h"
#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/status/errno_text.h"

namespace kx {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string EndpointText(const tcp::endpoint& endpoint) {
  return JoinHostPort(endpoint.address().to_string(), endpoint.port());
}

// Go's partialDeadline: the time left shared equally among the addresses
// left, but no less than 2 s each while that much is left.
Deadline PartialDeadline(Deadline deadline, size_t addresses_left) {
  if (!deadline) return deadline;
  const auto now = std::chrono::steady_clock::now();
  const auto left = *deadline - now;
  // A passed deadline yields now, so the connect that follows times out at once.
  if (left <= left.zero()) return now;
  constexpr std::chrono::steady_clock::duration kSaneMinimum = std::chrono::seconds(2);
  // With 10 s left and 3 addresses, each gets about 3.3 s. With 3 s left and 4 addresses, 0.75 s
  // is raised to 2 s. With 1 s left, it is min(1 s, 2 s), which is 1 s.
  auto share = left / static_cast<int64_t>(addresses_left);
  if (share < kSaneMinimum) share = std::min(left, kSaneMinimum);
  return now + share;
}

}  // namespace

void TimedSocket::SetDeadline(Deadline deadline) {
  deadline_ = deadline;
  error_code ec;
  // The socket is non-blocking only while a deadline is set, so a blocked call returns would_block
  // and Timed waits. Without a deadline, plain blocking calls are made. A failure to switch is
  // ignored.
  socket_.non_blocking(deadline.has_value(), ec);
}

bool TimedSocket::deadline_passed() const {
  // Without a deadline, this is always false.
  return deadline_ && std::chrono::steady_clock::now() >= *deadline_;
}

bool TimedSocket::Wait(short events, error_code& ec) {
  Status ready = WaitForReady(socket_.native_handle(), events, deadline_);
  if (ready.ok()) return true;
  ec = error_code(ready.errno_value(), boost::system::system_category());
  return false;
}

Status Connection::Dial(const HostLookup& lookup, const std::string& host, uint16_t port,
                        Deadline deadline) {
  std::vector<std::string> addresses;
  if (Status found = lookup(host, &addresses); !found.ok()) {
    return Status::Error("dial tcp: " + found.message());
  }
  std::optional<std::string> first_error;
  for (size_t i = 0; i < addresses.size(); ++i) {
    error_code ec;
    // An address that does not parse is skipped. If every address is skipped, the "no such host"
    // text below is returned.
    const tcp::endpoint endpoint(asio::ip::make_address(addresses[i], ec), port);
    if (ec) continue;
    const std::string failed = "dial tcp " + EndpointText(endpoint) + ": ";
    // As Go's dialer: once the deadline passed, the address at hand is named.
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      return Status::Error(failed + "i/o timeout");
    }
    // addresses.size() - i counts this address and all later ones, so the first of three gets a
    // third of the time left.
    Status connected = Connect(endpoint, PartialDeadline(deadline, addresses.size() - i));
    if (connected.ok()) return connected;
    // Only the first address's failure is reported.
    if (!first_error) first_error = failed + connected.message();
  }
  return Status::Error(first_error.value_or("dial tcp: lookup " + host + ": no such host"));
}

// One address: "connect: connection refused", or "i/o timeout" once the
// deadline passed.
Status Connection::Connect(const tcp::endpoint& endpoint, Deadline deadline) {
  error_code ec;
  // Closing first lets each address of Dial reuse the one socket. An error from closing a socket
  // that is not open is ignored.
  socket_.close(ec);
  socket_.open(endpoint.protocol(), ec);
  if (ec) return Status::Error("socket: " + ErrnoText(ec.value()));
  SocketAddress peer;
  std::memcpy(&peer.storage, endpoint.data(), endpoint.size());
  peer.size = static_cast<socklen_t>(endpoint.size());
  SetDeadline(deadline);
  Status connected = ConnectSocket(socket_.native_handle(), peer, deadline);
  // This must be read before the deadline is lifted, because deadline_passed looks at the current
  // deadline.
  const bool timed_out = !connected.ok() && deadline_passed();
  // The socket returns to blocking mode for callers that set no deadline.
  SetDeadline(std::nullopt);
  if (timed_out) return Status::Error("i/o timeout");
  if (!connected.ok()) return Status::Error("connect: " + connected.message());
  local_ = socket_.local_endpoint(ec);
  remote_ = endpoint;
  return Status::OK();
}

asio::ssl::stream<TimedSocket&>& Connection::WrapInProxyTls(const std::string& extra_ca_pem,
                                                            Disk& disk) {
  // The proxy session wraps timed_, so its reads and writes also honour a deadline. proxy_context_
  // is declared before proxy_tls_, so the context outlives the stream.
  return proxy_tls_.emplace(timed_, MakeClientContext(&proxy_context_, extra_ca_pem, disk));
}

std::string Connection::RemoteText() const { return EndpointText(remote_); }

Status Connection::IoError(const char* operation, const error_code& ec) const {
  if (ec.category() == asio::error::get_ssl_category()) {
    // An OpenSSL error code is worded by TlsFailure.
    return Status::Error(TlsFailure(static_cast<unsigned long>(ec.value())));
  }
  if (IsEndOfStream(ec)) return Status::Error("EOF");
  const std::string message =
      ec.category() == boost::system::system_category() ? ErrnoText(ec.value()) : ec.message();
  return Status::Error(std::string(operation) + " tcp " + EndpointText(local_) + "->" +
                       EndpointText(remote_) + ": " + operation + ": " + message);
}

Deadline DeadlineAfter(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return std::nullopt;
  // The limit is measured from this call.
  return std::chrono::steady_clock::now() + *limit;
}

bool IsEndOfStream(const error_code& ec) {
  // These are the end of a plain socket, Beast's end of a stream, and a TLS peer that closed
  // without its closing message.
  return ec == asio::error::eof || ec == boost::beast::http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated;
}

asio::ssl::context& MakeClientContext(std::optional<asio::ssl::context>* slot,
                                      const std::string& extra_ca_pem, Disk& disk) {
  // emplace replaces any earlier context in the slot. The returned reference is valid while the
  // slot keeps it.
  asio::ssl::context& context = slot->emplace(asio::ssl::context::tls_client);
  SSL_CTX* ctx = context.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // With SSL_VERIFY_PEER and no callback, a server chain that fails verification ends the
  // handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  ConfigureTrust(ctx, extra_ca_pem, disk);
  return context;
}

// A final dot on a DNS name stays out of the server name, which RFC 6066
// writes without it, and as in Go a certificate may name the host without
// the dot or, exactly, with it.
void ExpectPeer(SSL* ssl, const std::string& host, bool host_is_ip) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // Partial wildcards such as "w*.example.com" are refused, and only subjectAltName entries count,
  // never the subject's common name.
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  if (host_is_ip) {
    // An IP address is matched against the certificate's IP entries, and no server name is sent.
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    return;
  }
  const bool final_dot = host.ends_with('.');
  const std::string name = final_dot ? host.substr(0, host.size() - 1) : host;
  SSL_set_tlsext_host_name(ssl, name.c_str());
  X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
  // "example.com." goes out as "example.com" and is matched against it, and a certificate naming
  // "example.com." exactly is also accepted.
  if (final_dot) X509_VERIFY_PARAM_add1_host(param, host.c_str(), 0);
}

Status HandshakeError(const Connection& connection, const SSL* ssl, const std::string& host,
                      const error_code& ec) {
  const std::string refused = VerificationFailure(ssl, host);
  // A verification reason takes precedence over the transport error.
  if (!refused.empty()) return Status::Error(refused);
  if (IsEndOfStream(ec)) return Status::Error("EOF");
  // Any other failure reads as a failed read that names both ends.
  return connection.IoError("read", ec);
}

}  // namespace kx
