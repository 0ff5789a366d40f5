/*
 * Reads the proxy setting from the environment, decides by Go's NO_PROXY rules whether a target
 * bypasses it, and otherwise parses the HTTPS_PROXY value into a ProxyRoute with kind, host, port
 * and optional user. ChooseProxy runs the bypass test before it parses anything, so an unusable
 * proxy value fails only the requests that would have used it. Addresses are compared as 16-byte
 * arrays with IPv4 in its ::ffff: mapped form, which is why IPv4 CIDR prefixes are shifted by 96
 * bits. ProxyAuthorization turns the route's user and password into a Basic header with a local
 * base64 encoder.
 */
#include "platform/https/proxy.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

using Ip = std::array<uint8_t, 16>;  // IPv4 as ::ffff:a.b.c.d, as Go keeps it

std::optional<Ip> ParseIp(std::string_view text) {
  std::optional<IpAddress> ip = ParseIpLiteral(text);
  if (!ip) return std::nullopt;
  return ip->To16();
}

// True for the ::ffff:a.b.c.d form: ten zero bytes, then 0xFF 0xFF.
bool IsMappedV4(const Ip& ip) {
  for (int i = 0; i < 10; ++i) {
    if (ip[i] != 0) return false;
  }
  return ip[10] == 0xFF && ip[11] == 0xFF;
}

// Any IPv4 address whose first octet is 127 counts as loopback; for IPv6 only ::1 does.
bool IsLoopback(const Ip& ip) {
  if (IsMappedV4(ip)) return ip[12] == 127;
  for (int i = 0; i < 15; ++i) {
    if (ip[i] != 0) return false;
  }
  return ip[15] == 1;
}

struct Cidr {
  Ip base;
  int bits;
  bool Contains(const Ip& ip) const {
    // Compares the first bits bits, most significant first within each byte; with bits 104 (an
    // IPv4 /8) the loop checks the twelve mapped-prefix bytes and byte 12.
    for (int bit = 0; bit < bits; ++bit) {
      int mask = 0x80 >> (bit % 8);
      if ((base[bit / 8] & mask) != (ip[bit / 8] & mask)) return false;
    }
    return true;
  }
};

std::optional<Cidr> ParseCidr(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::optional<Ip> base = ParseIp(text.substr(0, slash));
  std::string_view bits_text = text.substr(slash + 1);
  // At most three digits, so the value stays below 1000 before the range check.
  if (!base || bits_text.empty() || bits_text.size() > 3) return std::nullopt;
  int bits = 0;
  for (char c : bits_text) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  if (bits > (v4 ? 32 : 128)) return std::nullopt;
  return Cidr{*base, v4 ? bits + 96 : bits};
}

// Go's NO_PROXY test for one host and port; true when a direct connection is due.
bool Bypasses(const std::string& host_in, const std::string& port, const std::string& no_proxy) {
  // "localhost" and loopback addresses go direct before NO_PROXY is read, whatever it holds.
  if (host_in == "localhost") return true;
  std::optional<Ip> ip = ParseIp(host_in);
  if (ip && IsLoopback(*ip)) return true;
  std::string host = AsciiLower(TrimAsciiSpace(host_in));

  for (std::string_view field : Split(no_proxy, ',')) {
    std::string entry = AsciiLower(TrimAsciiSpace(field));
    // Empty fields, as from "a,,b" or a trailing comma, are skipped.
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // A field that parses as a range matches IP-literal hosts only and never reaches the name
    // matching below.
    if (std::optional<Cidr> cidr = ParseCidr(entry)) {
      if (ip && cidr->Contains(*ip)) return true;
      continue;
    }
    // "h", or "h:p" and "[v6]:p" naming a port too.
    std::string entry_host = entry;
    std::string entry_port;
    // An entry with a port is split; one with an empty host, such as ":8443", matches nothing.
    if (std::optional<HostPortText> split = SplitHostPort(entry)) {
      if (split->host.empty()) continue;
      entry_host = std::string(split->host);
      entry_port = std::string(split->port);
    }
    // An entry without a port matches any port; ports compare as text against the target's, which
    // ChooseProxy defaults to "443".
    bool port_matches = entry_port.empty() || entry_port == port;
    if (std::optional<Ip> entry_ip = ParseIp(entry_host)) {
      if (ip && *entry_ip == *ip && port_matches) return true;
      continue;
    }
    if (entry_host.empty()) continue;
    // "*.example.com" becomes ".example.com", matching sub-domains only.
    if (entry_host.starts_with("*.")) entry_host.erase(0, 1);
    // "domain" matches itself and its sub-domains, ".domain" the sub-domains only.
    bool match_host = entry_host.front() != '.';
    std::string_view domain =
        match_host ? std::string_view(entry_host) : std::string_view(entry_host).substr(1);
    // A dot must precede the suffix: "a.example.com" is under "example.com", "badexample.com" is
    // not.
    bool sub_domain = host.size() > domain.size() &&
                      host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                      host[host.size() - domain.size() - 1] == '.';
    if ((sub_domain || (match_host && host == domain)) && port_matches) return true;
  }
  return false;
}

