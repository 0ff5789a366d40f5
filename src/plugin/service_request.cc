// The shared service request and the status test of the service commands.
#include "plugin/service_request.h"

#include <stdexcept>

#include "plugin/cf_util.h"
#include "terminal/ui.h"

namespace kx {
namespace {

constexpr char kServicePort[] = "8443";
constexpr char kApiVersion[] = "v3";

}  // namespace

std::string serviceBaseUrl(const std::string& tkrHost) {
  return tkrHost + ":" + kServicePort + "/" + kApiVersion;
}

ServiceReply Request(const std::string&, const std::string&, const std::string&, const std::string&) {
  throw std::logic_error("Request is not available yet");
}

void ExpectStatus(const ServiceReply& reply, const std::string& success_code) {
  if (reply.status.find(success_code) != std::string::npos) return;
  if (reply.status.find("401") != std::string::npos) authErr();
  // The body is the service's own text: printed as it stands, never a format.
  StdUI().FailedText("\n" + reply.body + "\n");
}

}  // namespace kx
