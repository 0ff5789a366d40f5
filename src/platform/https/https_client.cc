// The only translation unit that instantiates Boost.Beast and Asio's SSL
// stream: their templates are heavy, and one place keeps builds quick.
#include "platform/https/https_client.h"
#include "platform/https/https_client_with.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <openssl/err.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/dns/resolver.h"
#include "platform/https/body_framing.h"
#include "platform/https/gzip_decoder.h"
#include "platform/https/header_fields.h"
#include "platform/https/openssl_start.h"
#include "platform/https/proxy.h"
#include "platform/https/request_url.h"
#include "platform/https/socks5.h"
#include "platform/https/tls_errors.h"
#include "platform/https/trust_store.h"
#include "platform/status/errno_text.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Headers are small; this only bounds a peer that never ends them. One
// field may take all of it.
constexpr uint32_t kMaxHeaderBytes = 1 << 20;
// As Go's client: more informational replies than this fail the request.
constexpr int kMaxInformationalReplies = 5;
// What one read of a body asks for.
constexpr size_t kReadBlockBytes = 64 << 10;

std::string EndpointText(const tcp::endpoint& endpoint) {
  std::string address = endpoint.address().to_string();
  if (endpoint.address().is_v6()) address = "[" + address + "]";
  return address + ":" + std::to_string(endpoint.port());
}

bool IsEndOfStream(const error_code& ec) {
  return ec == asio::error::eof || ec == http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated;
}

Status BodyLimitError(uint64_t limit) {
  return Status::Error("http: response body is longer than " + std::to_string(limit) + " bytes");
}

// Go's client, with its header limit set to ours.
Status HeaderLimitError() {
  return Status::Error(
      "net/http: HTTP/1.x transport connection broken: "
      "net/http: server response headers exceeded " +
      std::to_string(kMaxHeaderBytes) + " bytes; aborted");
}

bool HasHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (EqualFold(header.first, name)) return true;
  }
  return false;
}

// Go's test: the first Content-Encoding is "gzip" in any letter case.
bool IsGzipCoded(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (EqualFold(name, "Content-Encoding")) return EqualFold(value, "gzip");
  }
  return false;
}

void RemoveHeader(HeaderList* headers, std::string_view name) {
  std::erase_if(*headers, [&](const auto& header) { return EqualFold(header.first, name); });
}

// Beast's HTTP/1.1 parser for the status line and headers of a reply, kept
// here rather than in Beast's own message, whose header container refuses a
// field value of 64 KiB or more. The body is read by BodyFraming, whose
// framing lines are bounded as Go bounds them; Beast's are not.
class ReplyParser : public http::basic_parser<false> {
 public:
  int status_code = 0;
  std::string reason;
  HeaderList fields;  // as received, in order

  // How the body that follows the head ends.
  BodyFraming Framing() const {
    if (chunked()) return BodyFraming::Chunked();
    if (content_length()) return BodyFraming::WithLength(*content_length());
    return BodyFraming::UntilClose();
  }

 private:
  void on_request_impl(http::verb, beast::string_view, beast::string_view, int,
                       error_code&) override {}

  void on_response_impl(int code, beast::string_view reason_phrase, int, error_code&) override {
    status_code = code;
    reason = std::string(reason_phrase);
  }

  void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                     error_code&) override {
    fields.emplace_back(std::string(name), std::string(value));
  }

  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  void on_finish_impl(error_code&) override {}
  // Never called: the parser is given no more than the head.
  size_t on_body_impl(beast::string_view body, error_code&) override { return body.size(); }
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
    return body.size();
  }
};

// The bytes under the TLS session with the service: the TCP connection
// itself or, through an https:// proxy, the TLS session with the proxy that
// carries the tunnel. Only the synchronous calls that Asio's SSL stream and
// Beast make are provided.
class Carrier {
 public:
  using executor_type = tcp::socket::executor_type;
  using lowest_layer_type = tcp::socket;

  explicit Carrier(tcp::socket& socket) : socket_(socket) {}

