// One HTTP/1.1 request over TLS, on a connection of its own that is closed
// afterwards. Nothing is shared between requests but the caller's Disk (the
// real one takes calls from several threads), so requests may run on several
// threads at once. The host's name is looked up by the resolver of
// dns/resolver.h (hosts file, then DNS), never by the C library. That lookup
// has the time limits of resolv.conf; the rest has none unless the client's
// settings set them (ClientLimits: the certificate request has Go's default
// transport's). Redirects are not followed (the reply, whatever its status,
// is the answer).
//
// The machine's files that a request needs, the resolver's and the system
// roots (trust_store.h), are read through the Disk the caller hands in.
//
// Every request verifies the server: its chain must end in the system's roots
// or in ClientTls::extra_ca_pem, and its certificate must name the URL's host
// (DNS name or IP address). Service calls present the client key pair and go
// direct; the certificate request of init presents none and may go through
// the proxy the environment names (see proxy.h).
//
// A transport failure is reported in the words of Go's net/http, because users
// see it after "FAILED": `Get "https://h:8443/v3/x": dial tcp 127.0.0.9:8443:
// connect: connection refused`. A reply body longer than kMaxReplyBodyBytes
// is refused; the streaming form has no such bound. A reply head longer than
// 1 MiB is refused, whatever the length of its single fields; its lines may
// end in a bare LF, and "chunked" is the one transfer coding taken, as in Go
// (see reply_head.h). The body's framing is read within Go's bounds (see
// body_framing.h), and more than five informational replies (100 Continue)
// before the real one fail as in Go.
//
// As Go's client does, a request asks for gzip ("Accept-Encoding: gzip", on
// the wire only) unless it sets Accept-Encoding or Range itself or is a HEAD,
// and a gzip-coded reply to it is decoded as it arrives: the body, the
// streamed chunks and the body limit are those of the decoded text, and the
// headers handed up lack Content-Encoding and Content-Length. A corrupt
// coding is a transport failure ("gzip: invalid header").
//
//   ClientKeyPair pair;
//   if (!ClientKeyPair::Load(disk, certs + "/cert.pem", certs + "/key.pem", &pair).ok()) ...;
//   HttpsResponse reply;
//   Status sent = SendRequest(disk, {"GET", url, {{"X-Auth-Token", tok}}, ""},
//                             ServiceTls(pair, ca_pem), &reply);
//   if (sent.ok() && reply.status.find("200") != std::string::npos) use(reply.body);
#ifndef KX_PLATFORM_HTTPS_HTTPS_CLIENT_H_
#define KX_PLATFORM_HTTPS_HTTPS_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/https/client_key_pair.h"
#include "platform/status/status.h"

namespace kx {

// Far above any real reply; a body this long is a fault of the peer.
inline constexpr uint64_t kMaxReplyBodyBytes = 64ull << 20;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpsRequest {
  std::string method;  // "GET", "PUT", ...
  std::string url;     // https only
  HeaderList headers;  // sent in this order, names in Go's canonical form
  std::string body;    // sent with Content-Length when not empty, and always for POST, PUT, PATCH
  uint64_t max_body_bytes = kMaxReplyBodyBytes;  // for a collected reply body
};

struct HttpsResponse {
  int status_code = 0;
  std::string status;  // code and reason phrase as on the status line: "200 OK"
  HeaderList headers;  // as received, in order
  std::string body;
};

// How long the setting-up of a request may take, step by step; a step left
// unset takes as long as it takes. Go's words when one passes:
//   dial tcp 10.0.0.1:8443: i/o timeout   (proxyconnect tcp: ... for a proxy)
//   net/http: TLS handshake timeout
//   context deadline exceeded             (the proxy never answered CONNECT)
struct ClientLimits {
  // Looking the name up and connecting, over all of its addresses.
  std::optional<std::chrono::milliseconds> dial;
  // Each TLS handshake: an https:// proxy's, then the service's.
  std::optional<std::chrono::milliseconds> tls_handshake;
  // Sending CONNECT to a proxy and reading its answer.
  std::optional<std::chrono::milliseconds> proxy_connect;
};

struct ClientTls {
  std::optional<ClientKeyPair> key_pair;  // presented when set
  std::string extra_ca_pem;               // certificates trusted besides the system roots
  bool proxy_from_environment = false;
  ClientLimits limits;
};

// A service call: the stored key pair, the host's stored CA (PEM), no proxy,
// no time limits.
ClientTls ServiceTls(ClientKeyPair key_pair, std::string ca_pem);
// The certificate request, as Go's default client makes it: no key pair, the
// system roots, the environment's proxy, and the limits of Go's default
// transport: 30 s to connect, 10 s for a TLS handshake, 1 minute for a
// proxy's answer to CONNECT.
ClientTls CertificateRequestTls();

// Fills *response with the reply, whatever its status; fails when no complete
// reply arrived.
Status SendRequest(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                   HttpsResponse* response);

// For replies that may be large (container logs). Once the status line and
// headers are in, stream_body decides: true hands the body to on_chunk as it
// arrives, unbounded; false collects it in the response like SendRequest.
// on_chunk returns false when it wants no more: the connection is closed and
// the call ends there, successfully. A failure after some chunks were
// delivered fails the call all the same.
struct StreamHandler {
  std::function<bool(const HttpsResponse& head)> stream_body;
  std::function<bool(std::string_view chunk)> on_chunk;
};
Status SendRequestStreaming(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                            const StreamHandler& handler, HttpsResponse* response);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_HTTPS_CLIENT_H_
