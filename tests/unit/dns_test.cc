// The resolver that replaces the C library's: DNS messages, the hosts file,
// resolv.conf, the order of sources and servers, and the sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faulty_disk.h"
#include "platform/dns/dns_message.h"
#include "platform/dns/hosts_file.h"
#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"
#include "platform/dns/resolver.h"
#include "platform/dns/socket_transport.h"

namespace kx {
namespace {

using Strings = std::vector<std::string>;
using Outcome = DnsReply::Outcome;

// Produces two bytes, high byte first as DNS sends them: 0x8180 becomes "\x81\x80".
std::string U16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string EncodedName(const std::string& name) {
  // A query is a 12-byte header, the encoded name, 4 bytes of type and class, and an 11-byte EDNS
  // record. Cutting those leaves the name with its zero byte: 13 bytes for "svc.example".
  const std::string query = EncodeDnsQuery(0, name, 0);
  return query.substr(12, query.size() - 12 - 4 - 11);  // no type, class or EDNS record
}

// An answer record; owner "" points at the question's name.
struct Rr {
  std::string owner;
  uint16_t type;
  std::string data;  // address bytes, or a name for CNAME
};

// A reply to query as a server sends it: ID and question copied, then the
// records.
// flags: a response with recursion desired and available unless told.
std::string ReplyTo(std::string_view query, int rcode, const std::vector<Rr>& answers,
                    bool truncated = false, uint16_t flags = 0x8180) {
  // The rcode fills the low bits of the flags, and 0x0200 is the truncation bit; rcode 3 with the
  // default flags gives 0x8183.
  flags = static_cast<uint16_t>(flags | rcode | (truncated ? 0x0200 : 0));
  // The header holds the query's two ID bytes, the flags, one question, the answer count, and no
  // authority or additional records.
  std::string out = std::string(query.substr(0, 2)) + U16(flags) + U16(1) +
                    U16(static_cast<uint16_t>(answers.size())) + U16(0) + U16(0);
  // The loop after this steps over each label's length byte and its bytes, stopping at the zero
  // byte that ends the name.
  size_t end = 12;
  while (query[end] != 0) end += 1 + static_cast<uint8_t>(query[end]);
  // end + 5 takes in the zero byte, type and class, so the reply copies the question but not the
  // query's EDNS record.
  out += query.substr(12, end + 5 - 12);  // the question without the query's EDNS record
  for (const Rr& rr : answers) {
    // 0xC00C is a compression pointer to offset 12, where the copied question's name begins.
    out += rr.owner.empty() ? U16(0xC00C) : EncodedName(rr.owner);
    const std::string data = rr.type == 5 ? EncodedName(rr.data) : rr.data;
    // Each record is its owner, type, class 1, a TTL of zero, the data length and the data. A
    // CNAME's target is encoded as a name.
    out += U16(rr.type) + U16(1) + std::string(4, '\0') + U16(static_cast<uint16_t>(data.size())) +
           data;
  }
  return out;
}

const std::string kV4 = std::string("\xC0\x00\x02\x07", 4);  // 192.0.2.7
const std::string kV6 = std::string("\x20\x01\x0D\xB8", 4) + std::string(11, '\0') + "\x09";

// The 40 bytes are: 12 of header with recursion desired, one question and one additional record;
// 13 of name, keeping the case of "Svc" and dropping the final dot; 4 of type 28 and class 1; and
// 11 of EDNS record.
TEST(DnsMessage, QueryIsAStandardRecursiveQuestion) {
  // The EDNS(0) record offers 1232 bytes (0x04D0) over UDP.
  EXPECT_EQ(EncodeDnsQuery(0xBEEF, "Svc.example.", kDnsTypeAaaa),
            std::string("\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x01"
                        "\x03Svc\x07"
                        "example\x00\x00\x1C\x00\x01"
                        "\x00\x00\x29\x04\xD0\x00\x00\x00\x00\x00\x00",
                        40));
}

TEST(DnsMessage, RepliesAreReadOnlyWhenTheyAnswerTheQuestion) {
  const std::string query = EncodeDnsQuery(7, "www.example", kDnsTypeA);
  std::string other_id = ReplyTo(query, 0, {{"", 1, kV4}});
  // Byte 1 is the ID's low byte, so this reply now carries ID 8 for query 7.
  other_id[1] = 8;
  std::string not_a_response = ReplyTo(query, 0, {{"", 1, kV4}});
  // Byte 2 is the first flag byte. Setting it to 0x01 keeps recursion desired but clears the
  // response bit.
  not_a_response[2] = 0x01;
  const std::string other_question = ReplyTo(EncodeDnsQuery(7, "www.example", kDnsTypeAaaa), 0, {});
  std::string loop = ReplyTo(query, 0, {{"", 1, kV4}});
  loop.replace(29, 2, U16(0xC000 | 29));  // the answer's owner points at itself

  struct Case {
    const char* name;
    std::string message;
    Outcome outcome;
    Strings addresses;
  };
  // Names match regardless of case or a final dot, alias chains are followed in any record order,
  // and records of other names, another type or the wrong length are left out without failing the
  // reply. With no records, flags 0x8100 lack the authoritative and recursion-available bits and
  // read as a lame referral; 0x8500, or any answer record, reads as an answer. Refused counts as
  // server failure. Eleven bytes, less than a header, count as another query, while a reply cut
  // inside its answer is malformed.
  const Case cases[] = {
      {"address", ReplyTo(query, 0, {{"", 1, kV4}}), Outcome::kAnswer, {"192.0.2.7"}},
      {"name in another case",
       ReplyTo(query, 0, {{"WWW.Example.", 1, kV4}}),
       Outcome::kAnswer,
       {"192.0.2.7"}},
      {"alias chain",
       ReplyTo(
           query, 0,
           {{"", 5, "edge.example"}, {"svc.example", 1, kV4}, {"edge.example", 5, "svc.example"}}),
       Outcome::kAnswer,
       {"192.0.2.7"}},
      {"records of other names are not used",
       ReplyTo(query, 0, {{"evil.example", 1, kV4}, {"", 28, kV6}, {"", 1, "\x01\x02"}}),
       Outcome::kAnswer,
       {}},
      {"no such name", ReplyTo(query, 3, {}), Outcome::kNoSuchName, {}},
      {"server failure", ReplyTo(query, 2, {}), Outcome::kServerFailure, {}},
      {"refused", ReplyTo(query, 5, {}), Outcome::kServerFailure, {}},
      {"truncated", ReplyTo(query, 0, {}, true), Outcome::kTruncated, {}},
      {"lame referral", ReplyTo(query, 0, {}, false, 0x8100), Outcome::kLameReferral, {}},
      {"authoritative without recursion, no record",
       ReplyTo(query, 0, {}, false, 0x8500),
       Outcome::kAnswer,
       {}},
      {"an answer without recursion",
       ReplyTo(query, 0, {{"", 1, kV4}}, false, 0x8100),
       Outcome::kAnswer,
       {"192.0.2.7"}},
      {"other ID", other_id, Outcome::kOtherQuery, {}},
      {"a query, not a reply", not_a_response, Outcome::kOtherQuery, {}},
      {"other question", other_question, Outcome::kOtherQuery, {}},
      {"other question, truncated",
       ReplyTo(EncodeDnsQuery(7, "evil.example", kDnsTypeA), 0, {}, true),
       Outcome::kOtherQuery,
       {}},
      {"header only", query.substr(0, 11), Outcome::kOtherQuery, {}},
      {"cut short", ReplyTo(query, 0, {{"", 1, kV4}}).substr(0, 40), Outcome::kMalformed, {}},
      {"pointer loop", loop, Outcome::kMalformed, {}},
  };
  for (const Case& c : cases) {
    DnsReply reply = DecodeDnsReply(c.message, 7, "www.example", kDnsTypeA);
    EXPECT_EQ(reply.outcome, c.outcome) << c.name;
    EXPECT_EQ(reply.addresses, c.addresses) << c.name;
  }
  const std::string v6_query = EncodeDnsQuery(9, "www.example", kDnsTypeAaaa);
  // The 16 AAAA bytes come back in the shortened text form.
  EXPECT_EQ(DecodeDnsReply(ReplyTo(v6_query, 0, {{"", 28, kV6}}), 9, "www.example", kDnsTypeAaaa)
                .addresses,
            Strings{"2001:db8::9"});
}

TEST(DnsMessage, DomainNames) {
  const std::string long_label(63, 'a');
  // Accepted: a single label, a final dot, an underscore or hyphen inside a label, a leading
  // digit, and a label of exactly 63 bytes.
  for (const std::string& good : Strings{"a", "svc.example", "svc.example.", "_srv.x-y.example",
                                         "1a.example", long_label + ".x"}) {
    EXPECT_TRUE(IsDomainName(good)) << good;
  }
  for (const std::string& bad :
       Strings{"", ".", "a..b", "-a.example", "a-.example", "a b", "a/b", "1234", "10.0.0.1",
               long_label + "a.x", std::string(254, 'a')}) {
    EXPECT_FALSE(IsDomainName(bad)) << bad;
  }
}

TEST(HostsFile, AddressesOfANameInFileOrder) {
  const std::string hosts =
      "# local names\n"
      "127.0.0.1\tlocalhost\n"
      "::1 localhost ip6-localhost   # both\n"
      "10.0.0.5 svc.kx.test  Svc  # alias\n"
      "10.0.0.6 other.kx.test\n"
      "fe80::5%eth0 svc.kx.test\n"
      "10.0.0.5 SVC.kx.test.\n"
      "not-an-address svc.kx.test\n"
      "10.0.0.7\n"
      "10.0.0.8 #svc.kx.test\n";
  // Matching ignores case and a final dot and lists each address once, in first-seen order. It
  // never matches by suffix: "kx.test" finds nothing.
  const std::map<std::string, Strings> want = {
      {"localhost", {"127.0.0.1", "::1"}},
      {"svc.kx.test", {"10.0.0.5", "fe80::5%eth0"}},
      {"svc.kx.test.", {"10.0.0.5", "fe80::5%eth0"}},
      {"svc", {"10.0.0.5"}},
      {"kx.test", {}},
      {"#svc.kx.test", {}},
  };
  for (const auto& [name, addresses] : want) {
    EXPECT_EQ(AddressesInHostsFile(hosts, name), addresses) << name;
  }
}

TEST(ResolvConf, ReadsServersSearchAndOptions) {
  const ResolverConfig config = ParseResolvConf(
      "; written by hand\n"
      "nameserver 10.0.0.2\n"
      "nameserver bogus\n"
      "nameserver fe80::1%eth0\n"
      "nameserver 2001:db8::53  # v6\n"
      "search first.example\n"
      "domain corp.example.\n"
      "search a.example b.example.\n"
      "options ndots:3 timeout:0 attempts:99 rotate edns0 trust-ad\n"
      "nameserver 10.0.0.3\n"
      "nameserver 10.0.0.4\n",
      "box.home.example");
  EXPECT_EQ(config.servers, (Strings{"10.0.0.2", "fe80::1%eth0", "2001:db8::53"}));
  // The last search or domain line wins, here the later search, with its final dot removed.
  EXPECT_EQ(config.search, (Strings{"a.example", "b.example"}));
  EXPECT_EQ(config.ndots, 3);
  // timeout:0 is raised to 1 second, while attempts:99 stays as written.
  EXPECT_EQ(config.timeout_seconds, 1);
  EXPECT_EQ(config.attempts, 99);
  EXPECT_TRUE(config.rotate);
  EXPECT_FALSE(config.single_request);
  EXPECT_FALSE(config.use_tcp);
}

// Options as Go reads them: numbers as far as their digits go, its bounds,
// every spelling of the flags; and the nameserver lines it passes over.
TEST(ResolvConf, OptionsAndServersAsGoReadsThem) {
  struct Case {
    const char* text;
    int ndots, timeout, attempts;
    bool single_request, use_tcp;
  };
  // The rows show the rules. ndots:x reads as 0, while timeout:-3 and attempts:0 become 1. Digits
  // count up to the first other character. ndots stops at 15 and timeout at 0xFFFFFF. Unset values
  // stay at 1, 5 and 2. single-request-reopen counts as single-request, and use-vc, usevc and tcp
  // all set TCP. A commented-out line is ignored.
  const Case cases[] = {
      {"options ndots:x timeout:-3 attempts:0", 0, 1, 1, false, false},
      {"options ndots:3abc timeout:120 attempts:12", 3, 120, 12, false, false},
      {"options ndots:99 timeout:99999999999", 15, 0xFFFFFF, 2, false, false},
      {"options single-request use-vc", 1, 5, 2, true, true},
      {"options single-request-reopen usevc", 1, 5, 2, true, true},
      {"options tcp\n# options single-request", 1, 5, 2, false, true},
  };
  for (const Case& c : cases) {
    const ResolverConfig config = ParseResolvConf(c.text, "box");
    EXPECT_EQ(config.ndots, c.ndots) << c.text;
    EXPECT_EQ(config.timeout_seconds, c.timeout) << c.text;
    EXPECT_EQ(config.attempts, c.attempts) << c.text;
    EXPECT_EQ(config.single_request, c.single_request) << c.text;
    EXPECT_EQ(config.use_tcp, c.use_tcp) << c.text;
  }
  // A scoped IPv4 address, a leading zero octet and a "#53" suffix are all passed over; only the
  // numerically scoped fe80::1%2 remains.
  EXPECT_EQ(ParseResolvConf("nameserver 10.0.0.1%eth0\nnameserver 010.0.0.1\n"
                            "nameserver 10.0.0.1#53\nnameserver fe80::1%2\n",
                            "box")
                .servers,
            Strings{"fe80::1%2"});
  // Only when no line can be used is the local server asked.
  EXPECT_EQ(ParseResolvConf("nameserver %eth0\nnameserver fe80::zz%eth0\n", "box").servers,
            (Strings{"127.0.0.1", "::1"}));
}

TEST(ResolvConf, WithoutTheFileTheLocalServerAndTheHostsDomain) {
  // Without a file, the local server is asked on both address families, and the search list is the
  // hostname without its first label.
  const ResolverConfig config = ParseResolvConf("", "box.home.example");
  EXPECT_EQ(config.servers, (Strings{"127.0.0.1", "::1"}));
  EXPECT_EQ(config.search, Strings{"home.example"});
  EXPECT_EQ(config.ndots, 1);
  EXPECT_EQ(config.timeout_seconds, 5);
  EXPECT_EQ(config.attempts, 2);
  // "box" has no dot, so there is no search domain, and timeout -3 still becomes 1.
  EXPECT_EQ(ParseResolvConf("options ndots:x timeout:-3\n", "box").search, Strings{});
  EXPECT_EQ(ParseResolvConf("options ndots:x timeout:-3\n", "box").timeout_seconds, 1);
}

TEST(ResolvConf, NamesToQueryFollowNdotsAndTheSearchList) {
  ResolverConfig config;
  config.search = {"a.example", "b.example"};
  struct Case {
    const char* name;
    int ndots;
    Strings names;
  };
  // A name with fewer dots than ndots tries the search list first and itself last; otherwise it
  // tries itself first. A final dot means the name alone, without the dot. "svc.kx" has one dot,
  // so ndots 1 puts it first and ndots 2 puts it last.
  const Case cases[] = {
      {"svc", 1, {"svc.a.example", "svc.b.example", "svc"}},
      {"svc.kx", 1, {"svc.kx", "svc.kx.a.example", "svc.kx.b.example"}},
      {"svc.kx", 2, {"svc.kx.a.example", "svc.kx.b.example", "svc.kx"}},
      {"svc.", 1, {"svc"}},
  };
  for (const Case& c : cases) {
    config.ndots = c.ndots;
    EXPECT_EQ(NamesToQuery(c.name, config), c.names) << c.name << " ndots " << c.ndots;
  }

  // A label of 64 bytes, or a name of 258, would go out garbled.
  std::string five_labels = std::string(50, 'y');
  for (int i = 0; i < 4; ++i) five_labels += "." + std::string(50, 'y');
  // five_labels is 5 × 50 bytes plus 4 dots, 254 in all, so "svc." joined to it makes 258. That
  // candidate and the one with the 64-byte label are dropped, leaving "svc.c.example".
  config.search = {std::string(64, 'x') + ".example", five_labels, "c.example"};
  config.ndots = 1;
  EXPECT_EQ(NamesToQuery("svc", config), (Strings{"svc.c.example", "svc"}));
}

// The question of a query as "name type".
std::string QuestionOf(std::string_view query) {
  // Reads the labels the same way ReplyTo skips them, joining them with dots. The type is the two
  // bytes after the zero byte, giving for example "svc.kx.test 1".
  size_t at = 12;
  std::string name;
  while (query[at] != 0) {
    if (!name.empty()) name += ".";
    name += query.substr(at + 1, static_cast<uint8_t>(query[at]));
    at += 1 + static_cast<uint8_t>(query[at]);
  }
  const int type = (static_cast<uint8_t>(query[at + 1]) << 8) | static_cast<uint8_t>(query[at + 2]);
  return name + " " + std::to_string(type);
}

// Servers that answer from a table of (server, name, type) and keep the
// queries in the order sent, as "server name type[/tcp]". Over UDP a server
// sends its datagrams once the first Receive comes: by default the table's
// reply to the connection's query; a test may script them. Questions asked
// at once reach it from two threads.
class ScriptedServers : public DnsTransport {
 public:
  // The default answer is a response with rcode 0 and no records. Truncation is chosen separately
  // for each transport, and silent sends nothing at all.
  struct Answer {
    int rcode = 0;
    std::vector<Rr> records;
    bool truncated_over_udp = false;
    bool truncated_over_tcp = false;
    bool silent = false;
    uint16_t flags = 0x8180;

