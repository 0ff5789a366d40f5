#include "plugin/enrolment_request.h"

#include <utility>

#include "platform/https/https_client.h"
#include "plugin/cf_util.h"
#include "plugin/header_trace.h"
#include "plugin/service_request.h"

namespace kx {

namespace {

// A bundle of four PEM texts is a few kilobytes; a body far beyond that is a
// fault of the peer and is refused before it is held in memory.
constexpr uint64_t kMaxCertificateReplyBytes = 1 << 20;

}  // namespace

ServiceReply RequestClientCertificates(const std::string& url, const std::string& tok, const std::string& space_id) {
  HttpsRequest request{"PUT", url, {{"X-Auth-Token", tok}, {"X-Auth-Project-Id", space_id}}, "",
                       kMaxCertificateReplyBytes};
  HttpsResponse response;
  check(SendRequest(request, CertificateRequestTls(), &response));

  debugLog(debugValue, "Url", url);
  debugLog(debugValue, "Request Header", HeaderTraceText(request.headers));
  debugLog(debugValue, "Response Status", response.status);
  return ToServiceReply(std::move(response));
}

}  // namespace kx
