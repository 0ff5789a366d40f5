/*
 * Splits and checks "host:port" texts using string_view cuts into the caller's text. CutHostPort
 * and CutHostPortAtFirstColon both find their cut through FirstHostEndingColon and CutAt.
 * SplitHostPort builds on CutHostPort, and so does ParseHostPort for unbracketed text. Bracketed
 * text goes through SplitBracketed and ParseIpLiteral instead. ParsePort then turns the port text
 * any of them leave into a number.
 */
#include "platform/net/host_port.h"

#include <algorithm>

#include "platform/net/ip_address.h"
#include "platform/text/format.h"

namespace kx {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsHostNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' ||
         c == '_';
}

// Where the colons that may end the host begin: after the closing bracket
// of a leading IPv6 literal, else anywhere.
size_t FirstHostEndingColon(std::string_view text) {
  // For "[::1]:8443" this is 4, the index of ']'. Without a leading '[', or with no ']', it is 0,
  // so any colon may end the host.
  size_t literal_end = text.starts_with('[') ? text.find(']') : std::string_view::npos;
  return literal_end == std::string_view::npos ? 0 : literal_end;
}

// npos means no colon: the whole text is the host, and has_port is false.
HostPortText CutAt(std::string_view text, size_t colon) {
  if (colon == std::string_view::npos) return {text, {}, false};
  return {text.substr(0, colon), text.substr(colon + 1), true};
}

// "[v6]" or "[v6]:port": what Go's url.Parse keeps after the closing bracket
// must be a colon and the port.
Status SplitBracketed(std::string_view authority, HostPortText* out) {
  // The last ']' closes the literal. "[::1]:8443" gives close 4, host "::1" and port "8443";
  // "[::1]:" gives an empty port with has_port true.
  size_t close = authority.rfind(']');
  if (close == std::string_view::npos) return Status::Error("missing ']' in host");
  std::string_view after = authority.substr(close + 1);
  if (!after.empty() && after.front() != ':') {
    return Status::Error("invalid port " + GoQuote(after) + " after host");
  }
  *out = {authority.substr(1, close - 1), after.empty() ? after : after.substr(1), !after.empty()};
  return Status::OK();
}

}  // namespace

Status ParseHostPort(std::string_view authority, HostPort* out) {
  *out = HostPort();
  HostPortText parts;
  if (authority.starts_with('[')) {
    if (Status split = SplitBracketed(authority, &parts); !split.ok()) return split;
    std::optional<IpAddress> ip = ParseIpLiteral(parts.host);
    if (!ip || ip->is_v4()) return Status::Error("invalid IPv6 address " + GoQuote(parts.host));
  } else {
    // The last colon cuts, so "a:b:80" leaves host "a:b", whose ':' is then reported as an invalid
    // character.
    parts = CutHostPort(authority);
    for (unsigned char c : parts.host) {
      if (!IsHostNameByte(c)) {
        return Status::Error("invalid character " + GoQuote(std::string(1, static_cast<char>(c))) +
                             " in host name");
      }
    }
  }
  // An empty port passes, as in "h:", and leaves port_text empty.
  if (!std::all_of(parts.port.begin(), parts.port.end(), IsDigit)) {
    return Status::Error("invalid port " + GoQuote(":" + std::string(parts.port)) + " after host");
  }
  out->host = std::string(parts.host);
  // Outside brackets a host has no colon, so only an IPv4 address is one.
  out->is_ip = IsIpLiteral(parts.host);
  out->port_text = std::string(parts.port);
  return Status::OK();
}

std::optional<HostPortText> SplitHostPort(std::string_view address) {
  HostPortText parts = CutHostPort(address);
  if (!parts.has_port) return std::nullopt;
  // "[::1]:80" arrives here as host "[::1]" and loses its brackets. "::1:80" is cut at its last
  // colon into host "::1", which holds a colon and is refused.
  if (parts.host.starts_with('[')) {
    if (!parts.host.ends_with(']')) return std::nullopt;
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  } else if (parts.host.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  return parts;
}

HostPortText CutHostPort(std::string_view text) {
  size_t colon = text.rfind(':');
  // A colon inside a leading bracketed literal does not cut: in "[::1]" the last colon is at 2,
  // before the ']' at 4, so the whole text is host.
  if (colon != std::string_view::npos && colon < FirstHostEndingColon(text)) {
    colon = std::string_view::npos;
  }
  return CutAt(text, colon);
}

HostPortText CutHostPortAtFirstColon(std::string_view text) {
  // The search starts at the ']' of a leading literal, so that literal's colons are skipped.
  return CutAt(text, text.find(':', FirstHostEndingColon(text)));
}

std::string JoinHostPort(std::string_view host, uint16_t port) {
  const std::string text(host);
  // A zone stays inside the brackets: "fe80::1%eth0", 53 -> "[fe80::1%eth0]:53".
  const bool bracketed = text.find(':') != std::string::npos;
  return (bracketed ? "[" + text + "]" : text) + ":" + std::to_string(port);
}

std::optional<uint16_t> ParsePort(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned long port = 0;
  for (unsigned char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    // Capped at 65536 so that a long run of digits cannot overflow yet stays out of range: "70000"
    // reaches 65536 and is refused.
    port = std::min(port * 10 + (c - '0'), 65536ul);
  }
  if (port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::optional<uint16_t> ParsePortOfFiveDigitsAtMost(std::string_view digits) {
  // "008443" is refused here, though ParsePort reads it as 8443.
  if (digits.size() > 5) return std::nullopt;
  return ParsePort(digits);
}

}  // namespace kx
