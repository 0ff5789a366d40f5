#include "platform/dns/dns_message.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <optional>

#include "platform/dns/dns_text.h"

namespace kx {

namespace {

constexpr uint16_t kClassInternet = 1;
constexpr uint16_t kTypeCname = 5;
constexpr uint16_t kTypeOpt = 41;
constexpr uint16_t kFlagTruncated = 0x0200;
constexpr uint16_t kFlagAuthoritative = 0x0400;
constexpr uint16_t kFlagRecursionAvailable = 0x0080;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kMaxNameBytes = 255;

uint16_t ReadU16(std::string_view message, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(message[at]) << 8) |
                               static_cast<uint8_t>(message[at + 1]));
}

void AppendU16(std::string* out, uint16_t value) {
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value & 0xFF));
}

// Reads the name at *offset, following compression pointers, and moves
// *offset past the name's bytes in place. Labels are joined with "." as they
// are: a byte that no name asked for holds cannot make a match, and a label
// holding a "." reads as two labels, which says nothing the server could not
// say with two.
std::optional<std::string> ReadName(std::string_view message, size_t* offset) {
  std::string name;
  size_t at = *offset;
  bool jumped = false;
  int jumps = 0;
  for (;;) {
    if (at >= message.size()) return std::nullopt;
    const uint8_t length = static_cast<uint8_t>(message[at]);
    if ((length & 0xC0) == 0xC0) {
      if (at + 1 >= message.size() || ++jumps > 32) return std::nullopt;
      if (!jumped) *offset = at + 2;
      jumped = true;
      at = ReadU16(message, at) & 0x3FFF;
      continue;
    }
    if ((length & 0xC0) != 0) return std::nullopt;  // no other label kinds are in use
    if (length == 0) {
      if (!jumped) *offset = at + 1;
      return name;
    }
    if (at + 1 + length > message.size()) return std::nullopt;
    if (!name.empty()) name.push_back('.');
    name.append(message.substr(at + 1, length));
    if (name.size() > kMaxNameBytes) return std::nullopt;
    at += 1 + length;
  }
}

struct Record {
  std::string owner;
  uint16_t type = 0;
  uint16_t record_class = 0;
  size_t data_offset = 0;
  uint16_t data_length = 0;
};

std::optional<Record> ReadRecord(std::string_view message, size_t* offset) {
  Record record;
  std::optional<std::string> owner = ReadName(message, offset);
  if (!owner || *offset + 10 > message.size()) return std::nullopt;
  record.owner = std::move(*owner);
  record.type = ReadU16(message, *offset);
  record.record_class = ReadU16(message, *offset + 2);
  record.data_length = ReadU16(message, *offset + 8);  // after the four bytes of TTL
  record.data_offset = *offset + 10;
  *offset = record.data_offset + record.data_length;
  if (*offset > message.size()) return std::nullopt;
  return record;
}

std::string AddressText(std::string_view bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  const int family = bytes.size() == 4 ? AF_INET : AF_INET6;
  inet_ntop(family, bytes.data(), text, sizeof text);
  return text;
}

// Whether message is a reply to the query (id, name, type): a response to a
// standard query whose one question is the query's. *offset is then the
// offset of the answer records.
bool RepliesToQuery(std::string_view message, uint16_t id, std::string_view name, uint16_t type,
                    size_t* offset) {
  if (message.size() < kHeaderBytes || ReadU16(message, 0) != id) return false;
  const uint16_t flags = ReadU16(message, 2);
  const bool is_response = (flags & 0x8000) != 0;
  const int opcode = (flags >> 11) & 0xF;
  if (!is_response || opcode != 0 || ReadU16(message, 4) != 1) return false;
  size_t at = kHeaderBytes;
  std::optional<std::string> question = ReadName(message, &at);
  if (!question || at + 4 > message.size() || !SameDomainName(*question, name) ||
      ReadU16(message, at) != type || ReadU16(message, at + 2) != kClassInternet) {
    return false;
  }
  *offset = at + 4;
  return true;
}

// The answer records, each with the message it came from, so that names in
// their data can be read.
struct Answers {
  std::string_view message;
  std::vector<Record> records;
};

std::optional<Answers> ReadAnswers(std::string_view message, size_t offset) {
  Answers answers{message, {}};
  for (uint16_t count = ReadU16(message, 6); count > 0; --count) {
    std::optional<Record> record = ReadRecord(message, &offset);
    if (!record) return std::nullopt;
    answers.records.push_back(std::move(*record));
  }
  return answers;
}

