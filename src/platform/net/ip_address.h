// IP addresses written as text (IP literals), read the one way every layer
// reads them: dotted IPv4 ("10.0.0.1") and IPv6 ("::1", "::ffff:10.0.0.1") as
// the C library's inet_pton takes them, with nothing around them (no
// brackets, no port, no zone unless asked for). A text that holds anything
// more, a NUL byte included, is no address.
//
//   std::optional<IpAddress> ip = ParseIpLiteral("2001:db8::1");
//   ip->is_v4() == false, ip->bytes().size() == 16, ip->ToString() == "2001:db8::1"
//   SocketAddress peer = ToSocketAddress(*ip, 53);   // for connect(2)
#ifndef KX_PLATFORM_NET_IP_ADDRESS_H_
#define KX_PLATFORM_NET_IP_ADDRESS_H_

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

class IpAddress {
 public:
  bool is_v4() const { return is_v4_; }
  // The address as it travels: 4 bytes for IPv4, 16 for IPv6.
  std::string_view bytes() const;
  // 16 bytes whatever the family, IPv4 as ::ffff:a.b.c.d (Go's To16).
  std::array<uint8_t, 16> To16() const;
  // The usual text form (inet_ntop's): "10.0.0.1", "2001:db8::1".
  std::string ToString() const;

 private:
  friend std::optional<IpAddress> ParseIpLiteral(std::string_view text);
  IpAddress() = default;

  bool is_v4_ = false;
  std::array<uint8_t, 16> bytes_{};  // IPv4 in the first four
};

// The address text names, or none.
std::optional<IpAddress> ParseIpLiteral(std::string_view text);
bool IsIpLiteral(std::string_view text);

// As IsIpLiteral, but an IPv6 address may also name a non-empty zone
// ("fe80::1%eth0"), as the hosts file and resolv.conf may write it.
bool IsIpLiteralWithZone(std::string_view text);

// A socket address for connect(2).
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t size = 0;

  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// scope_id: an IPv6 address's interface (see ZoneIndex in socket.h), 0 for none.
SocketAddress ToSocketAddress(const IpAddress& ip, uint16_t port, uint32_t scope_id = 0);

}  // namespace kx

#endif  // KX_PLATFORM_NET_IP_ADDRESS_H_
