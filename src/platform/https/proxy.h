// Choosing a proxy for a request the way Go's net/http reads the environment
// (ProxyFromEnvironment), so the certificate request of init behaves like the
// service's other Go clients behind the same corporate proxy:
//  - HTTPS_PROXY, else https_proxy, names the proxy; a value without a scheme
//    means http://; a value that cannot be read means no proxy;
//  - NO_PROXY, else no_proxy: a comma-separated list of "*", host names
//    (matching the name and its sub-domains), ".domain" or "*.domain"
//    (sub-domains only), IP addresses, CIDR ranges, each optionally with
//    ":port";
//  - "localhost" and loopback addresses never go through a proxy.
// Only http:// proxies are spoken to (an HTTP CONNECT tunnel); user and
// password in the proxy URL become a Proxy-Authorization header.
//
//   std::string error;
//   auto proxy = ChooseProxy(url, ProxySettings::FromEnvironment(), &error);
//   if (!error.empty()) ...;            // a proxy this client cannot use
//   else if (proxy) connect to proxy->host:proxy->port and send CONNECT
#ifndef KX_PLATFORM_HTTPS_PROXY_H_
#define KX_PLATFORM_HTTPS_PROXY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/https/request_url.h"

namespace kx {

struct ProxySettings {
  std::string https_proxy;
  std::string no_proxy;

  static ProxySettings FromEnvironment();
};

struct ProxyRoute {
  std::string host;
  uint16_t port = 80;
  std::string authorization;  // "Basic ..." when the URL carries a user
};

// The proxy for target, or none for a direct connection. error is set (and
// nothing returned) when the environment names a proxy this client cannot use.
std::optional<ProxyRoute> ChooseProxy(const RequestUrl& target, const ProxySettings& settings,
                                      std::string* error);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_PROXY_H_
