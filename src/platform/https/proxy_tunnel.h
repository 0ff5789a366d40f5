// Reaching the service through the proxy that proxy.h chose: a connection
// to the proxy, TLS with it for an https:// proxy, then an HTTP CONNECT
// tunnel or a SOCKS5 connection to the target; afterwards the connection
// carries the target's bytes. Failures read as Go's net/http words them:
// "proxyconnect tcp: dial tcp 10.0.0.1:3128: connect: connection refused",
// and a refused CONNECT as the proxy's reason phrase ("Proxy Authentication
// Required").
//
// The proxy's reply to CONNECT is read by read_head, which reads one reply
// head off the connection as the service's heads are read. An https://
// proxy is verified against extra_ca_pem and the system roots read through
// disk, as the service is. The limits bound the dial, the TLS handshake with
// an https:// proxy and the CONNECT exchange as Go's transport bounds them;
// a SOCKS5 exchange has none, as in Go.
//
//   Status opened = ConnectThroughProxy(proxy, url, extra_ca_pem, limits, disk, lookup,
//                                       read_head, &connection);
#ifndef KX_PLATFORM_HTTPS_PROXY_TUNNEL_H_
#define KX_PLATFORM_HTTPS_PROXY_TUNNEL_H_

#include <functional>
#include <string>

#include "platform/fs/disk.h"
#include "platform/https/connection.h"
#include "platform/https/https_client.h"
#include "platform/https/https_client_with.h"
#include "platform/https/proxy.h"
#include "platform/https/request_url.h"
#include "platform/status/status.h"

namespace kx {

// Reads the status of one reply head, its body left unread.
using ReplyHeadReader = std::function<Status(int* status_code, std::string* reason)>;

Status ConnectThroughProxy(const ProxyRoute& proxy, const RequestUrl& target,
                           const std::string& extra_ca_pem, const ClientLimits& limits, Disk& disk,
                           const HostLookup& lookup, const ReplyHeadReader& read_head,
                           Connection* connection);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_PROXY_TUNNEL_H_
