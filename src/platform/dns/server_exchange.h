// Asking one DNS server one question, as Go's resolver asks it: over UDP on
// a connection of its own, then, when the reply did not fit a datagram,
// again over a TCP connection of its own; over TCP alone when the
// configuration says so. Each connection lives for timeout_ms. Datagrams
// that answer no query of this connection (late replies to earlier queries,
// or forgeries) are read past until the deadline; over TCP the server's one
// message is the reply.
//
//   ServerAnswer answer = AskServer(transport, "10.0.0.2", {"svc.example", kDnsTypeA}, 5000,
//                                   /*over_tcp_only=*/false);
//   if (answer.fault.empty()) use(answer.reply);
#ifndef KX_PLATFORM_DNS_SERVER_EXCHANGE_H_
#define KX_PLATFORM_DNS_SERVER_EXCHANGE_H_

#include <cstdint>
#include <string>

#include "platform/dns/dns_message.h"
#include "platform/dns/lookup_with.h"

namespace kx {

struct DnsQuestion {
  std::string name;  // passes IsDomainName
  uint16_t type;     // kDnsTypeA or kDnsTypeAaaa
};

// What the server said to the question.
struct ServerAnswer {
  DnsReply reply;     // when fault is empty; never kTruncated nor kOtherQuery
  std::string fault;  // otherwise why no reply was had, in Go's words: the
                      // connection's failure ("read udp ...: i/o timeout"),
                      // "invalid DNS response", "no answer from DNS server"
};

ServerAnswer AskServer(DnsTransport& transport, const std::string& server,
                       const DnsQuestion& question, int timeout_ms, bool over_tcp_only);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_SERVER_EXCHANGE_H_
