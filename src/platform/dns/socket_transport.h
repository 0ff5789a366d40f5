// DNS messages over the owned sockets of net/socket.h: one socket per
// connection, connected to the server so that only its datagrams are read,
// closed with the connection. TCP messages carry their two-byte length. A
// datagram is read up to the 1232 bytes that queries offer (see
// dns_message.h), as Go reads it. Failures name the socket as Go's do:
// "read udp 10.0.0.5:41234->10.0.0.2:53: i/o timeout", "dial tcp
// 10.0.0.2:53: connect: connection refused".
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
