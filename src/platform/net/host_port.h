// "host:port" texts and the ports they name. Each reader follows the Go
// function (or the stored texts) its callers must agree with:
//  - ParseHostPort: a URL's authority as Go's url.Parse takes it ("h",
//    "h:8443", "[::1]:8443"), the host checked, errors in Go's words;
//  - SplitHostPort: an address that has a port, as net.SplitHostPort
//    splits it ("h:80", "[::1]:80");
//  - CutHostPort and CutHostPortAtFirstColon: text cut at a colon, checked
//    no further, for texts the user wrote and the configuration keeps;
//  - JoinHostPort: the way back, as net.JoinHostPort writes an address.
//
//   HostPort parsed;
//   Status status = ParseHostPort("[::1]:8443", &parsed);   // "::1", "8443", is_ip
//   std::optional<uint16_t> port = ParsePort(parsed.port_text);   // 8443
#ifndef KX_PLATFORM_NET_HOST_PORT_H_
#define KX_PLATFORM_NET_HOST_PORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

struct HostPort {
  std::string host;       // without brackets for IPv6
  std::string port_text;  // as written; empty when absent
  bool is_ip = false;     // an IPv4 or IPv6 literal
};

// "host", "host:port", "[v6]" or "[v6]:port". A host in brackets must be an
// IPv6 address; any other host is a DNS name or an IPv4 address, made of
// letters, digits, ".", "-" and "_" alone; a port is digits or nothing. The
// error is the cause Go's url.Parse gives: `invalid port ":x" after host`,
// `invalid character "@" in host name`, `missing ']' in host`.
Status ParseHostPort(std::string_view authority, HostPort* out);

// The two sides of a colon in "host:port"; views into the text.
struct HostPortText {
  std::string_view host;
  std::string_view port;
  bool has_port = false;  // a colon was there (the port may still be empty)
};

// Host and port of an address that must have one: "h:80", "[::1]:80" (the
// brackets dropped), ":80". None without a colon, or for an IPv6 address
// outside brackets.
std::optional<HostPortText> SplitHostPort(std::string_view address);

// Text cut at its last colon: "h:8443" -> "h", "8443"; "h" -> "h", no port.
// The colons of an IPv6 literal in brackets at the start are the host's, and
// the brackets stay part of it: "[::1]:8443" -> "[::1]", "8443".
HostPortText CutHostPort(std::string_view text);
// The same for text that may go on past the port ("h:8443/v3/a:b"), cut at
// its first colon: "h", "8443/v3/a:b".
HostPortText CutHostPortAtFirstColon(std::string_view text);

// "host:port" as Go's net.JoinHostPort writes it: a host holding a colon (an
// IPv6 address) goes in brackets. "10.0.0.2", 53 -> "10.0.0.2:53"; "::1", 53
// -> "[::1]:53".
std::string JoinHostPort(std::string_view host, uint16_t port);

// The port decimal digits name, leading zeros allowed as Go's dialer allows
// them: "8443" -> 8443, "003128" -> 3128. None for an empty text, any other
// character, or a number beyond 65535.
std::optional<uint16_t> ParsePort(std::string_view digits);
// As ParsePort, but text longer than five characters names no port, however
// many of its digits are leading zeros.
std::optional<uint16_t> ParsePortOfFiveDigitsAtMost(std::string_view digits);

}  // namespace kx

#endif  // KX_PLATFORM_NET_HOST_PORT_H_
