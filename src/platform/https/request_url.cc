#include "platform/https/request_url.h"

#include <arpa/inet.h>

#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Go's url.Error: `parse "URL": cause`.
Status ParseError(std::string_view url, std::string_view cause) {
  return Status::Error("parse " + GoQuote(url) + ": " + std::string(cause));
}

bool IsIpv4(const std::string& text) {
  in_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsIpv6(const std::string& text) {
  in6_addr address;
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Go's method check: a non-empty HTTP token.
bool IsToken(std::string_view word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (IsAlpha(c) || IsDigit(c)) continue;
    if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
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

// Copies part, escaping what may not stand on a request line: blanks,
// controls, non-ASCII bytes and the characters no URL may hold unescaped.
void AppendForRequestLine(std::string* out, std::string_view part) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : part) {
    bool keep = c > 0x20 && c < 0x7F &&
                std::string_view("\"<>\\^`{|}#").find(static_cast<char>(c)) == std::string_view::npos;
    if (keep) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0xF]);
    }
  }
}

}  // namespace

Status ParseHostPort(std::string_view authority, HostPort* out) {
  *out = HostPort();
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Status::Error("missing ']' in host");
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return Status::Error("invalid port " + GoQuote(after) + " after host");
    }
    port = after.empty() ? after : after.substr(1);
    host = host.substr(1, close - 1);
    out->host = std::string(host);
    if (!IsIpv6(out->host)) return Status::Error("invalid IPv6 address " + GoQuote(host));
    out->is_ip = true;
  } else {
    size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    for (unsigned char c : host) {
      if (!IsAlpha(c) && !IsDigit(c) && c != '.' && c != '-' && c != '_') {
        return Status::Error("invalid character " + GoQuote(std::string(1, static_cast<char>(c))) +
                             " in host name");
      }
    }
    out->host = std::string(host);
    out->is_ip = IsIpv4(out->host);
  }
  for (unsigned char c : port) {
    if (!IsDigit(c)) {
      std::string colon_port(1, ':');
      colon_port += port;
      return Status::Error("invalid port " + GoQuote(colon_port) + " after host");
    }
  }
  out->port_text = std::string(port);
  return Status::OK();
}

Status ParseRequestUrl(std::string_view method, std::string_view url, RequestUrl* out) {
  if (!IsToken(method)) return Status::Error("net/http: invalid method " + GoQuote(method));
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return ParseError(url, "net/url: invalid control character in URL");
  }

  std::string_view rest = url.substr(0, url.find('#'));
  if (!rest.empty() && rest.front() == ':') return ParseError(url, "missing protocol scheme");
  std::string scheme = AsciiLower(SchemeOf(rest));
  if (scheme != "https") {
    return Status::Error(RequestError(method, url, "unsupported protocol scheme " + GoQuote(scheme)));
  }
  rest.remove_prefix(scheme.size() + 1);

  std::string_view query;
  bool has_query = false;
  if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    has_query = true;
    rest = rest.substr(0, mark);
  }
  std::string_view authority;
  std::string_view path;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    authority = rest.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }

  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    if (i + 2 >= path.size() || !IsHex(path[i + 1]) || !IsHex(path[i + 2])) {
      return ParseError(url, "invalid URL escape " + GoQuote(path.substr(i, 3)));
    }
  }
  *out = RequestUrl();
  if (Status host = ParseHostPort(authority, &out->host_port); !host.ok()) {
    return ParseError(url, host.message());
  }
  if (out->host_port.host.empty()) {
    return Status::Error(RequestError(method, url, "http: no Host in request URL"));
  }

  const std::string& port_text = out->host_port.port_text;
  if (!port_text.empty()) {
    unsigned long number = port_text.size() <= 5 ? std::stoul(port_text) : 65536;
    if (number > 65535) {
      return Status::Error(RequestError(method, url, "dial tcp: address " + port_text + ": invalid port"));
    }
    out->port = static_cast<uint16_t>(number);
  }
  out->host = out->host_port.host;

  // Go drops an empty port from the Host header.
  if (!authority.empty() && authority.back() == ':') authority.remove_suffix(1);
  out->host_header = std::string(authority);

  AppendForRequestLine(&out->target, path);
  if (out->target.empty()) out->target.push_back('/');
  if (has_query) {
    out->target.push_back('?');
    AppendForRequestLine(&out->target, query);
  }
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