// Each "%XX" with two hex digits becomes one byte ("p%40ss" gives "p@ss"); any other '%' is kept
// as it is.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Standard base64 with '=' padding: seven bytes make two full groups and one leftover byte, twelve
// characters ending in "==".
std::string Base64(std::string_view data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (i + 1 == data.size()) {
    uint32_t n = uint8_t(data[i]) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == data.size()) {
    uint32_t n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

// The schemes Go takes a proxy URL to have (socks5h besides, see proxy.h);
// with any other the whole value is read as host[:port] after "http://".
std::optional<ProxyRoute::Kind> KindOfScheme(const std::string& scheme) {
  if (scheme == "http") return ProxyRoute::Kind::kHttp;
  if (scheme == "https") return ProxyRoute::Kind::kHttps;
  if (scheme == "socks5" || scheme == "socks5h") return ProxyRoute::Kind::kSocks5;
  return std::nullopt;
}

// The port used when the proxy URL gives none; the return after the switch is reached only with a
// value outside the enum.
uint16_t DefaultPort(ProxyRoute::Kind kind) {
  switch (kind) {
    case ProxyRoute::Kind::kHttp: return 80;
    case ProxyRoute::Kind::kHttps: return 443;
    case ProxyRoute::Kind::kSocks5: return 1080;
  }
  return 80;
}

}  // namespace

// Upper-case name first; a variable set to the empty string counts as unset, so an empty
// HTTPS_PROXY lets https_proxy apply.
ProxySettings ProxySettings::FromEnvironment() {
  auto first_set = [](const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
      const char* value = std::getenv(name);
      if (value != nullptr && value[0] != '\0') return std::string(value);
    }
    return std::string();
  };
  return {first_set("HTTPS_PROXY", "https_proxy"), first_set("NO_PROXY", "no_proxy")};
}

Status ChooseProxy(const RequestUrl& target, const ProxySettings& settings,
                   std::optional<ProxyRoute>* route) {
  route->reset();
  if (settings.https_proxy.empty()) return Status::OK();
  std::string target_port = target.host_port.port_text.empty() ? "443" : target.host_port.port_text;
  if (Bypasses(target.host, target_port, settings.no_proxy)) return Status::OK();

  // Go's parseProxy words a value that it cannot read so.
  const std::string& value = settings.https_proxy;
  auto unusable = [&](std::string_view cause) {
    return Status::Error("invalid proxy address " + GoQuote(value) + ": " + std::string(cause));
  };
  // Any control byte, tab and newline included, fails the whole value in net/url's words.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) {
      return unusable("parse " + GoQuote(value) + ": net/url: invalid control character in URL");
    }
  }

  std::string_view proxy = value;
  // A scheme counts only before "://" and only if KindOfScheme knows it; otherwise the whole value
  // is host text with http implied.
  size_t scheme_end = proxy.find("://");
  std::optional<ProxyRoute::Kind> kind;
  if (scheme_end != std::string_view::npos)
    kind = KindOfScheme(AsciiLower(proxy.substr(0, scheme_end)));
  std::string_view rest = kind ? proxy.substr(scheme_end + 3) : proxy;
  // Path, query and fragment are cut at the first '/', '?' or '#'.
  rest = rest.substr(0, rest.find_first_of("/?#"));

  ProxyRoute chosen;
  chosen.kind = kind.value_or(ProxyRoute::Kind::kHttp);
  // The last '@' ends the user information, so an '@' inside it stays there; the first ':' splits
  // user from password, and a password may hold ':'. has_user is set even for "@host".
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view user_info = rest.substr(0, at);
    size_t colon = user_info.find(':');
    chosen.has_user = true;
    chosen.user = PercentDecode(user_info.substr(0, colon));
    if (colon != std::string_view::npos)
      chosen.password = PercentDecode(user_info.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  HostPort host_port;
  if (Status parsed = ParseHostPort(rest, &host_port); !parsed.ok()) {
    return unusable("parse " + GoQuote(value) + ": " + parsed.message());
  }
  if (host_port.host.empty()) return unusable("missing host");
  chosen.host = host_port.host;
  chosen.host_is_ip = host_port.is_ip;
  // The scheme's port unless the URL names one; a port ParsePort rejects, such as 99999, fails in
  // the words of Go's dial.
  chosen.port = DefaultPort(chosen.kind);
  if (!host_port.port_text.empty()) {
    std::optional<uint16_t> port = ParsePort(host_port.port_text);
    if (!port) {
      return Status::Error("proxyconnect tcp: dial tcp: address " + host_port.port_text +
                           ": invalid port");
    }
    chosen.port = *port;
  }
  *route = std::move(chosen);
  return Status::OK();
}

// Empty when the URL had no user information, so no Proxy-Authorization header is sent.
std::string ProxyAuthorization(const ProxyRoute& route) {
  if (!route.has_user) return "";
  return "Basic " + Base64(route.user + ":" + route.password);
}

}  // namespace kx
