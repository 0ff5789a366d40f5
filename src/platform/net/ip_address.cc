/*
 * Holds an address as its family plus 16 bytes, IPv4 in the first four, and only ParseIpLiteral
 * fills it, trying IPv4 and then IPv6 through inet_pton. The other functions read that form back
 * as bytes, as text, as a 16-byte mapped form, or as a sockaddr ready for connect(2).
 */
#include "platform/net/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace kx {

std::string_view IpAddress::bytes() const {
  return {reinterpret_cast<const char*>(bytes_.data()), is_v4_ ? size_t{4} : size_t{16}};
}

std::array<uint8_t, 16> IpAddress::To16() const {
  if (!is_v4_) return bytes_;
  std::array<uint8_t, 16> mapped{};
  mapped[10] = mapped[11] = 0xFF;
  std::memcpy(&mapped[12], bytes_.data(), 4);
  return mapped;
}

std::string IpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(is_v4_ ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
  return text;
}

std::optional<IpAddress> ParseIpLiteral(std::string_view text) {
  // inet_pton reads up to a NUL; the text must be the address and no more.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  const std::string terminated(text);
  IpAddress ip;
  if (inet_pton(AF_INET, terminated.c_str(), ip.bytes_.data()) == 1) {
    ip.is_v4_ = true;
    return ip;
  }
  if (inet_pton(AF_INET6, terminated.c_str(), ip.bytes_.data()) == 1) return ip;
  return std::nullopt;
}

bool IsIpLiteral(std::string_view text) { return ParseIpLiteral(text).has_value(); }

bool IsIpLiteralWithZone(std::string_view text) {
  const size_t zone = text.find('%');
  if (zone == std::string_view::npos) return IsIpLiteral(text);
  // "fe80::1%" names an empty zone and is refused; an IPv4 address with any zone is refused as
  // well.
  if (zone + 1 == text.size()) return false;
  std::optional<IpAddress> ip = ParseIpLiteral(text.substr(0, zone));
  return ip && !ip->is_v4();
}

SocketAddress ToSocketAddress(const IpAddress& ip, uint16_t port, uint32_t scope_id) {
  SocketAddress address;
  if (ip.is_v4()) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    std::memcpy(&v4->sin_addr, ip.bytes().data(), 4);
    // size tells connect(2) which of the two structures the storage holds.
    address.size = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    std::memcpy(&v6->sin6_addr, ip.bytes().data(), 16);
    v6->sin6_scope_id = scope_id;
    address.size = sizeof *v6;
  }
  return address;
}

}  // namespace kx
