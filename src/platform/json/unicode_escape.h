// The "\uXXXX" escapes of JSON strings, for the code that reads JSON text
// itself rather than through nlohmann's parser (go_json_scan.cc,
// object_members.cc). An escape is one UTF-16 code unit; a character beyond
// U+FFFF takes two, a high surrogate and then a low one.
//
//   int32_t unit = EscapedUnit(R"(\ud83d\ude00)", 0);          // 0xD83D
//   if (IsHighSurrogate(unit)) rune = SurrogatePair(unit, EscapedUnit(text, 6));
#ifndef KX_PLATFORM_JSON_UNICODE_ESCAPE_H_
#define KX_PLATFORM_JSON_UNICODE_ESCAPE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::json {

// The code unit of the escape "\uXXXX" at json[pos], or -1 when none stands there.
int32_t EscapedUnit(std::string_view json, size_t pos);

bool IsHighSurrogate(int32_t unit);
bool IsLowSurrogate(int32_t unit);

// The character of a high and a low surrogate.
char32_t SurrogatePair(int32_t high, int32_t low);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_UNICODE_ESCAPE_H_