    static Answer Code(int rcode) {
      Answer answer;
      answer.rcode = rcode;
      return answer;
    }
    static Answer Records(std::vector<Rr> records, bool truncated_over_udp = false) {
      Answer answer;
      answer.records = std::move(records);
      answer.truncated_over_udp = truncated_over_udp;
      return answer;
    }
    static Answer Silent() {
      Answer answer;
      answer.silent = true;
      return answer;
    }
    // Lame flags lack recursion available and carry no records, which DecodeDnsReply reads as a
    // lame referral.
    static Answer Lame() {
      Answer answer;
      answer.flags = 0x8100;
      return answer;
    }
  };

  // The key has the same "server name type" form that QuestionOf yields, so Reply can find it.
  void Set(const std::string& server, const std::string& name, uint16_t type, Answer answer) {
    answers_[server + " " + name + " " + std::to_string(type)] = std::move(answer);
  }

  // The table's reply to query, "" for none; an unknown name does not exist.
  std::string Reply(const std::string& server, std::string_view query, bool over_tcp) const {
    auto found = answers_.find(server + " " + QuestionOf(query));
    // A question with no entry gets rcode 3.
    const Answer answer = found == answers_.end() ? Answer::Code(3) : found->second;
    if (answer.silent) return "";
    const bool truncated = over_tcp ? answer.truncated_over_tcp : answer.truncated_over_udp;
    return ReplyTo(query, answer.rcode, answer.records, truncated, answer.flags);
  }

