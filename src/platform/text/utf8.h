// UTF-8 decoding with Go's rules: a byte that does not start a valid sequence
// (bad lead, truncated, overlong, surrogate, above U+10FFFF) decodes as
// U+FFFD of width one, so every such byte counts as one code point.
#ifndef KX_PLATFORM_TEXT_UTF8_H_
#define KX_PLATFORM_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;  // kRuneError for an invalid byte
  size_t size;    // bytes consumed, 1 for an invalid byte; 0 only at the end
};

// Decodes the code point that starts at text[pos].
DecodedRune DecodeRune(std::string_view text, size_t pos);

// The number of code points in text; each invalid byte counts as one.
size_t RuneCount(std::string_view text);

// Appends the UTF-8 form of rune (U+FFFD for surrogates and values past U+10FFFF).
void AppendRune(std::string* out, char32_t rune);

// Go's strings.TrimSpace: removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);

// Whether text holds a code point that Go's unicode.IsSpace or
// unicode.IsControl reports (C0 and C1 controls and DEL); invalid bytes are
// neither.
bool HoldsSpaceOrControl(std::string_view text);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_UTF8_H_
