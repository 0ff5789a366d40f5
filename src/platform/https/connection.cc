#include "platform/https/connection.h"

#include <boost/beast/http/error.hpp>

#include <vector>

#include "platform/https/tls_errors.h"
#include "platform/https/trust_store.h"
#include "platform/net/host_port.h"
#include "platform/status/errno_text.h"

namespace kx {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string EndpointText(const tcp::endpoint& endpoint) {
  return JoinHostPort(endpoint.address().to_string(), endpoint.port());
}

}  // namespace

Status Connection::Dial(const HostLookup& lookup, const std::string& host, uint16_t port) {
  std::vector<std::string> addresses;
  if (Status found = lookup(host, &addresses); !found.ok()) {
    return Status::Error("dial tcp: " + found.message());
  }
  error_code ec;
  std::optional<std::string> first_error;
  for (const std::string& address : addresses) {
    const tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
    if (ec) continue;
    socket_.close(ec);
    socket_.connect(endpoint, ec);
    if (!ec) {
      local_ = socket_.local_endpoint(ec);
      remote_ = endpoint;
      return Status::OK();
    }
    if (!first_error) {
      first_error = "dial tcp " + EndpointText(endpoint) + ": connect: " + ErrnoText(ec.value());
    }
  }
  return Status::Error(first_error.value_or("dial tcp: lookup " + host + ": no such host"));
}

asio::ssl::stream<Connection::Socket&>& Connection::WrapInProxyTls(const std::string& extra_ca_pem,
                                                                   Disk& disk) {
  return proxy_tls_.emplace(socket_, MakeClientContext(&proxy_context_, extra_ca_pem, disk));
}

std::string Connection::RemoteText() const { return EndpointText(remote_); }

Status Connection::IoError(const char* operation, const error_code& ec) const {
  if (ec.category() == asio::error::get_ssl_category()) {
    return Status::Error(TlsFailure(static_cast<unsigned long>(ec.value())));
  }
  if (IsEndOfStream(ec)) return Status::Error("EOF");
  const std::string message =
      ec.category() == boost::system::system_category() ? ErrnoText(ec.value()) : ec.message();
  return Status::Error(std::string(operation) + " tcp " + EndpointText(local_) + "->" +
                       EndpointText(remote_) + ": " + operation + ": " + message);
}

bool IsEndOfStream(const error_code& ec) {
  return ec == asio::error::eof || ec == boost::beast::http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated;
}

asio::ssl::context& MakeClientContext(std::optional<asio::ssl::context>* slot,
                                      const std::string& extra_ca_pem, Disk& disk) {
  asio::ssl::context& context = slot->emplace(asio::ssl::context::tls_client);
  SSL_CTX* ctx = context.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  ConfigureTrust(ctx, extra_ca_pem, disk);
  return context;
}

// A final dot on a DNS name stays out of the server name, which RFC 6066
// writes without it, and as in Go a certificate may name the host without
// the dot or, exactly, with it.
void ExpectPeer(SSL* ssl, const std::string& host, bool host_is_ip) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  if (host_is_ip) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    return;
  }
  const bool final_dot = host.ends_with('.');
  const std::string name = final_dot ? host.substr(0, host.size() - 1) : host;
  SSL_set_tlsext_host_name(ssl, name.c_str());
  X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
  if (final_dot) X509_VERIFY_PARAM_add1_host(param, host.c_str(), 0);
}

Status HandshakeError(const Connection& connection, const SSL* ssl, const std::string& host,
                      const error_code& ec) {
  const std::string refused = VerificationFailure(ssl, host);
  if (!refused.empty()) return Status::Error(refused);
  if (IsEndOfStream(ec)) return Status::Error("EOF");
  return connection.IoError("read", ec);
}

}  // namespace kx
