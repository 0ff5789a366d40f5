// The shared service request and the status test of the service commands.
#include "plugin/service_request.h"

#include <utility>

#include "platform/https/client_key_pair.h"
#include "platform/https/https_client.h"
#include "platform/https/url_escape.h"
#include "platform/net/host_port.h"
#include "platform/text/strings.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "plugin/header_trace.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// Every service URL carries this word as the path segment after the port.
constexpr char kApiVersion[] = "v3";

// The host whose certificate directory serves a URL: the scheme and
// everything from the first ":" (the port, usually) are dropped. An IPv6
// literal keeps the colons inside its brackets: "[::1]:8443/v3" is "[::1]".
std::string CertificateHost(const std::string& url) {
  std::string_view host = TrimPrefix(TrimPrefix(url, "http://"), "https://");
  return std::string(CutHostPortAtFirstColon(host).host);
}

// Request and RequestStreaming share one preparation step: the request together with the TLS setup
// built from the loaded pair.
struct PreparedRequest {
  HttpsRequest request;
  ClientTls tls;
};

// Loads the client pair of the URL's host, failing the command when it cannot:
// nothing is sent without it.
PreparedRequest Prepare(Disk& disk, const std::string& url, const std::string& method,
                        const std::string& tok, const std::string& space_id) {
  // The trace line names the directory before loading. On failure the message does not include the
  // load error.
  const std::string cert_dir = getCertHome(CertificateHost(url));
  debugLog(debugValue, "Cert: ", "Load cert in " + cert_dir);
  ClientKeyPair pair;
  if (!LoadStoredKeyPair(disk, cert_dir, &pair).ok()) {
    StdUI().Failed("Error on loading client key pair.");
  }
  debugLog(debugValue, "Cert: ", "Load cert successfully in " + cert_dir);
  std::string ca_pem;
  check(ReadStoredCa(disk, cert_dir, &ca_pem));

  HttpsRequest request{method, url, {}, ""};
  // Token and space headers are sent only when they are non-empty. RequestStreaming passes both
  // empty, so streamed requests never carry them.
  if (!tok.empty()) request.headers.emplace_back("X-Auth-Token", tok);
  if (!space_id.empty()) request.headers.emplace_back("X-Auth-Project-Id", space_id);
  return {std::move(request), ServiceTls(std::move(pair), std::move(ca_pem))};
}

}  // namespace

// Traces, in order, the URL, the request headers, the optional request body, the status and the
// optional response headers. Each line appears only while debugValue is on.
void TraceExchange(const HttpsRequest& request, const HttpsResponse& response,
                   ExchangeTraceExtras extras) {
  debugLog(debugValue, "Url", request.url);
  debugLog(debugValue, "Request Header", HeaderTraceText(request.headers));
  if (extras.request_body) debugLog(debugValue, "Request Body", request.body);
  debugLog(debugValue, "Response Status", response.status);
  if (extras.response_headers)
    debugLog(debugValue, "Response Header", HeaderTraceText(response.headers));
}

ServiceReply ToServiceReply(HttpsResponse&& response) {
  return ServiceReply{std::move(response.status), std::move(response.headers),
                      std::move(response.body)};
}

std::string serviceBaseUrl(const std::string& tkrHost) {
  // The result is tkrHost, a colon, kServicePort, a slash and "v3", so tkrHost is expected to
  // carry the scheme but no port or path.
  return tkrHost + ":" + kServicePort + "/" + kApiVersion;
}

// An empty word, "." or ".." would change which resource the path names, so the command fails on
// them. Any other word is escaped so that it stays one segment.
std::string PathSegment(const std::string& word) {
  if (word.empty())
    StdUI().Failed("The word \"\" cannot be used: an empty word would address another resource.");
  if (word == "." || word == "..") {
    StdUI().Failed("The word %q cannot be used: \".\" and \"..\" would address another resource.",
                   word);
  }
  return PathSegmentEscape(word);
}

std::string GroupUrl(const std::string& tkrHost, const std::string& name) {
  return serviceBaseUrl(tkrHost) + "/containers/groups/" + PathSegment(name);
}

ServiceReply Request(Disk& disk, const std::string& url, const std::string& method,
                     const std::string& tok, const std::string& space_id) {
  // The key pair is loaded before anything is sent, and the reply is returned whatever its status.
  PreparedRequest prepared = Prepare(disk, url, method, tok, space_id);
  HttpsResponse response;
  check(SendRequest(disk, prepared.request, prepared.tls, &response));
  TraceExchange(prepared.request, response, {.response_headers = true});
  return ToServiceReply(std::move(response));
}

ServiceReply RequestStreaming(Disk& disk, const std::string& url, const std::string& method,
                              const std::string& success_code,
                              const std::function<bool(std::string_view chunk)>& print) {
  PreparedRequest prepared = Prepare(disk, url, method, "", "");
  // Records whether the last non-empty chunk ended partway through a line. If the transfer then
  // fails, a newline is written first so the error starts on a line of its own. Empty chunks leave
  // the flag as it is.
  bool inside_line = false;
  // The traces come as soon as the head is in, so they precede the body.
  StreamHandler handler{[&](const HttpsResponse& head) {
                          TraceExchange(prepared.request, head, {.response_headers = true});
                          // This result tells the streaming send whether the status holds
                          // success_code, and it comes after the traces.
                          return StatusHolds(head.status, success_code);
                        },
                        [&](std::string_view chunk) {
                          if (!chunk.empty()) inside_line = chunk.back() != '\n';
                          // Whatever print returns is passed straight back. For logs that is the
                          // result of writing to standard output.
                          return print(chunk);
                        }};
  HttpsResponse response;
  Status status = SendRequestStreaming(disk, prepared.request, prepared.tls, handler, &response);
  if (!status.ok() && inside_line) WriteStdout("\n");
  // The status is checked only after the newline, so the newline comes before any failure message.
  check(status);
  return ToServiceReply(std::move(response));
}

bool StatusHolds(std::string_view status, std::string_view code) {
  // A substring test: "HTTP/1.1 404 Not Found" holds "404".
  return status.find(code) != std::string_view::npos;
}

void ExpectStatus(const ServiceReply& reply, const std::string& success_code) {
  // Success is tested first, then "401" goes to authErr. Any other status prints the reply body as
  // the failure.
  if (StatusHolds(reply.status, success_code)) return;
  if (StatusHolds(reply.status, "401")) authErr();
  // The body is the service's own text: printed as it stands, never a format.
  StdUI().FailedText("\n" + reply.body + "\n");
}

}  // namespace kx
