// The resolver of resolver.h with the operating system passed in: the files'
// contents and the exchange of DNS messages, so that the order of the sources,
// the search list, retries and failures can be tested without sockets.
#ifndef KX_PLATFORM_DNS_LOOKUP_WITH_H_
#define KX_PLATFORM_DNS_LOOKUP_WITH_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/dns/resolver.h"
#include "platform/status/status.h"

namespace kx {

class DnsTransport {
 public:
  virtual ~DnsTransport() = default;
  // Sends query to the DNS port of server (an address) over UDP, or over TCP when
  // over_tcp, and sets reply to the first message that comes back with the
  // query's ID, or fails in Go's words ("i/o timeout", "connection refused").
  virtual Status Exchange(const std::string& server, std::string_view query, bool over_tcp,
                          int timeout_ms, std::string* reply) = 0;
};

struct ResolverFiles {
  std::string hosts;        // the hosts file's contents, "" when there is none
  std::string resolv_conf;  // the same for resolv.conf
  std::string hostname;     // the machine's own name
};

Status LookupHostWith(const std::string& host, const ResolverFiles& files,
                      DnsTransport& transport, std::vector<std::string>* addresses);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_LOOKUP_WITH_H_
