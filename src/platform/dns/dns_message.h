// DNS messages (RFC 1035) for one question about a host's addresses: the
// query a resolver sends and the reading of the server's reply. Pure
// functions over bytes; the asking is in server_exchange.h.
//
// A reply answers the question only when its ID, question name (in any case),
// type and class are those of the query. Addresses are taken from the answer
// records of the question's name and of the names its CNAME records lead to,
// never from records about other names.
//
//   std::string query = EncodeDnsQuery(id, "service.example", kDnsTypeA);
//   DnsReply reply = DecodeDnsReply(bytes, id, "service.example", kDnsTypeA);
//   if (reply.outcome == DnsReply::Outcome::kAnswer) use(reply.addresses);
#ifndef KX_PLATFORM_DNS_DNS_MESSAGE_H_
#define KX_PLATFORM_DNS_DNS_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr uint16_t kDnsTypeA = 1;
inline constexpr uint16_t kDnsTypeAaaa = 28;
// The largest reply a query offers to take over UDP, and the most of a
// datagram that is read: the size DNS flag day 2020 settled on, as Go's.
inline constexpr size_t kDnsUdpPayloadBytes = 1232;

// Whether name can be asked for: dot-separated labels of 1 to 63 letters,
// digits, "-" or "_" ("-" not first or last), at most 253 characters without
// a final dot, as Go's resolver requires.
bool IsDomainName(std::string_view name);

// A standard query with recursion desired and an EDNS(0) record offering
// kDnsUdpPayloadBytes, as Go's queries carry. name must pass IsDomainName; a
// final dot is optional.
std::string EncodeDnsQuery(uint16_t id, std::string_view name, uint16_t type);

struct DnsReply {
  enum class Outcome {
    kAnswer,         // the name exists; addresses may be empty (no record of the type)
    kNoSuchName,     // the name does not exist
    kTruncated,      // the reply did not fit a datagram: ask again over TCP
    kServerFailure,  // any other response code
    kLameReferral,   // no error, no answer, and the server neither has
                     // authority nor offers recursion: ask the next one
    kMalformed,      // a reply to this query whose records cannot be read
    kOtherQuery,     // not a reply to this query (another ID or question, a
                     // query, not a DNS message): the reply may still come
  };
  Outcome outcome = Outcome::kMalformed;
  std::vector<std::string> addresses;  // text form, in the order of the records
};

DnsReply DecodeDnsReply(std::string_view message, uint16_t id, std::string_view name,
                        uint16_t type);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_DNS_MESSAGE_H_
