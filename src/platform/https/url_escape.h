// Percent-encoding of user words placed in a URL, as Go's net/url does it, so
// that a word stays one path segment or one query value whatever it holds;
// and the encoding itself, for any set of bytes kept as they are.
//
//   url + "/containers/groups/" + PathSegmentEscape(name);   // "a/b" -> "a%2Fb"
//   url + "/containers/json?group=" + QueryEscape(name);     // "a b&c" -> "a+b%26c"
#ifndef KX_PLATFORM_HTTPS_URL_ESCAPE_H_
#define KX_PLATFORM_HTTPS_URL_ESCAPE_H_

#include <string>
#include <string_view>

namespace kx {

// Go's url.PathEscape: keeps letters, digits, "-_.~" and "$&+:=@"; escapes
// everything else, "/", ";", ",", "?" and the blank ("%20") included.
std::string PathSegmentEscape(std::string_view word);

// Go's url.QueryEscape: keeps letters, digits and "-_.~"; the blank becomes
// "+" and everything else is escaped.
std::string QueryEscape(std::string_view word);

// text with every byte for which keep is false written as "%XX" (upper-case
// hexadecimal digits), the others as they are.
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c));

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_URL_ESCAPE_H_
