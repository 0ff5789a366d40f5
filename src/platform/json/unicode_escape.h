// The "\uXXXX" escapes of JSON strings, for the code that reads JSON text
// (json_walk.cc, object_members.cc). An escape is one UTF-16 code unit; a
// character beyond U+FFFF takes two, a high surrogate and then a low one.
//
//   int32_t unit = EscapedUnit(R"(\ud83d\ude00)", 0);          // 0xD83D
//   if (IsHighSurrogate(unit)) rune = SurrogatePair(unit, EscapedUnit(text, 6));
//   size_t read = AppendEscapedRune(R"(\ud83d\ude00)", 0, &out);  // 12, U+1F600
#ifndef KX_PLATFORM_JSON_UNICODE_ESCAPE_H_
#define KX_PLATFORM_JSON_UNICODE_ESCAPE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::json {

// The code unit of the escape "\uXXXX" at json[pos], or -1 when none stands there.
int32_t EscapedUnit(std::string_view json, size_t pos);

bool IsHighSurrogate(int32_t unit);
bool IsLowSurrogate(int32_t unit);

// The character of a high and a low surrogate.
char32_t SurrogatePair(int32_t high, int32_t low);

// Appends to *out, as UTF-8, the character of the escape at json[pos] and,
// when it is the first half of a surrogate pair, of the escape after it; a
// lone half reads as U+FFFD, as in Go. Returns the bytes read: 6, 12, or 0
// when no escape stands there.
size_t AppendEscapedRune(std::string_view json, size_t pos, std::string* out);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_UNICODE_ESCAPE_H_
