#include "platform/https/header_fields.h"

#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

bool IsTokenByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string CanonicalHeaderName(std::string_view name) {
  for (unsigned char c : name) {
    if (!IsTokenByte(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper) c = AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

Status CheckHeaderField(std::string_view name, std::string_view value) {
  bool name_ok = !name.empty();
  for (unsigned char c : name) name_ok = name_ok && IsTokenByte(c);
  if (!name_ok) return Status::Error("net/http: invalid header field name " + GoQuote(name));
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return Status::Error("net/http: invalid header field value for " + GoQuote(name));
    }
  }
  return Status::OK();
}

}  // namespace kx
