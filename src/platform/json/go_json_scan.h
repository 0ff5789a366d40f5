// Two places where Go's JSON reader and nlohmann's parser disagree, kept apart
// from the decoder so each can be tested on its own:
//  - the wording of syntax errors, which users see after "FAILED": Go names the
//    offending byte and what it was looking for;
//  - input that Go reads as JSON and nlohmann refuses: bytes that are not
//    UTF-8 and \u escapes of lone surrogates inside strings (Go reads both as
//    U+FFFD), and numbers too large for a double.
#ifndef KX_PLATFORM_JSON_GO_JSON_SCAN_H_
#define KX_PLATFORM_JSON_GO_JSON_SCAN_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status/status.h"

namespace kx::json {

// Go's nesting limit for objects and arrays.
inline constexpr size_t kMaxNestingDepth = 10000;

// OK when Go's scanner accepts the input as one JSON value; otherwise its
// message, e.g. "invalid character '<' looking for beginning of value".
Status CheckGoSyntax(std::string_view json);

struct Repaired {
  std::string text;
  // Numbers beyond the range of a double, by their place among the numbers
  // of the input (0 for the first), with their text; each stands as 0 in text.
  std::vector<std::pair<size_t, std::string>> overflowing_numbers;
};

// The input as nlohmann can read it: invalid UTF-8 bytes inside strings
// replaced by U+FFFD, lone-surrogate escapes by "\ufffd", and numbers too
// large for a double by 0 (nlohmann refuses them; Go reads them as JSON and
// only refuses to store them). Empty when nothing needs replacing, and for
// input that is not valid JSON: that is refused as it stands.
std::optional<Repaired> RepairForParser(std::string_view json);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_GO_JSON_SCAN_H_
