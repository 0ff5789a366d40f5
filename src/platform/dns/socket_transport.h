// DNS messages over the operating system's sockets: one socket per exchange,
// connected to the server so that only its datagrams are read, closed
// afterwards. TCP messages carry their two-byte length.
#ifndef KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_
#define KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_

#include <cstdint>

#include "platform/dns/lookup_with.h"

namespace kx {

class SocketTransport final : public DnsTransport {
 public:
  // port: the servers' port; DNS's own unless a test says otherwise.
  explicit SocketTransport(uint16_t port = 53) : port_(port) {}
  Status Exchange(const std::string& server, std::string_view query, bool over_tcp, int timeout_ms,
                  std::string* reply) override;

 private:
  uint16_t port_;
};

}  // namespace kx

#endif  // KX_PLATFORM_DNS_SOCKET_TRANSPORT_H_