  Status Connect(const std::string& server, bool over_tcp, int timeout_ms,
                 std::unique_ptr<DnsConnection>* connection) override {
    // Every lookup through these servers is expected to pass the default five seconds as 5000 ms.
    EXPECT_EQ(timeout_ms, 5000);
    // A connect fault returns before any Connection exists, so nothing is sent or logged for that
    // server.
    if (auto fault = connect_faults.find(server); fault != connect_faults.end()) {
      return Status::Error(fault->second);
    }
    *connection = std::make_unique<Connection>(this, server, over_tcp);
    return Status::OK();
  }

  // The queries sent, in order; those of one type ("1", "28").
  Strings Asked(const std::string& type = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    Strings of_type;
    for (const std::string& entry : asked_) {
      // The "/tcp" mark is cut before matching, so TCP retries count under their type.
      const std::string question = entry.substr(0, entry.find('/'));
      if (type.empty() || question.ends_with(" " + type)) of_type.push_back(entry);
    }
    return of_type;
  }

  // Holds the reply to the query logged as waiter until awaited has been
  // sent; it never comes (a timeout) if awaited is not sent within a second.
  void HoldUntil(const std::string& waiter, const std::string& awaited) {
    // Holds are set before a lookup starts; Released reads them while the queries run.
    holds_[waiter] = awaited;
  }

