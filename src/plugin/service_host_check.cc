#include "plugin/service_host_check.h"

#include "platform/text/format.h"
#include "platform/text/utf8.h"
#include "plugin/client_certs.h"

namespace kx {

namespace {

bool HoldsDotSegment(std::string_view path) {
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

Status Refused(std::string_view shown, const char* fault) {
  return Status::Error(Sprintf("The host %q %s.", shown, fault));
}

}  // namespace

Status CheckServiceHost(std::string_view shown, const std::string& service_url) {
  if (HoldsSpaceOrControl(service_url))
    return Refused(shown, "holds white space or a control character");
  // The certificates are written under the URL less its scheme, and read
  // back under the host that the configuration keeps, which ends before a
  // port: "h/..:9000" is written under "h/..:9000" but read from "h/..".
  // The schemes themselves hold no dot segment, so the URL is tested whole.
  if (HoldsDotSegment(service_url) || HoldsDotSegment(urlParsing(service_url).api)) {
    return Refused(shown, "holds a \".\" or \"..\" path segment");
  }
  return Status::OK();
}

}  // namespace kx
