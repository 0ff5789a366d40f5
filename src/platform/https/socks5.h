// The client half of a SOCKS5 CONNECT (RFC 1928), with the username and
// password method of RFC 1929, as Go's net/http speaks it to a socks5://
// proxy:
//  - the target goes to the proxy as written: a host name unresolved, an IP
//    address as its bytes;
//  - with credentials the client offers "none" and "username/password" and
//    follows the proxy's choice; without, it offers "none" only;
//  - a failure reads as Go's, naming the proxy as dialled and the target:
//    "socks connect tcp 10.0.0.1:1080->svc.example:8443: username/password
//    authentication failed".
// The bytes travel over a Stream, so the exchange is tested without a
// socket.
//
//   Socks5Target target{"svc.example", 8443};
//   Status status = Socks5Connect(stream, "10.0.0.1:1080", target, credentials);
//   // the stream now carries the target's bytes
#ifndef KX_PLATFORM_HTTPS_SOCKS5_H_
#define KX_PLATFORM_HTTPS_SOCKS5_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/stream.h"
#include "platform/status/status.h"

namespace kx {

struct Socks5Target {
  std::string host;  // a name, or an IP address (IPv6 without brackets)
  uint16_t port = 0;
};

struct Socks5Credentials {
  std::string user;
  std::string password;
};

// The whole exchange up to the proxy's success reply. proxy_address is the
// proxy's address as dialled ("10.0.0.1:1080"), for the error text.
Status Socks5Connect(Stream& stream, const std::string& proxy_address, const Socks5Target& target,
                     const std::optional<Socks5Credentials>& credentials);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_SOCKS5_H_
