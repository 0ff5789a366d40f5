// Go's JSON scanner, for the wording of syntax errors, which users see after
// "FAILED": Go names the offending byte and what it was looking for. The
// reader accepts exactly what it accepts (see json_walk.h).
#ifndef KX_PLATFORM_JSON_GO_JSON_SCAN_H_
#define KX_PLATFORM_JSON_GO_JSON_SCAN_H_

#include <cstddef>
#include <string_view>

#include "platform/status/status.h"

namespace kx::json {

// Go's nesting limit for objects and arrays.
inline constexpr size_t kMaxNestingDepth = 10000;

// OK when Go's scanner accepts the input as one JSON value; otherwise its
// message, e.g. "invalid character '<' looking for beginning of value".
Status CheckGoSyntax(std::string_view json);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_GO_JSON_SCAN_H_
