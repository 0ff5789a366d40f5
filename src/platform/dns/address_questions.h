// The A and AAAA questions about one name, asked of the servers as Go's
// resolver asks them: each on connections of its own (server_exchange.h) and
// on through the servers alone, attempts times over, until a server settles
// it: with addresses, or with "no such host". A lame referral, a server
// failure, a reply that cannot be read and every failure of the exchange
// send the question on to the next server. The two leave at once, the A
// query first, as the C library sends them; with single-request, A's whole
// exchange comes before AAAA's. With rotate, each question starts one server
// further on.
//
//   size_t rotation = 0;
//   for (QuestionResult& result : AskAddressQuestions(config, transport, name, &rotation))
//     if (result.fault.empty()) use(result.addresses);
#ifndef KX_PLATFORM_DNS_ADDRESS_QUESTIONS_H_
#define KX_PLATFORM_DNS_ADDRESS_QUESTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"

namespace kx {

// What asking the servers one question gave, as Go's tryOneName gives it.
struct QuestionResult {
  std::vector<std::string> addresses;  // when fault is empty
  std::string fault;                   // "on 10.0.0.2:53: no such host"
};

// The results of the A and AAAA questions about name, in the order they came
// back. *rotation counts the questions asked so far in this lookup.
std::vector<QuestionResult> AskAddressQuestions(const ResolverConfig& config,
                                                DnsTransport& transport, const std::string& name,
                                                size_t* rotation);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_ADDRESS_QUESTIONS_H_
