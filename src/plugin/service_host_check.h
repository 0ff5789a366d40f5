// The service host that init/login enrols with, checked before anything is
// sent or written. It becomes a line of the configuration file, part of every
// service URL, and, with any port or path after it, the name of the directory
// under ~/.vor/certs/ that the certificate files go into and later commands
// read them from.
//
//   check(CheckServiceHost(host_option, tkrHost));
//   // FAILED: The host "h/../../tmp/x" holds a "." or ".." path segment.
#ifndef KX_PLUGIN_SERVICE_HOST_CHECK_H_
#define KX_PLUGIN_SERVICE_HOST_CHECK_H_

#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// OK when service_url (tkrHost once the host option is applied) can be
// enrolled with. Otherwise the refusal, naming `shown`: the host option as
// the user typed it, or the service URL derived from the API endpoint.
// Refused are white space and control characters (the configuration file's
// line would break) and "." or ".." as a path segment (the certificate
// directory would lie outside ~/.vor/certs/).
Status CheckServiceHost(std::string_view shown, const std::string& service_url);

}  // namespace kx

#endif  // KX_PLUGIN_SERVICE_HOST_CHECK_H_
