// DNS messages over the operating system's sockets: one socket per
// connection, connected to the server so that only its datagrams are read,
// closed with the connection. TCP messages carry their two-byte length.
#ifndef KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_
#define KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_

#include <cstdint>

#include "platform/dns/lookup_with.h"

namespace kx {

class SocketTransport final : public DnsTransport {
 public:
  // port: the servers' port; DNS's own unless a test says otherwise.
  explicit SocketTransport(uint16_t port = 53) : port_(port) {}
  Status Connect(const std::string& server, bool over_tcp, int timeout_ms,
                 std::unique_ptr<DnsConnection>* connection) override;

 private:
  uint16_t port_;
};

}  // namespace kx

#endif  // KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_
