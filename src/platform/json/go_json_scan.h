// Two places where Go's JSON reader and nlohmann's parser disagree, kept apart
// from the decoder so each can be tested on its own:
//  - the wording of syntax errors, which users see after "FAILED": Go names the
//    offending byte and what it was looking for;
//  - text that Go accepts inside strings and nlohmann refuses: bytes that are
//    not UTF-8 and \u escapes of lone surrogates. Go reads both as U+FFFD.
#ifndef KX_PLATFORM_JSON_GO_JSON_SCAN_H_
#define KX_PLATFORM_JSON_GO_JSON_SCAN_H_

#include <optional>
#include <string>
#include <string_view>

namespace kx::json {

// Go's nesting limit for objects and arrays.
inline constexpr size_t kMaxNestingDepth = 10000;

// Empty when Go's scanner accepts the input as one JSON value; otherwise its
// message, e.g. "invalid character '<' looking for beginning of value".
std::optional<std::string> GoSyntaxError(std::string_view json);

// The input with invalid UTF-8 bytes inside strings replaced by U+FFFD and
// lone-surrogate escapes by "\ufffd"; empty when nothing needs replacing.
// Bytes outside strings are left alone.
std::optional<std::string> RepairStrings(std::string_view json);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_GO_JSON_SCAN_H_
