// Reading a request URL into the parts an HTTPS client needs, with the errors
// Go's net/http gives for URLs it cannot use (they reach the user through
// check): `parse "https://h/%zz": invalid URL escape "%zz"`,
// `Get "ftp://h/": unsupported protocol scheme "ftp"`.
//
// Only https URLs are taken. The host is a DNS name or an IP literal; user
// information ("u@h") and any character outside [A-Za-z0-9._-] are refused,
// so nothing in a stored host name can change where a request goes. The path
// keeps its percent escapes; bytes that may not stand on a request line
// (blanks, controls, non-ASCII, quotes and the like) are escaped. A fragment is
// dropped, as clients do.
//
//   RequestUrl url;
//   Status status = ParseRequestUrl("GET", "https://h:8443/v3/x?a=1", &url);
//   url.host == "h", url.port == 8443, url.target == "/v3/x?a=1"
#ifndef KX_PLATFORM_HTTPS_REQUEST_URL_H_
#define KX_PLATFORM_HTTPS_REQUEST_URL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/host_port.h"
#include "platform/status/status.h"

namespace kx {

struct RequestUrl {
  HostPort host_port;
  std::string host;  // = host_port.host
  uint16_t port = 443;
  std::string host_header;  // the authority as written: "h", "h:8443", "[::1]:8443"
  std::string target;       // path and query for the request line; "/" when empty
};

// The whole error (Go's wording) when the URL cannot be used with method.
Status ParseRequestUrl(std::string_view method, std::string_view url, RequestUrl* out);

// Go's error for a failed request: `Get "https://h/x": cause`. The method is
// written as Go does, first letter upper case and the rest lower case.
std::string RequestError(std::string_view method, std::string_view url, std::string_view cause);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_REQUEST_URL_H_
