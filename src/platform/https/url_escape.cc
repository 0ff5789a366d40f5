#include "platform/https/url_escape.h"

namespace kx {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

template <typename KeepFn>
std::string Escape(std::string_view word, bool blank_as_plus, KeepFn keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(word.size());
  for (char ch : word) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || keep(c)) {
      out.push_back(ch);
    } else if (c == ' ' && blank_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::string PathSegmentEscape(std::string_view word) {
  return Escape(word, false, [](unsigned char c) {
    return c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
  });
}

std::string QueryEscape(std::string_view word) {
  return Escape(word, true, [](unsigned char) { return false; });
}

}  // namespace kx
