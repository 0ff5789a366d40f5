// One request on a connection of its own (connection.h), perhaps through a
// proxy (proxy_tunnel.h). The only translation unit that instantiates
// Boost.Beast: its templates are heavy, and one place keeps builds quick.
#include "platform/https/https_client.h"
#include "platform/https/https_client_with.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>

#include <openssl/err.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/dns/resolver.h"
#include "platform/https/body_framing.h"
#include "platform/https/connection.h"
#include "platform/https/gzip_decoder.h"
#include "platform/https/header_fields.h"
#include "platform/https/openssl_start.h"
#include "platform/https/proxy.h"
#include "platform/https/proxy_tunnel.h"
#include "platform/https/reply_head.h"
#include "platform/https/request_url.h"
#include "platform/https/tls_errors.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

// Headers are small; this only bounds a peer that never ends them. One
// field may take all of it.
constexpr uint32_t kMaxHeaderBytes = 1 << 20;
// As Go's client: more informational replies than this fail the request.
constexpr int kMaxInformationalReplies = 5;
// What one read of a body asks for.
constexpr size_t kReadBlockBytes = 64 << 10;
// What one read of a head asks for: a TLS record's worth.
constexpr size_t kHeadBlockBytes = 16 << 10;

Status BodyLimitError(uint64_t limit) {
  return Status::Error("http: response body is longer than " + std::to_string(limit) + " bytes");
}

// Go's words for a reply its transport could not read.
Status ConnectionBroken(std::string_view cause) {
  return Status::Error("net/http: HTTP/1.x transport connection broken: " + std::string(cause));
}

