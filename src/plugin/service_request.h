// The shared request of the service commands and their status test.
// Request presents the client certificate that init stored for the URL's host,
// sends no body, and fails the command itself on a key-pair or transport error;
// any reply, whatever its status, is returned to the caller.
#ifndef KX_PLUGIN_SERVICE_REQUEST_H_
#define KX_PLUGIN_SERVICE_REQUEST_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/https/https_client.h"

namespace kx {

struct ServiceReply {
  std::string status;  // code and reason phrase as on the status line, e.g. "200 OK"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The port of the service host's API, which also serves its Docker endpoint.
inline constexpr char kServicePort[] = "8443";

// tkrHost + ":8443/v3"; every resource path is appended to it.
std::string serviceBaseUrl(const std::string& tkrHost);

// A user's word as one path segment of a URL, percent-encoded whatever it
// holds. "", "." and ".." fail the command: a proxy or server that merges
// slashes or resolves dot segments would act on another resource (DELETE
// .../groups/.. on the list, GET .../containers//logs on a container "logs").
std::string PathSegment(const std::string& word);

// The URL of one scaling group: its name is one path segment, whatever it holds.
std::string GroupUrl(const std::string& tkrHost, const std::string& name);

// The reply as the service commands read it: status text, headers and body.
ServiceReply ToServiceReply(HttpsResponse&& response);

// Sends one request without a body. tok and space_id travel in "X-Auth-Token"
// and "X-Auth-Project-Id", each only when it is not empty; only init's
// repository line gives them. The stored client pair is read through disk.
ServiceReply Request(Disk& disk, const std::string& url, const std::string& method,
                     const std::string& tok = "", const std::string& space_id = "");

// As Request without token headers, for replies that may be large (container
// logs): when the status holds success_code the body goes to print as it
// arrives and the returned body stays empty; any other reply comes back
// whole, for ExpectStatus. print returns false when its output has gone:
// nothing more is read, and the reply returns as if the body had ended. A
// transport failure, also one after part of the body was printed, fails the
// command; when that part ended inside a line, a newline goes first, so that
// "FAILED" starts a line of its own.
ServiceReply RequestStreaming(Disk& disk, const std::string& url, const std::string& method,
                              const std::string& success_code,
                              const std::function<bool(std::string_view chunk)>& print);

// What a trace of one exchange shows besides its URL, request headers and status.
struct ExchangeTraceExtras {
  bool request_body = false;      // "Request Body", before the status
  bool response_headers = false;  // "Response Header", after it
};

// The trace lines of one exchange, when tracing is on: "Url", "Request
// Header", "Response Status" and the extras asked for, in the order above.
void TraceExchange(const HttpsRequest& request, const HttpsResponse& response,
                   ExchangeTraceExtras extras = {});

// Whether a status line, e.g. "404 Not Found", holds code anywhere, reason
// phrase included: the service's replies are judged by this text test.
bool StatusHolds(std::string_view status, std::string_view code);

// The status test: returns when the status text contains success_code;
// otherwise a status holding "401" fails through authErr, and any other fails
// with a newline, the body and a newline.
void ExpectStatus(const ServiceReply& reply, const std::string& success_code);

}  // namespace kx

#endif  // KX_PLUGIN_SERVICE_REQUEST_H_