  executor_type get_executor() { return socket_.get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_; }

  // From now on every byte goes through a TLS session with the proxy.
  asio::ssl::stream<tcp::socket&>& WrapInProxyTls(asio::ssl::context& context) {
    return proxy_tls_.emplace(socket_, context);
  }

  template <typename Buffers>
  size_t read_some(const Buffers& buffers, error_code& ec) {
    return proxy_tls_ ? proxy_tls_->read_some(buffers, ec) : socket_.read_some(buffers, ec);
  }
  template <typename Buffers>
  size_t read_some(const Buffers& buffers) {
    return proxy_tls_ ? proxy_tls_->read_some(buffers) : socket_.read_some(buffers);
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers, error_code& ec) {
    return proxy_tls_ ? proxy_tls_->write_some(buffers, ec) : socket_.write_some(buffers, ec);
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers) {
    return proxy_tls_ ? proxy_tls_->write_some(buffers) : socket_.write_some(buffers);
  }

 private:
  tcp::socket& socket_;
  std::optional<asio::ssl::stream<tcp::socket&>> proxy_tls_;
};

using TlsStream = asio::ssl::stream<Carrier&>;

// A new client context: TLS 1.2 or later, the server verified against the
// system roots and extra_ca_pem.
asio::ssl::context& MakeClientContext(std::optional<asio::ssl::context>* slot,
                                      const std::string& extra_ca_pem) {
  asio::ssl::context& context = slot->emplace(asio::ssl::context::tls_client);
  SSL_CTX* ctx = context.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  ConfigureTrust(ctx, extra_ca_pem);
  return context;
}

// The name the server's certificate must carry; a DNS name also goes out
// as the server name (SNI), an IP address does not. A final dot on the host
// stays out of the server name, which RFC 6066 writes without it, and as in
// Go a certificate may name the host without the dot or, exactly, with it.
void ExpectPeer(SSL* ssl, const std::string& host, bool host_is_ip) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                             X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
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

// One request from start to finish. Each step returns OK or the cause of a
// failure (without the method and URL, which Run adds).
class Exchange {
 public:
  Exchange(const HttpsRequest& request, const ClientTls& tls, const HostLookup& lookup,
           const StreamHandler* handler)
      : request_(request), tls_(tls), lookup_(lookup), handler_(handler) {}

  Status Run(HttpsResponse* response) {
    StartOpenSsl();
    *response = HttpsResponse();
    if (Status url = ParseRequestUrl(request_.method, request_.url, &url_); !url.ok()) return url;
    for (const auto& [name, value] : request_.headers) {
      if (Status header = CheckHeaderField(name, value); !header.ok()) return Failure(header);
    }
    Status cause = Connect();
    if (cause.ok()) cause = Handshake();
    if (cause.ok()) cause = Send();
    if (cause.ok()) cause = Receive(response);
    return cause.ok() ? cause : Failure(cause);
  }

 private:
  // Go's error for a failed request: `Get "https://h/x": cause`.
  Status Failure(const Status& cause) const {
    return Status::Error(RequestError(request_.method, request_.url, cause.message()));
  }

  static Status ProxyConnectError(const Status& cause) {
    return Status::Error("proxyconnect tcp: " + cause.message());
  }

  Status Connect() {
    std::optional<ProxyRoute> proxy;
    if (tls_.proxy_from_environment) {
      if (Status chosen = ChooseProxy(url_, ProxySettings::FromEnvironment(), &proxy); !chosen.ok()) return chosen;
    }
    if (!proxy) return Dial(url_.host, url_.port);
    if (Status dialed = Dial(proxy->host, proxy->port); !dialed.ok()) return ProxyConnectError(dialed);
    switch (proxy->kind) {
      case ProxyRoute::Kind::kHttp:
        return Tunnel(*proxy);
      case ProxyRoute::Kind::kHttps:
        if (Status shaken = ProxyHandshake(*proxy); !shaken.ok()) return ProxyConnectError(shaken);
        return Tunnel(*proxy);
      case ProxyRoute::Kind::kSocks5:
        return Socks5(*proxy);
    }
    return Status::OK();
  }

