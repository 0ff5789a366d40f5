// Small text operations that several layers need, in the manner of Go's
// strings package. Letter case is ASCII only: bytes outside A-Z and a-z, the
// bytes of UTF-8 sequences among them, are left as they are.
//
//   AsciiLower("Content-TYPE")                          // "content-type"
//   EqualFold("GZip", "gzip")                           // true
//   TrimPrefix("https://h.example", "https://")         // "h.example"
//   TrimAsciiSpace(" \tkey = v \r")                     // "key = v"
//   ReplaceFirst("https://api.x", "://api.", "://c.")   // "https://c.x"
//   Split("/bin::/usr/bin", ':')                        // "/bin", "", "/usr/bin"
//   HexDigitValue('b')                                  // 11
#ifndef KX_PLATFORM_TEXT_STRINGS_H_
#define KX_PLATFORM_TEXT_STRINGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kx {

char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
// Whether a and b are the same text but for letter case.
bool EqualFold(std::string_view a, std::string_view b);

// The text without prefix when it starts with it, else the text unchanged.
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);

// The text without the ASCII white space (" \t\n\v\f\r") at either end; for
// Unicode white space, see TrimSpace in utf8.h.
std::string_view TrimAsciiSpace(std::string_view text);

// The text with its first (ReplaceFirst) or every (ReplaceAll) occurrence of
// from replaced by to; from must not be empty.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The fields of text between separators, as Go's strings.Split gives them:
// "a::b" -> "a", "", "b"; "" -> one empty field. Views into text.
std::vector<std::string_view> Split(std::string_view text, char separator);

// The value of a hexadecimal digit in either case, or -1 when c is none.
int HexDigitValue(char c);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_STRINGS_H_
