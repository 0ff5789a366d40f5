// Feeds arbitrary bytes to the reader of DNS replies as a server's answer
// would arrive, and checks what must hold for any input: no crash; addresses
// only in an answer, each in the question's family and each the bytes of a
// record of the message (an offset that is off by one shows here); the same
// outcome whatever the letter case of the name asked for; no message taken as
// the reply to both the A and the AAAA query; and a query for any
// name the resolver may ask for, answered with one address, reads back as
// that address.
//
// The first byte chooses the question's type and how the rest is used: as
// the whole message; as the records after a well-formed header and question
// (so that the fuzzer reaches the records at once); or as the name of the
// query to answer.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dns/dns_message.h"

namespace {

constexpr char kName[] = "www.example";
constexpr char kNameInOtherCase[] = "WWW.Example.";

std::string U16(unsigned value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// The question of a query, as a reply repeats it: what follows the header,
// less the query's EDNS(0) record (its last 11 bytes).
std::string QuestionOf(const std::string& query) { return query.substr(12, query.size() - 23); }

// The checks that hold for any message read as a reply to id, kName, type.
void CheckReply(std::string_view message, uint16_t id, uint16_t type) {
  const kx::DnsReply reply = kx::DecodeDnsReply(message, id, kName, type);
  if (reply.outcome != kx::DnsReply::Outcome::kAnswer && !reply.addresses.empty()) std::abort();
  const int family = type == kx::kDnsTypeA ? AF_INET : AF_INET6;
  const size_t address_bytes = type == kx::kDnsTypeA ? 4 : 16;
  for (const std::string& address : reply.addresses) {
    unsigned char bytes[16];
    if (inet_pton(family, address.c_str(), bytes) != 1) std::abort();
    if (message.find(std::string_view(reinterpret_cast<const char*>(bytes), address_bytes)) ==
        std::string_view::npos) {
      std::abort();
    }
  }
  const kx::DnsReply other_case = kx::DecodeDnsReply(message, id, kNameInOtherCase, type);
  if (other_case.outcome != reply.outcome || other_case.addresses != reply.addresses) std::abort();
  // The A and AAAA queries are out together: a message replies to one of them at most.
  const uint16_t other_type = type == kx::kDnsTypeA ? kx::kDnsTypeAaaa : kx::kDnsTypeA;
  if (reply.outcome != kx::DnsReply::Outcome::kOtherQuery &&
      kx::DecodeDnsReply(message, id, kName, other_type).outcome !=
          kx::DnsReply::Outcome::kOtherQuery) {
    std::abort();
  }
}

// A reply that answers the query with the address 192.0.2.7 or 2001:db8::7,
// its record naming the question by a compression pointer.
void CheckRoundTrip(std::string_view name, uint16_t type) {
  if (!kx::IsDomainName(name)) return;
  const std::string query = kx::EncodeDnsQuery(0xBEEF, name, type);
  const bool v4 = type == kx::kDnsTypeA;
  const std::string address =
      v4 ? std::string("\xC0\x00\x02\x07", 4)
         : std::string("\x20\x01\x0D\xB8", 4) + std::string(11, '\0') + "\x07";
  std::string reply =
      query.substr(0, 2) + U16(0x8180) + U16(1) + U16(1) + U16(0) + U16(0) + QuestionOf(query);
  reply += U16(0xC00C) + U16(type) + U16(1) + std::string(4, '\0') +
           U16(static_cast<unsigned>(address.size())) + address;
  const kx::DnsReply read = kx::DecodeDnsReply(reply, 0xBEEF, name, type);
  if (read.outcome != kx::DnsReply::Outcome::kAnswer) std::abort();
  if (read.addresses != std::vector<std::string>{v4 ? "192.0.2.7" : "2001:db8::7"}) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint16_t type = (data[0] & 1) ? kx::kDnsTypeAaaa : kx::kDnsTypeA;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch ((data[0] >> 1) % 3) {
    case 0: {
      // The whole message; its own first bytes are taken as the ID, so that
      // the reading goes past the ID test.
      uint16_t id = 0;
      if (rest.size() >= 2) {
        id = static_cast<uint16_t>((static_cast<uint8_t>(rest[0]) << 8) |
                                   static_cast<uint8_t>(rest[1]));
      }
      CheckReply(rest, id, type);
      break;
    }
    case 1: {
      // A reply header (its answer count and response code from the next two
      // bytes), the question, then the rest as records.
      if (rest.size() < 2) return 0;
      const std::string query = kx::EncodeDnsQuery(0x1234, kName, type);
      const unsigned flags = 0x8180 | (static_cast<uint8_t>(rest[1]) & 0x020F);
      const std::string message = query.substr(0, 2) + U16(flags) + U16(1) +
                                  U16(static_cast<uint8_t>(rest[0])) + U16(0) + U16(0) +
                                  QuestionOf(query) + std::string(rest.substr(2));
      CheckReply(message, 0x1234, type);
      break;
    }
    case 2: CheckRoundTrip(rest, type); break;
  }
  return 0;
}
