// Choosing a proxy for a request the way Go's net/http reads the environment
// (ProxyFromEnvironment), so the certificate request of init behaves like the
// service's other Go clients behind the same corporate proxy:
//  - HTTPS_PROXY, else https_proxy, names the proxy; a value without a scheme
//    means http://. A value that cannot be used fails the request rather
//    than letting it go around the proxy the user named:
//    `invalid proxy address "http://proxy corp": parse "http://proxy corp":
//    invalid character " " in host name`, and for a port beyond 65535 Go's
//    `proxyconnect tcp: dial tcp: address 99999: invalid port`;
//  - NO_PROXY, else no_proxy: a comma-separated list of "*", host names
//    (matching the name and its sub-domains), ".domain" or "*.domain"
//    (sub-domains only), IP addresses, CIDR ranges, each optionally with
//    ":port";
//  - "localhost" and loopback addresses never go through a proxy.
// The proxy URL's scheme says how to reach the target through it: http://
// (also a value without a scheme) and https:// (TLS to the proxy, verified
// like the target) send an HTTP CONNECT, with a Proxy-Authorization header
// when the URL carries a user; socks5:// and socks5h:// speak SOCKS5, which
// hands the target's name to the proxy unresolved either way, with the
// URL's user and password when it carries a user. Any other scheme is read
// as Go reads it: as part of a host name after an implied http://.
//
//   std::optional<ProxyRoute> proxy;
//   if (Status s = ChooseProxy(url, ProxySettings::FromEnvironment(), &proxy); !s.ok()) fail with
//   s; if (proxy) connect to proxy->host:proxy->port, then per proxy->kind
#ifndef KX_PLATFORM_HTTPS_PROXY_H_
#define KX_PLATFORM_HTTPS_PROXY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/https/request_url.h"
#include "platform/status/status.h"

namespace kx {

struct ProxySettings {
  std::string https_proxy;
  std::string no_proxy;

  static ProxySettings FromEnvironment();
};

struct ProxyRoute {
  enum class Kind { kHttp, kHttps, kSocks5 };
  Kind kind = Kind::kHttp;
  std::string host;  // without brackets for IPv6
  bool host_is_ip = false;
  uint16_t port = 80;     // the scheme's own (80, 443, 1080) when the URL has none
  bool has_user = false;  // the URL carries user information, perhaps empty
  std::string user;       // percent-decoded
  std::string password;
};

// Sets *route to the proxy for target, or to none for a direct connection.
// Fails, with the cause of the request's failure, when the setting names a
// proxy for target that cannot be used.
Status ChooseProxy(const RequestUrl& target, const ProxySettings& settings,
                   std::optional<ProxyRoute>* route);

// "Basic " and the base64 of "user:password" when the route has a user;
// empty otherwise.
std::string ProxyAuthorization(const ProxyRoute& route);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_PROXY_H_
