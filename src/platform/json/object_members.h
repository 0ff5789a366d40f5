// The members of one top-level JSON object as they stand in the text: each
// key decoded as the JSON reader decodes it, and the byte span of its value,
// so that a caller can show the text as it came with some values replaced
// (the certificate reply's private key in a trace). This small scanner exists
// beside the reader because the reader reports no byte positions.
//
// A value is followed without recursion and is not checked beyond its
// strings, brackets and braces; any text that is not one object whose
// structure can be followed this way gives nothing.
//
//   auto members = json::TopLevelMembers(R"({"a":1, "b":[2]})");
//   // {{"a", 5, 6}, {"b", 13, 16}}
#ifndef KX_PLATFORM_JSON_OBJECT_MEMBERS_H_
#define KX_PLATFORM_JSON_OBJECT_MEMBERS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::json {

struct ObjectMember {
  std::string key;     // escapes decoded, as UTF-8; a lone surrogate as U+FFFD
  size_t value_begin;  // the value is text.substr(value_begin, value_end - value_begin)
  size_t value_end;
};

std::optional<std::vector<ObjectMember>> TopLevelMembers(std::string_view text);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_OBJECT_MEMBERS_H_
