// Go's strconv readings of numbers and booleans in text: ParseInt with base 0
// and 64 bits and ParseBool, as the option sets, the version check and the
// trace switch read their values (errors carry the texts Go's flag package
// reports: "parse error", "value out of range"), and the decimal reading that
// never fails, for numbers taken from texts the user or a server wrote.
#ifndef KX_PLATFORM_TEXT_GO_STRCONV_H_
#define KX_PLATFORM_TEXT_GO_STRCONV_H_

#include <cstdint>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// An optional sign, then decimal, "0x" or "0X" hexadecimal, or leading-"0"
// octal; any other text ("0b" binary, "0o" octal, "_" between digits
// included) is a parse error. Out of range sets the nearest limit.
Status ParseGoInt(std::string_view text, int64_t* value);

// 1 t T TRUE true True, 0 f F FALSE false False.
Status ParseGoBool(std::string_view text, bool* value);

// A decimal integer with one optional sign, as strconv.Atoi reads it with its
// error ignored: any other text, the empty text included, is 0, and a number
// beyond the int64 range is the nearest limit.
int64_t DecimalOrZero(std::string_view text);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_GO_STRCONV_H_