  Status Dial(const std::string& host, uint16_t port) {
    std::vector<std::string> addresses;
    if (Status found = lookup_(host, &addresses); !found.ok()) {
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
        // Kept now: once the peer resets the connection the socket can no
        // longer tell, and Go's error texts name both ends.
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

  // TLS with an https:// proxy, verified as the service would be.
  Status ProxyHandshake(const ProxyRoute& proxy) {
    auto& stream = carrier_.WrapInProxyTls(MakeClientContext(&proxy_context_, tls_.extra_ca_pem));
    ExpectPeer(stream.native_handle(), proxy.host, proxy.host_is_ip);
    error_code ec;
    stream.handshake(asio::ssl::stream_base::client, ec);
    if (!ec) return Status::OK();
    return HandshakeError(stream.native_handle(), proxy.host, ec);
  }

  // An HTTP CONNECT through the proxy; Go's error for a refusal is the reason phrase.
  Status Tunnel(const ProxyRoute& proxy) {
    http::request<http::empty_body> connect(http::verb::connect, TargetAuthority(), 11);
    connect.set(http::field::host, TargetAuthority());
    if (std::string authorization = ProxyAuthorization(proxy); !authorization.empty()) {
      connect.set(http::field::proxy_authorization, authorization);
    }
    error_code ec;
    http::write(carrier_, connect, ec);
    if (ec) return IoError("write", ec);

    // The proxy's head is read as the service's is: long fields are fine.
    beast::flat_buffer buffer;
    ReplyParser parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.skip(true);  // a reply to CONNECT has no body
    http::read_header(carrier_, buffer, parser, ec);
    if (ec) return IsEndOfStream(ec) ? Status::Error("EOF") : ReadError(ec);
    if (parser.status_code != 200) {
      return Status::Error(parser.reason.empty() ? "unknown status code" : parser.reason);
    }
    return Status::OK();
  }

  // "host:port" of the target, an IPv6 address in brackets.
  std::string TargetAuthority() const {
    std::string host = url_.host_port.is_ip && url_.host.find(':') != std::string::npos
                           ? "[" + url_.host + "]"
                           : url_.host;
    return host + ":" + std::to_string(url_.port);
  }

  Status Socks5(const ProxyRoute& proxy) {
    // The proxy's stream as the SOCKS exchange reads and writes it.
    class Channel : public Stream {
     public:
      explicit Channel(Exchange& exchange) : exchange_(exchange) {}
      Status Write(std::string_view bytes) override {
        error_code ec;
        asio::write(exchange_.carrier_, asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) return exchange_.IoError("write", ec);
        return Status::OK();
      }
      Status Read(char* data, size_t size, size_t* got) override {
        error_code ec;
        *got = exchange_.carrier_.read_some(asio::buffer(data, size), ec);
        if (!ec || IsEndOfStream(ec)) return Status::OK();
        return exchange_.IoError("read", ec);
      }

     private:
      Exchange& exchange_;
    } channel(*this);
    std::optional<Socks5Credentials> credentials;
    if (proxy.has_user) credentials = Socks5Credentials{proxy.user, proxy.password};
    return Socks5Connect(channel, EndpointText(remote_), {url_.host, url_.port}, credentials);
  }

  Status Handshake() {
    asio::ssl::context& context = MakeClientContext(&context_, tls_.extra_ca_pem);
    if (tls_.key_pair) {
      const ClientKeyPair& pair = *tls_.key_pair;
      if (SSL_CTX_use_cert_and_key(context.native_handle(), pair.certificate(), pair.private_key(),
                                   pair.chain(), 1) != 1) {
        return Status::Error(TlsFailure(ERR_get_error()));
      }
    }
    stream_.emplace(carrier_, context);
    ExpectPeer(stream_->native_handle(), url_.host, url_.host_port.is_ip);
    error_code ec;
    stream_->handshake(asio::ssl::stream_base::client, ec);
    if (!ec) return Status::OK();
    return HandshakeError(stream_->native_handle(), url_.host, ec);
  }

  Status HandshakeError(const SSL* ssl, const std::string& host, const error_code& ec) {
    std::string refused = VerificationFailure(ssl, host);
    if (!refused.empty()) return Status::Error(refused);
    if (IsEndOfStream(ec)) return Status::Error("EOF");
    return IoError("read", ec);
  }

  Status Send() {
    http::request<http::string_body> message;
    message.method_string(request_.method);
    message.target(url_.target);
    message.version(11);
    message.set(http::field::host, url_.host_header);
    message.set(http::field::user_agent, "kx");
    for (const auto& [name, value] : request_.headers) {
      message.insert(CanonicalHeaderName(name), value);
    }
    // As Go's client does, on the wire only: a caller's own Accept-Encoding
    // or Range, or a HEAD request, leaves the reply as the server codes it.
    asked_for_gzip_ = request_.method != "HEAD" &&
                      !HasHeader(request_.headers, "Accept-Encoding") &&
                      !HasHeader(request_.headers, "Range");
    if (asked_for_gzip_) message.insert(http::field::accept_encoding, "gzip");
    const std::string& method = request_.method;
    if (!request_.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
      message.content_length(request_.body.size());
    }
    message.body() = request_.body;
    error_code ec;
    http::write(*stream_, message, ec);
    if (ec) return IoError("write", ec);
    return Status::OK();
  }

  Status Receive(HttpsResponse* response) {
    beast::flat_buffer buffer;
    std::optional<ReplyParser> parser;
    if (Status head = ReadFinalHead(buffer, &parser); !head.ok()) return head;
    response->status_code = parser->status_code;
    response->status = std::to_string(parser->status_code);
    if (!parser->reason.empty()) response->status += " " + parser->reason;
    response->headers = std::move(parser->fields);
    const bool gzip = asked_for_gzip_ && !parser->is_done() && IsGzipCoded(response->headers);
    if (gzip) {
      // What is handed up is the decoded body, of a length not known yet.
      RemoveHeader(&response->headers, "Content-Encoding");
      RemoveHeader(&response->headers, "Content-Length");
    }
    const bool streaming = handler_ && handler_->stream_body(*response);
    if (parser->is_done()) return Status::OK();
    if (!streaming && !gzip && parser->content_length() &&
        *parser->content_length() > request_.max_body_bytes) {
      return BodyLimitError(request_.max_body_bytes);
    }
    return ReadBody(parser->Framing(), buffer, streaming, gzip, response);
  }

  // Reads heads until the final one: informational replies (100 Continue)
  // come first, and Go's client takes at most five of them.
  Status ReadFinalHead(beast::flat_buffer& buffer, std::optional<ReplyParser>* parser) {
    for (int informational = 0;;) {
      ReplyParser& head = parser->emplace();
      head.header_limit(kMaxHeaderBytes);
      // A declared length is judged in Receive, where streaming or
      // collecting is decided. (Not boost::none: Boost 1.74 compares a
      // length with an empty limit as exceeding it.)
      head.body_limit(std::numeric_limits<std::uint64_t>::max());
      if (request_.method == "HEAD") head.skip(true);
      error_code ec;
      http::read_header(*stream_, buffer, head, ec);
      if (ec) {
        if (IsEndOfStream(ec)) return Status::Error(head.got_some() ? "unexpected EOF" : "EOF");
        return ReadError(ec);
      }
      const int code = head.status_code;
      if (code < 100 || code > 199 || code == 101) return Status::OK();
      if (++informational > kMaxInformationalReplies) {
        return Status::Error(
            "net/http: HTTP/1.x transport connection broken: "
            "net/http: too many 1xx informational responses");
      }
    }
  }

  // Reads the body out of its framing, first from what came with the head,
  // and hands it up: decoded when it was coded, then streamed to the
  // handler or collected within the limit.
  Status ReadBody(BodyFraming framing, const beast::flat_buffer& buffer, bool streaming, bool gzip,
                  HttpsResponse* response) {
    bool declined = false;  // the receiver of a streamed body wanted no more
    BodySink deliver = [&](std::string_view piece) {
      if (streaming) {
        if (handler_->on_chunk(piece)) return Status::OK();
        declined = true;
        return Status::Error("declined");  // stops the reading; never reported
      }
      if (piece.size() > request_.max_body_bytes - response->body.size()) {
        return BodyLimitError(request_.max_body_bytes);
      }
      response->body.append(piece);
      return Status::OK();
    };
    std::optional<GzipDecoder> decoder;
    if (gzip) decoder.emplace();
    BodySink sink = deliver;
    if (decoder) sink = [&](std::string_view piece) { return decoder->Write(piece, deliver); };

    std::string_view piece(static_cast<const char*>(buffer.data().data()), buffer.size());
    std::vector<char> block(kReadBlockBytes);
    while (!framing.complete()) {
      Status written = framing.Write(piece, sink);
      if (declined) return Status::OK();  // the rest is never read
      if (!written.ok()) return written;
      if (framing.complete()) break;
      error_code ec;
      const size_t got = stream_->read_some(asio::buffer(block), ec);
      if (ec && IsEndOfStream(ec)) {
        if (Status ended = framing.Finish(); !ended.ok()) return ended;
        break;
      }
      if (ec) return IoError("read", ec);
      piece = std::string_view(block.data(), got);
    }
    return decoder ? decoder->Finish() : Status::OK();
  }

  Status ReadError(const error_code& ec) {
    if (ec == http::error::header_limit) return HeaderLimitError();
    if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
      return Status::Error("malformed HTTP response: " + ec.message());
    }
    return IoError("read", ec);
  }

  // Go's text for a failed read or write on the connection.
  Status IoError(const char* operation, const error_code& ec) {
    if (ec.category() == asio::error::get_ssl_category()) {
      return Status::Error(TlsFailure(static_cast<unsigned long>(ec.value())));
    }
    if (IsEndOfStream(ec)) return Status::Error("EOF");
    std::string local = EndpointText(local_);
    std::string remote = EndpointText(remote_);
    std::string message = ec.category() == boost::system::system_category() ? ErrnoText(ec.value())
                                                                             : ec.message();
    return Status::Error(std::string(operation) + " tcp " + local + "->" + remote + ": " + operation + ": " +
                         message);
  }

  const HttpsRequest& request_;
  const ClientTls& tls_;
  const HostLookup& lookup_;
  const StreamHandler* handler_;
  RequestUrl url_;
  asio::io_context io_;
  tcp::socket socket_{io_};
  tcp::endpoint local_;
  tcp::endpoint remote_;
  Carrier carrier_{socket_};
  std::optional<asio::ssl::context> proxy_context_;
  std::optional<asio::ssl::context> context_;
  std::optional<TlsStream> stream_;
  bool asked_for_gzip_ = false;
};

}  // namespace

ClientTls ServiceTls(ClientKeyPair key_pair, std::string ca_pem) {
  return {std::move(key_pair), std::move(ca_pem), false};
}

ClientTls CertificateRequestTls() { return {std::nullopt, "", true}; }

Status SendRequestWith(const HttpsRequest& request, const ClientTls& tls, const HostLookup& lookup,
                       const StreamHandler* handler, HttpsResponse* response) {
  return Exchange(request, tls, lookup, handler).Run(response);
}

Status SendRequest(const HttpsRequest& request, const ClientTls& tls, HttpsResponse* response) {
  return SendRequestWith(request, tls, LookupHost, nullptr, response);
}

Status SendRequestStreaming(const HttpsRequest& request, const ClientTls& tls, const StreamHandler& handler,
                            HttpsResponse* response) {
  return SendRequestWith(request, tls, LookupHost, &handler, response);
}

}  // namespace kx
