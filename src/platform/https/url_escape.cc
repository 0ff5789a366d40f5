/*
 * Percent-encodes text, keeping the bytes a caller-chosen test accepts. PathSegmentEscape and
 * QueryEscape are that encoder with two fixed sets of kept bytes, and the query one writes blanks
 * as "+".
 */
#include "platform/https/url_escape.h"

#include <algorithm>

namespace kx {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The kept set is unreserved bytes plus a few sub-delimiters; "/" and "?" are escaped, so a word
// cannot split the path.
bool IsPathSegmentByte(unsigned char c) {
  return IsUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
}

}  // namespace

// Each byte not kept becomes "%" and two upper-case hex digits: a blank becomes "%20", 0xE9
// becomes "%E9". The reserve covers the case where nothing is escaped.
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string PathSegmentEscape(std::string_view word) {
  return PercentEncode(word, IsPathSegmentByte);
}

std::string QueryEscape(std::string_view word) {
  // The blank is kept, then written as "+": no other byte comes out as a blank.
  std::string out =
      PercentEncode(word, [](unsigned char c) { return IsUnreserved(c) || c == ' '; });
  std::replace(out.begin(), out.end(), ' ', '+');
  return out;
}

}  // namespace kx
