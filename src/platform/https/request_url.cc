#include "platform/https/request_url.h"

#include <optional>

#include "platform/https/header_fields.h"
#include "platform/https/url_escape.h"
#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Go's url.Error: `parse "URL": cause`.
Status ParseError(std::string_view url, std::string_view cause) {
  return Status::Error("parse " + GoQuote(url) + ": " + std::string(cause));
}

// The scheme as Go finds it: letters, then letters, digits, "+", "-" or ".",
// up to a colon. Empty when the URL has none.
std::string_view SchemeOf(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (IsAlpha(c)) continue;
    if (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':' && i > 0) return url.substr(0, i);
    return {};
  }
  return {};
}

// Checks that url is one Go reads and that its scheme is https; *rest is
// what follows "https:", without the fragment.
Status CutHttpsScheme(std::string_view method, std::string_view url, std::string_view* rest) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return ParseError(url, "net/url: invalid control character in URL");
  }
  *rest = url.substr(0, url.find('#'));
  if (rest->starts_with(':')) return ParseError(url, "missing protocol scheme");
  std::string scheme = AsciiLower(SchemeOf(*rest));
  if (scheme != "https") {
    return Status::Error(
        RequestError(method, url, "unsupported protocol scheme " + GoQuote(scheme)));
  }
  rest->remove_prefix(scheme.size() + 1);
  return Status::OK();
}

// What follows the scheme, cut as Go's url.Parse cuts it.
struct UrlParts {
  std::string_view authority;  // empty unless the rest starts with "//"
  std::string_view path;
  std::optional<std::string_view> query;
};

UrlParts CutUrl(std::string_view rest) {
  UrlParts parts;
  if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
    parts.query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    parts.authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) parts.path = rest.substr(slash);
  }
  return parts;
}

Status CheckPathEscapes(std::string_view url, std::string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    if (i + 2 >= path.size() || HexDigitValue(path[i + 1]) < 0 || HexDigitValue(path[i + 2]) < 0) {
      return ParseError(url, "invalid URL escape " + GoQuote(path.substr(i, 3)));
    }
  }
  return Status::OK();
}

// The host, port and Host header of the authority.
Status ReadAuthority(std::string_view method, std::string_view url, std::string_view authority,
                     RequestUrl* out) {
  if (Status host = ParseHostPort(authority, &out->host_port); !host.ok()) {
    return ParseError(url, host.message());
  }
  if (out->host_port.host.empty()) {
    return Status::Error(RequestError(method, url, "http: no Host in request URL"));
  }
  const std::string& port_text = out->host_port.port_text;
  if (!port_text.empty()) {
    std::optional<uint16_t> port = ParsePortOfFiveDigitsAtMost(port_text);
    if (!port) {
      return Status::Error(
          RequestError(method, url, "dial tcp: address " + port_text + ": invalid port"));
    }
    out->port = *port;
  }
  out->host = out->host_port.host;
  // Go drops an empty port from the Host header.
  if (authority.ends_with(':')) authority.remove_suffix(1);
  out->host_header = std::string(authority);
  return Status::OK();
}

// What may stand on a request line as it is: no blank, control or non-ASCII
// byte, and none of the characters no URL may hold unescaped.
bool IsRequestLineByte(unsigned char c) {
  return c > 0x20 && c < 0x7F &&
         std::string_view("\"<>\\^`{|}#").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string RequestTarget(const UrlParts& parts) {
  std::string target = PercentEncode(parts.path, IsRequestLineByte);
  if (target.empty()) target.push_back('/');
  if (parts.query) target += "?" + PercentEncode(*parts.query, IsRequestLineByte);
  return target;
}

}  // namespace

Status ParseRequestUrl(std::string_view method, std::string_view url, RequestUrl* out) {
  if (!IsHttpToken(method)) return Status::Error("net/http: invalid method " + GoQuote(method));
  std::string_view rest;
  if (Status https = CutHttpsScheme(method, url, &rest); !https.ok()) return https;
  const UrlParts parts = CutUrl(rest);
  if (Status escapes = CheckPathEscapes(url, parts.path); !escapes.ok()) return escapes;
  *out = RequestUrl();
  if (Status host = ReadAuthority(method, url, parts.authority, out); !host.ok()) return host;
  out->target = RequestTarget(parts);
  return Status::OK();
}

std::string RequestError(std::string_view method, std::string_view url, std::string_view cause) {
  std::string op = "Get";
  if (!method.empty()) {
    op.assign(1, method.front());
    op += AsciiLower(method.substr(1));
  }
  return op + " " + GoQuote(url) + ": " + std::string(cause);
}

}  // namespace kx
