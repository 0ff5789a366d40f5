/*
 * Checks header names and values before a request is sent, and rewrites names into canonical form;
 * CanonicalHeaderName and CheckHeaderField both rely on IsHttpToken.
 */
#include "platform/https/header_fields.h"

#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

// Bytes 0x80 and above are never token bytes.
bool IsTokenByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool IsHttpToken(std::string_view word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (!IsTokenByte(c)) return false;
  }
  return true;
}

std::string CanonicalHeaderName(std::string_view name) {
  if (!IsHttpToken(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper) c = AsciiLower(c);
    // Only the first byte and any byte after '-' start uppercase; the rest are lowered, so
    // "content-TYPE" becomes "Content-Type".
    upper = c == '-';
  }
  return out;
}

Status CheckHeaderField(std::string_view name, std::string_view value) {
  if (!IsHttpToken(name)) {
    return Status::Error("net/http: invalid header field name " + GoQuote(name));
  }
  for (unsigned char c : value) {
    // Tab is the only control byte allowed; bytes 0x80 and above pass.
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return Status::Error("net/http: invalid header field value for " + GoQuote(name));
    }
  }
  return Status::OK();
}

}  // namespace kx
