// Asking one DNS server about one name. Every question goes out at once on
// one UDP connection, as Go's resolver and the C library's send A and AAAA
// together, so that a name costs one round trip; the replies are taken in
// whatever order they come. Datagrams that answer no open question (another
// ID or question: late replies to earlier queries, or forgeries) are read
// past until the connection's deadline. A question whose reply did not fit a
// datagram is asked again alone over TCP.
//
//   std::vector<ServerAnswer> answers = AskServer(
//       transport, "10.0.0.2", {{"svc.example", kDnsTypeA}, {"svc.example", kDnsTypeAaaa}}, 5000);
//   if (answers[0].fault.empty()) use(answers[0].reply);
#ifndef KX_PLATFORM_DNS_SERVER_EXCHANGE_H_
#define KX_PLATFORM_DNS_SERVER_EXCHANGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dns/dns_message.h"
#include "platform/dns/lookup_with.h"

namespace kx {

struct DnsQuestion {
  std::string name;  // passes IsDomainName
  uint16_t type;     // kDnsTypeA or kDnsTypeAaaa
};

// What the server said to one question.
struct ServerAnswer {
  DnsReply reply;     // kAnswer or kNoSuchName when fault is empty
  std::string fault;  // otherwise why the question is still open, in Go's
                      // words: "i/o timeout", "server misbehaving"
};

// One answer for each question, in the questions' order. Each connection
// lives for timeout_ms.
std::vector<ServerAnswer> AskServer(DnsTransport& transport, const std::string& server,
                                    const std::vector<DnsQuestion>& questions, int timeout_ms);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_SERVER_EXCHANGE_H_