  // By default this gives one datagram per query sent on the connection, each being the table's
  // UDP reply. Tests replace it to add strays.
  std::function<Strings(const std::string& server, const Strings& queries)> datagrams =
      [this](const std::string& server, const Strings& queries) {
        Strings replies;
        for (const std::string& query : queries) replies.push_back(Reply(server, query, false));
        return replies;
      };
  std::map<std::string, std::string> connect_faults;  // server to its failure

 private:
  void Log(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(entry);
    // Wakes any Released call that is waiting for this entry.
    sent_.notify_all();
  }

  // Whether the reply to entry may come.
  bool Released(const std::string& entry) {
    auto hold = holds_.find(entry);
    if (hold == holds_.end()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits at most a second for the awaited entry to appear in asked_. On false the connection
    // gets no replies, and its Receive times out.
    return sent_.wait_for(lock, std::chrono::seconds(1), [&] {
      return std::find(asked_.begin(), asked_.end(), hold->second) != asked_.end();
    });
  }

  class Connection : public DnsConnection {
   public:
    Connection(ScriptedServers* servers, std::string server, bool over_tcp)
        : servers_(servers), server_(std::move(server)), over_tcp_(over_tcp) {}

    Status Send(std::string_view message) override {
      // entry_ is the last query sent, and its hold decides whether any reply comes. sent_ keeps
      // every message for the datagram script.
      entry_ = server_ + " " + QuestionOf(message) + (over_tcp_ ? "/tcp" : "");
      servers_->Log(entry_);
      sent_.emplace_back(message);
      return Status::OK();
    }

    Status Receive(std::string* message) override {
      // Replies are fixed at the first Receive, after the sends. Later calls hand them out one at
      // a time until none are left, then report a timeout.
      if (!answered_) {
        answered_ = true;
        if (servers_->Released(entry_)) {
          // Over TCP this is one reply to the first query, using the TCP truncation flag; over UDP
          // it is whatever datagrams makes of all the queries sent.
          coming_ = over_tcp_ ? Strings{servers_->Reply(server_, sent_.at(0), true)}
                              : servers_->datagrams(server_, sent_);
        }
        // Silent answers give "", which is removed here so the connection simply runs out and
        // times out.
        std::erase(coming_, "");
      }
      if (next_ == coming_.size()) return Status::Error("i/o timeout");
      *message = coming_[next_++];
      return Status::OK();
    }

   private:
    ScriptedServers* servers_;
    std::string server_;
    bool over_tcp_;
    std::string entry_;
    Strings sent_;
    bool answered_ = false;
    Strings coming_;
    size_t next_ = 0;
  };

  std::map<std::string, Answer> answers_;
  std::map<std::string, std::string> holds_;
  std::mutex mutex_;
  std::condition_variable sent_;
  Strings asked_;
};

// Fields are given in the order hosts text, resolv.conf text, then the hostname "box".
ResolverFiles Files(const std::string& resolv_conf, const std::string& hosts = "") {
  return {hosts, resolv_conf, "box"};
}

// The addresses found, or "error: " and the failure.
Strings Lookup(const std::string& host, const ResolverFiles& files, DnsTransport& transport) {
  Strings addresses;
  // A failure is kept as its message with an "error: " prefix, so one Strings comparison covers
  // both outcomes.
  const Status status = LookupHostWith(host, files, transport, &addresses);
  if (!status.ok()) return {"error: " + status.message()};
  return addresses;
}

TEST(Lookup, AddressesAndListedNamesNeedNoServer) {
  ScriptedServers servers;
  const ResolverFiles files = Files("", "10.1.1.1 svc.kx.test\n");
  // A literal address comes back unchanged, and a listed name matches in another case; in neither
  // case does a query go out.
  EXPECT_EQ(Lookup("127.0.0.9", files, servers), Strings{"127.0.0.9"});
  EXPECT_EQ(Lookup("::1", files, servers), Strings{"::1"});
  EXPECT_EQ(Lookup("SVC.kx.test", files, servers), Strings{"10.1.1.1"});
  EXPECT_EQ(servers.Asked(), Strings{});
}

// The system's lookup reads its files through the disk it is given. The name
// is no domain name, so a lookup that missed the disk's hosts text ends
// without asking a server.
TEST(Lookup, TheSystemLookupReadsItsFilesThroughTheGivenDisk) {
  testing::FaultyDisk disk;
  // The disk serves both files by path. The name starts with a hyphen and is no domain name, so
  // only the hosts text can answer it.
  disk.Serve(kHostsFilePath, "192.0.2.7 -only-on-the-disk\n");
  disk.Serve(kResolvConfPath, "nameserver 192.0.2.53\n");
  Strings addresses;
  EXPECT_EQ(LookupHost(disk, "-only-on-the-disk", &addresses), Status::OK());
  EXPECT_EQ(addresses, Strings{"192.0.2.7"});
  Strings read;
  for (const testing::FaultyDisk::Call& call : disk.log()) read.push_back(call.path);
  // Each file is read once, the hosts file first.
  EXPECT_EQ(read, (Strings{kHostsFilePath, kResolvConfPath}));
}

TEST(Lookup, EachQuestionGoesOnToTheNextServerAlone) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  servers.Set("10.0.0.1", "svc.kx.test", 1, Answer::Silent());
  servers.Set("10.0.0.1", "svc.kx.test", 28, Answer::Code(2));
  servers.Set("10.0.0.2", "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}));
  servers.Set("10.0.0.2", "svc.kx.test", 28, Answer::Lame());
  servers.Set("10.0.0.3", "svc.kx.test", 28, Answer::Records({{"", 28, kV6}}, true));
  EXPECT_EQ(
      Lookup("svc.kx.test",
             Files("nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n"), servers),
      (Strings{"192.0.2.7", "2001:db8::9"}));
  EXPECT_EQ(servers.Asked("1"), (Strings{"10.0.0.1 svc.kx.test 1", "10.0.0.2 svc.kx.test 1"}));
  EXPECT_EQ(servers.Asked("28"),
            (Strings{"10.0.0.1 svc.kx.test 28", "10.0.0.2 svc.kx.test 28",
                     "10.0.0.3 svc.kx.test 28", "10.0.0.3 svc.kx.test 28/tcp"}));
}

// A and AAAA leave at once, each on its own connection: the server holds
// each reply until the other question has come, which only questions asked
// at once get past. So do their retries over TCP. With single-request the
// AAAA question waits for the A question's whole exchange.
TEST(Lookup, QuestionsAtOnceOrOneAfterTheOther) {
  using Answer = ScriptedServers::Answer;
  const std::string a = "10.0.0.1 svc.kx.test 1";
  const std::string aaaa = "10.0.0.1 svc.kx.test 28";
  const Strings both = {"192.0.2.7", "2001:db8::9"};
  // Without truncation the UDP replies are held. With truncation the UDP replies come at once and
  // the TCP retries are held, so those must also run at the same time.
  for (bool truncated : {false, true}) {
    ScriptedServers servers;
    servers.Set("10.0.0.1", "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}, truncated));
    servers.Set("10.0.0.1", "svc.kx.test", 28, Answer::Records({{"", 28, kV6}}, truncated));
    const std::string over = truncated ? "/tcp" : "";
    servers.HoldUntil(a + over, aaaa + over);
    servers.HoldUntil(aaaa + over, a + over);
    EXPECT_EQ(Lookup("svc.kx.test", Files("nameserver 10.0.0.1\noptions attempts:1\n"), servers),
              both)
        << "truncated: " << truncated;
    EXPECT_EQ(servers.Asked().at(0), a) << "the A query leaves first, as the C library's does";
  }
  for (const char* option : {"single-request", "single-request-reopen"}) {
    ScriptedServers servers;
    servers.Set("10.0.0.1", "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}, true));
    servers.Set("10.0.0.1", "svc.kx.test", 28, Answer::Records({{"", 28, kV6}}));
    const std::string files = std::string("nameserver 10.0.0.1\noptions ") + option + "\n";
    EXPECT_EQ(Lookup("svc.kx.test", Files(files), servers), both) << option;
    // With single-request, A goes over UDP, its truncated reply sends A over TCP, and only then
    // does AAAA leave.
    EXPECT_EQ(servers.Asked(), (Strings{a, a + "/tcp", aaaa})) << option;
  }
}

TEST(Lookup, TcpOnlyAndRotate) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  for (const char* server : {"10.0.0.1", "10.0.0.2"}) {
    servers.Set(server, "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}));
    // A default Answer means the name exists with no AAAA record.
    servers.Set(server, "svc.kx.test", 28, {});
  }
  EXPECT_EQ(Lookup("svc.kx.test",
                   Files("nameserver 10.0.0.1\nnameserver 10.0.0.2\noptions use-vc\n"), servers),
            Strings{"192.0.2.7"});
  // use-vc sends each question over TCP only, and the first server's answer ends it.
  EXPECT_EQ(servers.Asked("1"), Strings{"10.0.0.1 svc.kx.test 1/tcp"});
  EXPECT_EQ(servers.Asked("28"), Strings{"10.0.0.1 svc.kx.test 28/tcp"});

  // Each question starts one server further on.
  ScriptedServers rotated;
  for (const char* server : {"10.0.0.1", "10.0.0.2"}) {
    rotated.Set(server, "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}));
    rotated.Set(server, "svc.kx.test", 28, {});
  }
  EXPECT_EQ(Lookup("svc.kx.test",
                   Files("nameserver 10.0.0.1\nnameserver 10.0.0.2\noptions rotate\n"), rotated),
            Strings{"192.0.2.7"});
  EXPECT_EQ(rotated.Asked("1"), Strings{"10.0.0.1 svc.kx.test 1"});
  EXPECT_EQ(rotated.Asked("28"), Strings{"10.0.0.2 svc.kx.test 28"});
}

TEST(Lookup, StraysAreReadPastUntilTheReply) {
  using Answer = ScriptedServers::Answer;
  // The datagrams a server sends for a query, given its table's reply.
  using Script = std::function<Strings(const std::string& query, const std::string& reply)>;
  // Builds a reply for another name that carries the query's ID and a different address; its
  // question does not match, so it must be read past.
  const auto stray = [](const std::string& query, const std::string& name) {
    return ReplyTo(EncodeDnsQuery(0, name, kDnsTypeA).replace(0, 2, query.substr(0, 2)), 0,
                   {{"", 1, "\x01\x01\x01\x01"}});
  };
  struct Case {
    const char* name;
    Script script;
    Strings want;
  };
  // In the last case only a stray arrives, so the single attempt runs out and times out, naming
  // the server and port 53.
  const Case cases[] = {
      {"another question with the query's ID first",
       [&](const std::string& q, const std::string& r) {
         return Strings{stray(q, "evil.example"), r};
       },
       {"192.0.2.7"}},
      {"another ID first",
       [](const std::string&, const std::string& r) {
         std::string other_id = r;
         // Flips every bit of the first ID byte so the ID no longer matches.
         other_id[0] = static_cast<char>(~other_id[0]);
         return Strings{other_id, r};
       },
       {"192.0.2.7"}},
      {"only strays",
       [&](const std::string& q, const std::string&) { return Strings{stray(q, "evil.example")}; },
       {"error: lookup svc.kx.test on 10.0.0.1:53: i/o timeout"}},
  };
  for (const Case& c : cases) {
    ScriptedServers servers;
    servers.Set("10.0.0.1", "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}));
    servers.Set("10.0.0.1", "svc.kx.test", 28, {});
    // Scripts the datagrams from the table's reply to the connection's first query.
    servers.datagrams = [&](const std::string& server, const Strings& queries) {
      return c.script(queries.at(0), servers.Reply(server, queries.at(0), false));
    };
    EXPECT_EQ(Lookup("svc.kx.test", Files("nameserver 10.0.0.1\noptions attempts:1\n"), servers),
              c.want)
        << c.name;
  }
}

TEST(Lookup, SearchDomainsInOrderUntilANameHasAddresses) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  servers.Set("10.0.0.1", "svc.b.example", 1, {});  // the name exists without addresses
  servers.Set("10.0.0.1", "svc.b.example", 28, {});
  servers.Set("10.0.0.1", "svc.c.example", 28, Answer::Records({{"", 28, kV6}}));
  servers.Set("10.0.0.1", "svc.c.example", 1, {});
  // svc.a.example has no entry and gets rcode 3, so the search goes on. svc.b.example has no
  // address of either type, so it goes on again. At svc.c.example, AAAA has an address while A has
  // none, and that is enough to stop.
  EXPECT_EQ(
      Lookup("svc", Files("nameserver 10.0.0.1\nsearch a.example b.example c.example\n"), servers),
      Strings{"2001:db8::9"});
  for (const char* type : {"1", "28"}) {
    const std::string tail = std::string(" ") + type;
    EXPECT_EQ(servers.Asked(type),
              (Strings{"10.0.0.1 svc.a.example" + tail, "10.0.0.1 svc.b.example" + tail,
                       "10.0.0.1 svc.c.example" + tail}));
  }
}

TEST(Lookup, FailuresInGosWords) {
  using Answer = ScriptedServers::Answer;
  // Records are empty and truncated over UDP and TCP alike, so every TCP retry is truncated too.
  Answer truncated_everywhere = Answer::Records({}, true);
  truncated_everywhere.truncated_over_tcp = true;
  struct Case {
    const char* name;
    const char* host;
    ScriptedServers::Answer answer;
    const char* connect_fault;
    const char* error;
    size_t questions;
  };
  // Question counts follow from the cases. 2 when the first server's rcode 3 or empty answer
  // settles both types. 8 = 2 types × 2 servers × 2 attempts when every server fails. 16 when each
  // of those also gets a TCP retry. 0 when the name is refused, lies under .onion, or connect
  // fails. The error names the last server, bracketed with its scope, and port 53.
  const Case cases[] = {
      {"no such name", "gone.kx.test", Answer::Code(3), nullptr,
       "lookup gone.kx.test on 10.0.0.1:53: no such host", 2},
      {"no address", "gone.kx.test", Answer(), nullptr,
       "lookup gone.kx.test on 10.0.0.1:53: no such host", 2},
      {"not a name", "bad name", Answer(), nullptr, "lookup bad name: no such host", 0},
      {"under .onion", "hidden.ONION.", Answer(), nullptr,
       "address hidden.ONION.: no suitable address found", 0},
      {"silent servers", "svc.kx.test", Answer::Silent(), nullptr,
       "lookup svc.kx.test on [fe80::53%eth0]:53: i/o timeout", 8},
      {"failing servers", "svc.kx.test", Answer::Code(2), nullptr,
       "lookup svc.kx.test on [fe80::53%eth0]:53: server misbehaving", 8},
      {"lame referrals", "svc.kx.test", Answer::Lame(), nullptr,
       "lookup svc.kx.test on [fe80::53%eth0]:53: lame referral", 8},
      {"truncated over TCP too", "svc.kx.test", truncated_everywhere, nullptr,
       "lookup svc.kx.test on [fe80::53%eth0]:53: no answer from DNS server", 16},
      {"unreachable servers", "svc.kx.test", Answer(), "network is unreachable",
       "lookup svc.kx.test on [fe80::53%eth0]:53: network is unreachable", 0},
  };
  for (const Case& c : cases) {
    ScriptedServers servers;
    for (const char* server : {"10.0.0.1", "fe80::53%eth0"}) {
      // Both servers answer both types alike for the case's host.
      for (uint16_t type : {kDnsTypeA, kDnsTypeAaaa}) servers.Set(server, c.host, type, c.answer);
      if (c.connect_fault) servers.connect_faults[server] = c.connect_fault;
    }
    EXPECT_EQ(Lookup(c.host, Files("nameserver 10.0.0.1\nnameserver fe80::53%eth0\n"), servers),
              Strings{std::string("error: ") + c.error})
        << c.name;
    EXPECT_EQ(servers.Asked().size(), c.questions) << c.name;
  }
}

// Go reports the first failure among the names of the search list, unless
// the name as it was given failed too.
TEST(Lookup, TheNameAsGivenHasTheLastWord) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  for (uint16_t type : {kDnsTypeA, kDnsTypeAaaa}) {
    servers.Set("10.0.0.1", "svc.a.example", type, Answer::Code(2));
    servers.Set("10.0.0.1", "svc.b.example", type, Answer::Lame());
  }
  const std::string conf = "nameserver 10.0.0.1\nsearch a.example b.example\noptions attempts:1\n";
  // "svc" has no dot, so svc.a.example (server failure) and svc.b.example (lame) are asked first.
  // The bare "svc" has no entry and gets rcode 3, and that decides the error.
  EXPECT_EQ(Lookup("svc", Files(conf), servers),
            Strings{"error: lookup svc on 10.0.0.1:53: no such host"});
  servers.Set("10.0.0.1", "svc", kDnsTypeA, Answer::Silent());
  servers.Set("10.0.0.1", "svc", kDnsTypeAaaa, Answer::Silent());
  // Now the bare name times out, and its timeout is reported over both search failures.
  EXPECT_EQ(Lookup("svc", Files(conf), servers),
            Strings{"error: lookup svc on 10.0.0.1:53: i/o timeout"});
  // With a final dot only "svc" is asked, and the message keeps the dot.
  EXPECT_EQ(Lookup("svc.", Files(conf), servers),
            Strings{"error: lookup svc. on 10.0.0.1:53: i/o timeout"});
  ScriptedServers search_only;
  for (uint16_t type : {kDnsTypeA, kDnsTypeAaaa}) {
    search_only.Set("10.0.0.1", "svc.kx.a.example", type, Answer::Code(2));
    search_only.Set("10.0.0.1", "svc.kx.b.example", type, Answer::Lame());
    search_only.Set("10.0.0.1", "svc.kx", type, Answer::Lame());
  }
  // ndots 3 puts the search list first. "svc.kx" itself, asked last, answers with a lame referral,
  // and that is reported instead of a.example's server failure.
  EXPECT_EQ(Lookup("svc.kx", Files(conf + "options ndots:3\n"), search_only),
            Strings{"error: lookup svc.kx on 10.0.0.1:53: lame referral"});
}

// A DNS server on an ephemeral loopback port, UDP and TCP. Over UDP it waits
// until it holds queries_per_round queries, then sends datagrams(queries),
// each to the sender of the query whose ID it carries; over TCP it answers each connection's query
// with tcp_reply(query).
class LoopbackServer {
 public:
  // from_another_port sends the datagram from a second socket, so it reaches the client from a
  // port other than the server's.
  struct Datagram {
    std::string bytes;
    bool from_another_port = false;
  };
  using Datagrams = std::function<std::vector<Datagram>(const Strings& queries)>;
  using TcpReply = std::function<std::string(const std::string& query)>;

  LoopbackServer(size_t queries_per_round, Datagrams datagrams, TcpReply tcp_reply = {})
      : queries_per_round_(queries_per_round),
        datagrams_(std::move(datagrams)),
        tcp_reply_(std::move(tcp_reply)) {
    // The UDP port the kernel picks may be taken for TCP (a connection in
    // TIME_WAIT, another test): then pick again.
    for (int attempt = 0; attempt < 100 && tcp_ < 0; ++attempt) BindBoth();
    // other_ binds any free UDP port and serves only datagrams marked from_another_port. On any
    // failure, what is open gets closed and the errno text is thrown.
    if (tcp_ < 0 || listen(tcp_, 4) != 0 || (other_ = Bound(SOCK_DGRAM, 0)) < 0) {
      const std::string cause = std::strerror(errno);
      CloseAll();
      throw std::runtime_error("the loopback DNS server cannot listen: " + cause);
    }
    udp_thread_ = std::thread([this] { ServeUdp(); });
    tcp_thread_ = std::thread([this] { ServeTcp(); });
  }
  ~LoopbackServer() {
    // shutdown ends the blocking recvfrom and accept, so both threads leave their loops before the
    // joins.
    shutdown(udp_, SHUT_RDWR);
    shutdown(tcp_, SHUT_RDWR);
    udp_thread_.join();
    tcp_thread_.join();
    CloseAll();
  }

  uint16_t port() const { return port_; }

 private:
  // A socket of type bound to the loopback port (0: any), or -1.
  static int Bound(int type, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int fd = socket(AF_INET, type, 0);
    // A listener may take its port while old connections linger in
    // TIME_WAIT; datagram sockets share nothing.
    const int reuse = type == SOCK_STREAM;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    // errno is saved across close, so a caller reports the socket, setsockopt or bind failure.
    const int cause = errno;
    if (fd >= 0) close(fd);
    errno = cause;
    return -1;
  }

  void BindBoth() {
    // The kernel picks the UDP port, and TCP must bind the same number, since SocketTransport is
    // given one port for both.
    if ((udp_ = Bound(SOCK_DGRAM, 0)) < 0) return;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(udp_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
      // If TCP fails, the UDP socket is closed and udp_ reset, while tcp_ stays -1, so the
      // constructor's loop tries again from scratch.
      if ((tcp_ = Bound(SOCK_STREAM, port_)) >= 0) return;
    }
    const int cause = errno;
    close(udp_);
    udp_ = -1;
    errno = cause;
  }

  void CloseAll() {
    for (int fd : {udp_, tcp_, other_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Each datagram goes to the sender of the query whose ID it carries.
  void ServeUdp() {
    char buffer[512];
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    Strings queries;
    std::map<std::string, sockaddr_in> senders;
    ssize_t got;
    while ((got = recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer),
                           &size)) > 0) {
      queries.emplace_back(buffer, static_cast<size_t>(got));
      // Senders are keyed by the two ID bytes; a datagram whose ID matches no query goes to the
      // last sender.
      senders[queries.back().substr(0, 2)] = peer;
      // Nothing is sent until queries_per_round queries have arrived, so a round of 2 holds A's
      // reply until AAAA comes too.
      if (queries.size() < queries_per_round_) continue;
      for (const Datagram& datagram : datagrams_(queries)) {
        auto to = senders.find(datagram.bytes.substr(0, 2));
        sockaddr_in& target = to == senders.end() ? peer : to->second;
        sendto(datagram.from_another_port ? other_ : udp_, datagram.bytes.data(),
               datagram.bytes.size(), 0, reinterpret_cast<sockaddr*>(&target), size);
      }
      // Each round starts empty, so IDs from an earlier round cannot steer its datagrams.
      queries.clear();
      senders.clear();
    }
  }

  void ServeTcp() {
    int connection;
    while ((connection = accept(tcp_, nullptr, nullptr)) >= 0) {
      unsigned char length[2];
      std::string query(512, '\0');
      // A TCP message carries a two-byte big-endian length first. MSG_WAITALL waits for the full
      // count, and the reply is framed the same way.
      if (recv(connection, length, 2, MSG_WAITALL) == 2) {
        query.resize((length[0] << 8) | length[1]);
        if (recv(connection, query.data(), query.size(), MSG_WAITALL) ==
            static_cast<ssize_t>(query.size())) {
          const std::string reply = tcp_reply_(query);
          const std::string framed = U16(static_cast<uint16_t>(reply.size())) + reply;
          // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
          // process.
          send(connection, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
      }
      // Each connection serves one query and is then closed.
      close(connection);
    }
  }

  size_t queries_per_round_;
  Datagrams datagrams_;
  TcpReply tcp_reply_;
  int udp_ = -1;
  int tcp_ = -1;
  int other_ = -1;
  uint16_t port_ = 0;
  std::thread udp_thread_;
  std::thread tcp_thread_;
};

// Returns the message, or "error: " and the failure, so timeouts compare as strings.
std::string Received(DnsConnection& connection) {
  std::string message;
  const Status received = connection.Receive(&message);
  return received.ok() ? message : "error: " + received.message();
}

TEST(SocketTransport, ReadsOnlyTheServersMessagesOverUdpAndTcp) {
  const std::string query = EncodeDnsQuery(0x1234, "svc.kx.test", kDnsTypeA);
  const std::string reply = ReplyTo(query, 0, {{"", 1, kV4}});
  const std::string forged = ReplyTo(query, 0, {{"", 1, "\x01\x01\x01\x01"}});
  // The forged datagram arrives first but from another port, and the transport must skip it. Over
  // TCP the reply gains "tcp", so the test sees which path delivered it; any other query gets an
  // empty reply.
  LoopbackServer server(
      1,
      [&](const Strings&) {
        return std::vector<LoopbackServer::Datagram>{{forged, true}, {reply}};
      },
      [&](const std::string& asked) { return asked == query ? reply + "tcp" : ""; });
  SocketTransport transport(server.port());
  for (bool over_tcp : {false, true}) {
    std::unique_ptr<DnsConnection> connection;
    ASSERT_EQ(transport.Connect("127.0.0.1", over_tcp, 5000, &connection), Status::OK());
    ASSERT_EQ(connection->Send(query), Status::OK());
    EXPECT_EQ(Received(*connection), over_tcp ? reply + "tcp" : reply) << "over TCP: " << over_tcp;
  }
}

TEST(SocketTransport, ASilentServerTimesOut) {
  // This server never answers.
  LoopbackServer server(1, [](const Strings&) { return std::vector<LoopbackServer::Datagram>{}; });
  SocketTransport transport(server.port());
  std::unique_ptr<DnsConnection> connection;
  const auto start = std::chrono::steady_clock::now();
  // With a 200 ms timeout the error reads "read udp <local address>-><server>: i/o timeout", and
  // the whole wait must stay under three seconds.
  ASSERT_EQ(transport.Connect("127.0.0.1", false, 200, &connection), Status::OK());
  ASSERT_EQ(connection->Send(EncodeDnsQuery(1, "svc", kDnsTypeA)), Status::OK());
  const std::string words = "->127.0.0.1:" + std::to_string(server.port()) + ": i/o timeout";
  const std::string received = Received(*connection);
  EXPECT_TRUE(received.starts_with("error: read udp 127.0.0.1:") && received.ends_with(words))
      << received;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // Nothing listens for TCP on a port of a closed server.
  uint16_t closed_port = 0;
  {
    // Leaving the block closes the server, so its port has no listener and a TCP connect is
    // refused.
    LoopbackServer closed(1,
                          [](const Strings&) { return std::vector<LoopbackServer::Datagram>{}; });
    closed_port = closed.port();
  }
  SocketTransport refused(closed_port);
  EXPECT_EQ(refused.Connect("127.0.0.1", true, 200, &connection).message(),
            "dial tcp 127.0.0.1:" + std::to_string(closed_port) + ": connect: connection refused");
}

// Every query offers 1232 bytes over UDP, and a reply that size is read
// whole: here 70 addresses in 1149 bytes.
TEST(SocketTransport, RepliesUpToTheOfferedSizeComeOverUdp) {
  std::vector<Rr> records;
  Strings want;
  for (int i = 1; i <= 70; ++i) {
    records.push_back({"", 1, std::string("\xC0\x00\x02", 3) + static_cast<char>(i)});
    want.push_back("192.0.2." + std::to_string(i));
  }
  LoopbackServer server(1, [&](const Strings& queries) {
    // Byte 11 is the low byte of the additional count, and 1 means the query carries its EDNS
    // record. Without it the reply is empty and truncated, and fails the size check.
    const bool offers = queries[0].size() > 11 && queries[0][11] == 1;
    const std::string reply = ReplyTo(queries[0], 0, offers ? records : std::vector<Rr>{}, !offers);
    EXPECT_GT(reply.size(), 1100u);
    return std::vector<LoopbackServer::Datagram>{{reply}};
  });
  SocketTransport transport(server.port());
  // timeout:1 and attempts:1 keep a failing run to a single short exchange.
  EXPECT_EQ(Lookup("svc.kx.test", Files("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"),
                   transport),
            want);
}

// Through real sockets: a server that answers nothing until it holds both
// questions, then answers AAAA first, after a datagram that carries the A
// query's ID but another question, and A with a reply too long for UDP.
TEST(SocketTransport, BothQuestionsAtOnceRepliesInAnyOrderTruncationOverTcp) {
  LoopbackServer server(
      2,
      [](const Strings& queries) {
        std::vector<LoopbackServer::Datagram> datagrams;
        // Queries are answered in reverse order of arrival, so if A arrives first, AAAA's reply
        // leaves first.
        for (auto it = queries.rbegin(); it != queries.rend(); ++it) {
          if (QuestionOf(*it) == "svc.kx.test 28") {
            datagrams.push_back({ReplyTo(*it, 0, {{"", 28, kV6}})});
          } else {
            // For A this sends a reply for evil.example carrying A's ID, which must be read past,
            // then an empty truncated reply that sends A over TCP.
            std::string other_question = EncodeDnsQuery(0, "evil.example", kDnsTypeA);
            other_question.replace(0, 2, it->substr(0, 2));
            datagrams.push_back({ReplyTo(other_question, 0, {{"", 1, "\x01\x01\x01\x01"}})});
            datagrams.push_back({ReplyTo(*it, 0, {}, true)});
          }
        }
        return datagrams;
      },
      [](const std::string& query) {
        // Every TCP query, here only A's retry, gets the address.
        return ReplyTo(query, 0, {{"", 1, kV4}});
      });
  SocketTransport transport(server.port());
  EXPECT_EQ(Lookup("svc.kx.test", Files("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"),
                   transport),
            (Strings{"192.0.2.7", "2001:db8::9"}));
}

}  // namespace
}  // namespace kx