// The names that stand for the question: itself and its chain of aliases.
// Each step takes one record, so a loop of aliases ends.
std::optional<std::vector<std::string>> NamesOfQuestion(const Answers& answers,
                                                        std::string_view name) {
  std::vector<std::string> names = {std::string(name)};
  for (bool followed = true; followed && names.size() <= answers.records.size();) {
    followed = false;
    for (const Record& record : answers.records) {
      if (record.type != kTypeCname || !SameDomainName(record.owner, names.back())) continue;
      size_t target_offset = record.data_offset;
      std::optional<std::string> target = ReadName(answers.message, &target_offset);
      if (!target) return std::nullopt;
      names.push_back(std::move(*target));
      followed = true;
      break;
    }
  }
  return names;
}

// The addresses of records of the type whose owner is one of names, in the
// records' order.
std::vector<std::string> AddressesOf(const Answers& answers, const std::vector<std::string>& names,
                                     uint16_t type) {
  std::vector<std::string> addresses;
  const size_t address_bytes = type == kDnsTypeA ? 4 : 16;
  for (const Record& record : answers.records) {
    if (record.type != type || record.record_class != kClassInternet ||
        record.data_length != address_bytes) {
      continue;
    }
    for (const std::string& alias : names) {
      if (SameDomainName(record.owner, alias)) {
        addresses.push_back(
            AddressText(answers.message.substr(record.data_offset, record.data_length)));
        break;
      }
    }
  }
  return addresses;
}

}  // namespace

bool IsDomainName(std::string_view name) {
  if (name.empty() || name.size() > 254 || (name.size() == 254 && name.back() != '.')) return false;
  char last = '.';
  bool non_numeric = false;  // all-digit names are addresses, not names
  size_t label = 0;
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      non_numeric = true;
      ++label;
    } else if (c >= '0' && c <= '9') {
      ++label;
    } else if (c == '-') {
      if (last == '.') return false;
      non_numeric = true;
      ++label;
    } else if (c == '.') {
      if (last == '.' || last == '-' || label > 63) return false;
      label = 0;
    } else {
      return false;
    }
    last = c;
  }
  return last != '-' && label <= 63 && non_numeric;
}

std::string EncodeDnsQuery(uint16_t id, std::string_view name, uint16_t type) {
  std::string out;
  AppendU16(&out, id);
  AppendU16(&out, 0x0100);  // a standard query, recursion desired
  AppendU16(&out, 1);       // one question
  AppendU16(&out, 0);
  AppendU16(&out, 0);
  AppendU16(&out, 1);  // the EDNS(0) record
  name = WithoutFinalDot(name);
  while (!name.empty()) {
    const size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    out.push_back(static_cast<char>(label.size()));
    out.append(label);
    name.remove_prefix(dot == std::string_view::npos ? name.size() : dot + 1);
  }
  out.push_back('\0');
  AppendU16(&out, type);
  AppendU16(&out, kClassInternet);
  // The root's OPT record: its class is the payload offered; extended
  // code, version, flags and data are all zero.
  out.push_back('\0');
  AppendU16(&out, kTypeOpt);
  AppendU16(&out, static_cast<uint16_t>(kDnsUdpPayloadBytes));
  out.append(6, '\0');
  return out;
}

DnsReply DecodeDnsReply(std::string_view message, uint16_t id, std::string_view name,
                        uint16_t type) {
  DnsReply reply;
  size_t offset = 0;
  if (!RepliesToQuery(message, id, name, type, &offset)) {
    reply.outcome = DnsReply::Outcome::kOtherQuery;
    return reply;
  }
  const uint16_t flags = ReadU16(message, 2);
  const int response_code = flags & 0xF;
  if ((flags & kFlagTruncated) != 0) {
    reply.outcome = DnsReply::Outcome::kTruncated;
  } else if (response_code == 3) {
    reply.outcome = DnsReply::Outcome::kNoSuchName;
  } else if (response_code != 0) {
    reply.outcome = DnsReply::Outcome::kServerFailure;
  } else if (ReadU16(message, 6) == 0 && (flags & kFlagAuthoritative) == 0 &&
             (flags & kFlagRecursionAvailable) == 0) {
    // A referral to other servers, which a resolver that only asks never follows.
    reply.outcome = DnsReply::Outcome::kLameReferral;
  } else if (std::optional<Answers> answers = ReadAnswers(message, offset)) {
    if (std::optional<std::vector<std::string>> names = NamesOfQuestion(*answers, name)) {
      reply.addresses = AddressesOf(*answers, *names, type);
      reply.outcome = DnsReply::Outcome::kAnswer;
    }
  }
  return reply;
}

}  // namespace kx
