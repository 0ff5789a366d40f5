// Header names and values as Go's net/http treats them on the way out: names
// are written in canonical form, and a name or value that could break the
// message (a line break in a token, a control byte) is refused before anything
// is sent.
#ifndef KX_PLATFORM_HTTPS_HEADER_FIELDS_H_
#define KX_PLATFORM_HTTPS_HEADER_FIELDS_H_

#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// Whether word is an HTTP token (RFC 7230), as a method or a header name must
// be: not empty, and made of letters, digits and "!#$%&'*+-.^_`|~" alone.
bool IsHttpToken(std::string_view word);

// "content-type" -> "Content-Type"; a name with bytes outside an HTTP token is
// returned unchanged, as Go does.
std::string CanonicalHeaderName(std::string_view name);

// OK for a header that may be sent; otherwise Go's error, e.g.
// `net/http: invalid header field value for "X-Auth-Token"` (the value itself
// is never shown: it may be a secret).
Status CheckHeaderField(std::string_view name, std::string_view value);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_HEADER_FIELDS_H_
