// Whether a code point prints as itself inside Go's strconv.Quote: letters,
// marks, numbers, punctuation, symbols and the ASCII blank (Go 1.19's tables).
#ifndef KX_PLATFORM_TEXT_PRINTABLE_H_
#define KX_PLATFORM_TEXT_PRINTABLE_H_

namespace kx {

bool IsGoPrintable(char32_t rune);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_PRINTABLE_H_
