#include "plugin/enrolment_request.h"

#include <utility>

#include "platform/https/https_client.h"
#include "plugin/cf_util.h"
#include "plugin/service_request.h"

namespace kx {

namespace {

// A bundle of four PEM texts is a few kilobytes; a body far beyond that is a
// fault of the peer and is refused before it is held in memory.
constexpr uint64_t kMaxCertificateReplyBytes = 1 << 20;

}  // namespace

ServiceReply RequestClientCertificates(Disk& disk, const std::string& url, const std::string& tok,
                                       const std::string& space_id) {
  HttpsRequest request{"PUT",
                       url,
                       {{"X-Auth-Token", tok}, {"X-Auth-Project-Id", space_id}},
                       "",
                       kMaxCertificateReplyBytes};
  HttpsResponse response;
  check(SendRequest(disk, request, CertificateRequestTls(), &response));

  TraceExchange(request, response);
  return ToServiceReply(std::move(response));
}

}  // namespace kx
