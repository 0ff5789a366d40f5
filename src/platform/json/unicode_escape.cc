#include "platform/json/unicode_escape.h"

#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace kx::json {

int32_t EscapedUnit(std::string_view json, size_t pos) {
  // Returns -1 unless the six bytes from pos hold a backslash, a u and four hex digits.
  if (pos + 6 > json.size() || json[pos] != '\\' || json[pos + 1] != 'u') return -1;
  int32_t unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = HexDigitValue(json[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t SurrogatePair(int32_t high, int32_t low) {
  return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

size_t AppendEscapedRune(std::string_view json, size_t pos, std::string* out) {
  const int32_t unit = EscapedUnit(json, pos);
  if (unit < 0) return 0;
  const int32_t low = IsHighSurrogate(unit) ? EscapedUnit(json, pos + 6) : -1;
  if (IsLowSurrogate(low)) {
    AppendRune(out, SurrogatePair(unit, low));
    return 12;
  }
  AppendRune(out, static_cast<char32_t>(unit));  // a lone surrogate becomes U+FFFD
  return 6;
}

}  // namespace kx::json
