// The resolver of resolver.h with the operating system passed in: the files'
// contents and the connections to DNS servers, so that the order of the
// sources, the search list, retries, the reading of replies as they arrive
// and failures can be tested without sockets.
#ifndef KX_PLATFORM_DNS_LOOKUP_WITH_H_
#define KX_PLATFORM_DNS_LOOKUP_WITH_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dns/resolver.h"
#include "platform/status/status.h"

namespace kx {

// One connection to one server's DNS port. Its deadline is set when it is
// made: after it, Send and Receive fail with "i/o timeout".
class DnsConnection {
 public:
  virtual ~DnsConnection() = default;
  // Sends one message; over TCP with its two-byte length before it.
  virtual Status Send(std::string_view message) = 0;
  // The next message from the server, whatever it holds: over UDP the next
  // datagram, over TCP the next message without its length. Fails in Go's
  // words, naming the socket ("read udp 10.0.0.5:41234->10.0.0.2:53: i/o
  // timeout"), or "EOF" when a TCP server closes first.
  virtual Status Receive(std::string* message) = 0;
};

class DnsTransport {
 public:
  virtual ~DnsTransport() = default;
  // A new connection to the DNS port of server (an address, an IPv6 one
  // perhaps with a zone: "fe80::1%eth0") over UDP, or over TCP when
  // over_tcp, that lives for timeout_ms. Questions asked at once call it
  // from several threads.
  virtual Status Connect(const std::string& server, bool over_tcp, int timeout_ms,
                         std::unique_ptr<DnsConnection>* connection) = 0;
};

struct ResolverFiles {
  std::string hosts;        // the hosts file's contents, "" when there is none
  std::string resolv_conf;  // the same for resolv.conf
  std::string hostname;     // the machine's own name
};

Status LookupHostWith(const std::string& host, const ResolverFiles& files, DnsTransport& transport,
                      std::vector<std::string>* addresses);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_LOOKUP_WITH_H_