// Go's client, with its header limit set to ours.
Status HeaderLimitError() {
  return ConnectionBroken("net/http: server response headers exceeded " +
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

using TlsStream = asio::ssl::stream<Connection&>;

// One request from start to finish. Each step returns OK or the cause of a
// failure (without the method and URL, which Run adds).
class Exchange {
 public:
  Exchange(Disk& disk, const HttpsRequest& request, const ClientTls& tls, const HostLookup& lookup,
           const StreamHandler* handler)
      : disk_(disk), request_(request), tls_(tls), lookup_(lookup), handler_(handler) {}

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

  Status Connect() {
    std::optional<ProxyRoute> proxy;
    if (tls_.proxy_from_environment) {
      if (Status chosen = ChooseProxy(url_, ProxySettings::FromEnvironment(), &proxy); !chosen.ok())
        return chosen;
    }
    if (!proxy)
      return connection_.Dial(lookup_, url_.host, url_.port, DeadlineAfter(tls_.limits.dial));
    return ConnectThroughProxy(
        *proxy, url_, tls_.extra_ca_pem, tls_.limits, disk_, lookup_,
        [this](int* status_code, std::string* reason) {
          return ReadProxyReplyHead(status_code, reason);
        },
        &connection_);
  }

  // The proxy's head is read as the service's is: long fields are fine.
  // Bytes after it are dropped, as Go drops its reader of the CONNECT reply:
  // the service speaks only when spoken to.
  Status ReadProxyReplyHead(int* status_code, std::string* reason) {
    std::string buffered;
    std::string head;
    if (Status read = ReadRawHead(connection_, &buffered, &head); !read.ok()) return read;
    std::string prepared;
    if (Status ready = PrepareHead(head, &prepared); !ready.ok()) return ready;
    ReplyParser parser;
    parser.skip(true);  // a reply to CONNECT has no body
    if (Status parsed = ParseHead(prepared, parser); !parsed.ok()) return parsed;
    *status_code = parser.status_code;
    *reason = parser.reason;
    return Status::OK();
  }

  // Reads one head off stream, up to and with its empty line, into *head;
  // the bytes read past it stay in *buffered.
  template <typename Stream>
  Status ReadRawHead(Stream& stream, std::string* buffered, std::string* head) {
    size_t scanned = 0;
    std::optional<size_t> end = FindHeadEnd(*buffered, &scanned);
    char block[kHeadBlockBytes];
    while (!end) {
      if (buffered->size() > kMaxHeaderBytes) return HeaderLimitError();
      error_code ec;
      const size_t got = stream.read_some(asio::buffer(block), ec);
      if (ec && IsEndOfStream(ec)) {
        return Status::Error(buffered->empty() ? "EOF" : "unexpected EOF");
      }
      if (ec) return connection_.IoError("read", ec);
      buffered->append(block, got);
      end = FindHeadEnd(*buffered, &scanned);
    }
    if (*end > kMaxHeaderBytes) return HeaderLimitError();
    head->assign(*buffered, 0, *end);
    buffered->erase(0, *end);
    return Status::OK();
  }

  // Beast's reading of a head that PrepareHead made ready.
  Status ParseHead(std::string_view prepared, ReplyParser& parser) {
    // The head's length was bounded as it was read; its line ends may have
    // grown since.
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    error_code ec;
    parser.put(asio::buffer(prepared), ec);
    if (!ec && !parser.is_header_done()) ec = http::error::need_more;
    return ec ? ReadError(ec) : Status::OK();
  }

  Status Handshake() {
    asio::ssl::context& context = MakeClientContext(&context_, tls_.extra_ca_pem, disk_);
    if (tls_.key_pair) {
      const ClientKeyPair& pair = *tls_.key_pair;
      if (SSL_CTX_use_cert_and_key(context.native_handle(), pair.certificate(), pair.private_key(),
                                   pair.chain(), 1) != 1) {
        return Status::Error(TlsFailure(ERR_get_error()));
      }
    }
    stream_.emplace(connection_, context);
    ExpectPeer(stream_->native_handle(), url_.host, url_.host_port.is_ip);
    return ClientHandshake(connection_, *stream_, url_.host, tls_.limits.tls_handshake);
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
    if (ec) return connection_.IoError("write", ec);
    return Status::OK();
  }

  Status Receive(HttpsResponse* response) {
    std::optional<ReplyParser> parser;
    if (Status head = ReadFinalHead(&parser); !head.ok()) return head;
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
    return ReadBody(parser->Framing(), streaming, gzip, response);
  }

  // Reads heads until the final one: informational replies (100 Continue)
  // come first, and Go's client takes at most five of them.
  Status ReadFinalHead(std::optional<ReplyParser>* parser) {
    for (int informational = 0;;) {
      std::string head;
      if (Status read = ReadRawHead(*stream_, &buffered_, &head); !read.ok()) return read;
      std::string prepared;
      if (Status ready = PrepareHead(head, &prepared); !ready.ok()) {
        return ConnectionBroken(ready.message());
      }
      ReplyParser& parsed = parser->emplace();
      // A declared length is judged in Receive, where streaming or
      // collecting is decided. (Not boost::none: Boost 1.74 compares a
      // length with an empty limit as exceeding it.)
      parsed.body_limit(std::numeric_limits<std::uint64_t>::max());
      if (request_.method == "HEAD") parsed.skip(true);
      if (Status read = ParseHead(prepared, parsed); !read.ok()) return read;
      const int code = parsed.status_code;
      if (code < 100 || code > 199 || code == 101) return Status::OK();
      if (++informational > kMaxInformationalReplies) {
        return ConnectionBroken("net/http: too many 1xx informational responses");
      }
    }
  }

  // Reads the body out of its framing, first from what came with the head,
  // and hands it up: decoded when it was coded, then streamed to the
  // handler or collected within the limit.
  Status ReadBody(BodyFraming framing, bool streaming, bool gzip, HttpsResponse* response) {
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

    std::string_view piece = buffered_;
    std::vector<char> block(kReadBlockBytes);
    for (;;) {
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
      if (ec) return connection_.IoError("read", ec);
      piece = std::string_view(block.data(), got);
    }
    return decoder ? decoder->Finish() : Status::OK();
  }

  Status ReadError(const error_code& ec) {
    if (ec == http::error::header_limit) return HeaderLimitError();
    if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
      return Status::Error("malformed HTTP response: " + ec.message());
    }
    return connection_.IoError("read", ec);
  }

  Disk& disk_;
  const HttpsRequest& request_;
  const ClientTls& tls_;
  const HostLookup& lookup_;
  const StreamHandler* handler_;
  RequestUrl url_;
  Connection connection_;
  std::optional<asio::ssl::context> context_;
  std::optional<TlsStream> stream_;
  bool asked_for_gzip_ = false;
  std::string buffered_;  // read from the service past the head so far
};

// The machine's own name lookup, its files read through disk.
HostLookup SystemLookup(Disk& disk) {
  return [&disk](const std::string& host, std::vector<std::string>* addresses) {
    return LookupHost(disk, host, addresses);
  };
}

}  // namespace

ClientTls ServiceTls(ClientKeyPair key_pair, std::string ca_pem) {
  return {std::move(key_pair), std::move(ca_pem), false, {}};
}

ClientTls CertificateRequestTls() {
  using std::chrono::seconds;
  return {std::nullopt,
          "",
          true,
          {.dial = seconds(30), .tls_handshake = seconds(10), .proxy_connect = seconds(60)}};
}

Status SendRequestWith(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                       const HostLookup& lookup, const StreamHandler* handler,
                       HttpsResponse* response) {
  return Exchange(disk, request, tls, lookup, handler).Run(response);
}

Status SendRequest(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                   HttpsResponse* response) {
  return SendRequestWith(disk, request, tls, SystemLookup(disk), nullptr, response);
}

Status SendRequestStreaming(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                            const StreamHandler& handler, HttpsResponse* response) {
  return SendRequestWith(disk, request, tls, SystemLookup(disk), &handler, response);
}

}  // namespace kx
