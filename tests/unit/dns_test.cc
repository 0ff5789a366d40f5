// The resolver that replaces the C library's: DNS messages, the hosts file,
// resolv.conf, the order of sources and servers, and the sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dns/dns_message.h"
#include "platform/dns/hosts_file.h"
#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"
#include "platform/dns/socket_transport.h"

namespace kx {
namespace {

using Strings = std::vector<std::string>;
using Outcome = DnsReply::Outcome;

std::string U16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string EncodedName(const std::string& name) {
  const std::string query = EncodeDnsQuery(0, name, 0);
  return query.substr(12, query.size() - 12 - 4);
}

// An answer record; owner "" points at the question's name.
struct Rr {
  std::string owner;
  uint16_t type;
  std::string data;  // address bytes, or a name for CNAME
};

// A reply to query as a server sends it: ID and question copied, then the
// records.
std::string ReplyTo(std::string_view query, int rcode, const std::vector<Rr>& answers,
                    bool truncated = false) {
  uint16_t flags = static_cast<uint16_t>(0x8180 | rcode | (truncated ? 0x0200 : 0));
  std::string out = std::string(query.substr(0, 2)) + U16(flags) + U16(1) +
                    U16(static_cast<uint16_t>(answers.size())) + U16(0) + U16(0);
  out += query.substr(12);
  for (const Rr& rr : answers) {
    out += rr.owner.empty() ? U16(0xC00C) : EncodedName(rr.owner);
    const std::string data = rr.type == 5 ? EncodedName(rr.data) : rr.data;
    out += U16(rr.type) + U16(1) + std::string(4, '\0') + U16(static_cast<uint16_t>(data.size())) +
           data;
  }
  return out;
}

const std::string kV4 = std::string("\xC0\x00\x02\x07", 4);  // 192.0.2.7
const std::string kV6 = std::string("\x20\x01\x0D\xB8", 4) + std::string(11, '\0') + "\x09";

TEST(DnsMessage, QueryIsAStandardRecursiveQuestion) {
  EXPECT_EQ(EncodeDnsQuery(0xBEEF, "Svc.example.", kDnsTypeAaaa),
            std::string("\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
                        "\x03Svc\x07"
                        "example\x00\x00\x1C\x00\x01",
                        29));
}

TEST(DnsMessage, RepliesAreReadOnlyWhenTheyAnswerTheQuestion) {
  const std::string query = EncodeDnsQuery(7, "www.example", kDnsTypeA);
  std::string other_id = ReplyTo(query, 0, {{"", 1, kV4}});
  other_id[1] = 8;
  std::string not_a_response = ReplyTo(query, 0, {{"", 1, kV4}});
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
  const Case cases[] = {
      {"address", ReplyTo(query, 0, {{"", 1, kV4}}), Outcome::kAnswer, {"192.0.2.7"}},
      {"name in another case", ReplyTo(query, 0, {{"WWW.Example.", 1, kV4}}), Outcome::kAnswer,
       {"192.0.2.7"}},
      {"alias chain",
       ReplyTo(query, 0,
               {{"", 5, "edge.example"}, {"svc.example", 1, kV4}, {"edge.example", 5, "svc.example"}}),
       Outcome::kAnswer, {"192.0.2.7"}},
      {"records of other names are not used",
       ReplyTo(query, 0, {{"evil.example", 1, kV4}, {"", 28, kV6}, {"", 1, "\x01\x02"}}),
       Outcome::kAnswer, {}},
      {"no such name", ReplyTo(query, 3, {}), Outcome::kNoSuchName, {}},
      {"server failure", ReplyTo(query, 2, {}), Outcome::kServerFailure, {}},
      {"refused", ReplyTo(query, 5, {}), Outcome::kServerFailure, {}},
      {"truncated", ReplyTo(query, 0, {}, true), Outcome::kTruncated, {}},
      {"other ID", other_id, Outcome::kMalformed, {}},
      {"a query, not a reply", not_a_response, Outcome::kMalformed, {}},
      {"other question", other_question, Outcome::kMalformed, {}},
      {"cut short", ReplyTo(query, 0, {{"", 1, kV4}}).substr(0, 40), Outcome::kMalformed, {}},
      {"pointer loop", loop, Outcome::kMalformed, {}},
      {"header only", query.substr(0, 11), Outcome::kMalformed, {}},
  };
  for (const Case& c : cases) {
    DnsReply reply = DecodeDnsReply(c.message, 7, "www.example", kDnsTypeA);
    EXPECT_EQ(reply.outcome, c.outcome) << c.name;
    EXPECT_EQ(reply.addresses, c.addresses) << c.name;
  }
  const std::string v6_query = EncodeDnsQuery(9, "www.example", kDnsTypeAaaa);
  EXPECT_EQ(DecodeDnsReply(ReplyTo(v6_query, 0, {{"", 28, kV6}}), 9, "www.example", kDnsTypeAaaa)
                .addresses,
            Strings{"2001:db8::9"});
}

TEST(DnsMessage, DomainNames) {
  const std::string long_label(63, 'a');
  for (const std::string& good : Strings{"a", "svc.example", "svc.example.", "_srv.x-y.example", "1a.example",
                                         long_label + ".x"}) {
    EXPECT_TRUE(IsDomainName(good)) << good;
  }
  for (const std::string& bad : Strings{"", ".", "a..b", "-a.example", "a-.example", "a b", "a/b", "1234",
                                 "10.0.0.1", long_label + "a.x", std::string(254, 'a')}) {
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
      "options ndots:3 timeout:0 attempts:99 rotate\n"
      "nameserver 10.0.0.3\n"
      "nameserver 10.0.0.4\n",
      "box.home.example");
  EXPECT_EQ(config.servers, (Strings{"10.0.0.2", "2001:db8::53", "10.0.0.3"}));
  EXPECT_EQ(config.search, (Strings{"a.example", "b.example"}));
  EXPECT_EQ(config.ndots, 3);
  EXPECT_EQ(config.timeout_seconds, 1);
  EXPECT_EQ(config.attempts, 5);
}

TEST(ResolvConf, WithoutTheFileTheLocalServerAndTheHostsDomain) {
  const ResolverConfig config = ParseResolvConf("", "box.home.example");
  EXPECT_EQ(config.servers, (Strings{"127.0.0.1", "::1"}));
  EXPECT_EQ(config.search, Strings{"home.example"});
  EXPECT_EQ(config.ndots, 1);
  EXPECT_EQ(config.timeout_seconds, 5);
  EXPECT_EQ(config.attempts, 2);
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
  config.search = {std::string(64, 'x') + ".example", five_labels, "c.example"};
  config.ndots = 1;
  EXPECT_EQ(NamesToQuery("svc", config), (Strings{"svc.c.example", "svc"}));
}

// Answers from a table of (server, name, type) to what the server does, and
// keeps the questions in order as "server name type[/tcp]".
class ScriptedServers : public DnsTransport {
 public:
  struct Answer {
    int rcode = 0;
    std::vector<Rr> records;
    bool truncated_over_udp = false;
    std::string fault;  // the transport fails with this instead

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
    static Answer Fault(std::string fault) {
      Answer answer;
      answer.fault = std::move(fault);
      return answer;
    }
  };

  void Set(const std::string& server, const std::string& name, uint16_t type, Answer answer) {
    answers_[server + " " + name + " " + std::to_string(type)] = std::move(answer);
  }

  Status Exchange(const std::string& server, std::string_view query, bool over_tcp, int timeout_ms,
                  std::string* reply) override {
    EXPECT_EQ(timeout_ms, 5000);
    size_t at = 12;
    std::string name;
    while (query[at] != 0) {
      if (!name.empty()) name += ".";
      name += query.substr(at + 1, static_cast<uint8_t>(query[at]));
      at += 1 + static_cast<uint8_t>(query[at]);
    }
    const int type = (static_cast<uint8_t>(query[at + 1]) << 8) | static_cast<uint8_t>(query[at + 2]);
    const std::string key = server + " " + name + " " + std::to_string(type);
    asked.push_back(key + (over_tcp ? "/tcp" : ""));
    auto found = answers_.find(key);
    const Answer answer = found == answers_.end() ? Answer::Code(3) : found->second;
    if (!answer.fault.empty()) return Status::Error(answer.fault);
    *reply = ReplyTo(query, answer.rcode, answer.records, answer.truncated_over_udp && !over_tcp);
    return Status::OK();
  }

  Strings asked;

 private:
  std::map<std::string, Answer> answers_;
};

ResolverFiles Files(const std::string& resolv_conf, const std::string& hosts = "") {
  return {hosts, resolv_conf, "box"};
}

// The addresses found, or "error: " and the failure.
Strings Lookup(const std::string& host, const ResolverFiles& files, DnsTransport& transport) {
  Strings addresses;
  const Status status = LookupHostWith(host, files, transport, &addresses);
  if (!status.ok()) return {"error: " + status.message()};
  return addresses;
}

TEST(Lookup, AddressesAndListedNamesNeedNoServer) {
  ScriptedServers servers;
  const ResolverFiles files = Files("", "10.1.1.1 svc.kx.test\n");
  EXPECT_EQ(Lookup("127.0.0.9", files, servers), Strings{"127.0.0.9"});
  EXPECT_EQ(Lookup("::1", files, servers), Strings{"::1"});
  EXPECT_EQ(Lookup("SVC.kx.test", files, servers), Strings{"10.1.1.1"});
  EXPECT_EQ(servers.asked, Strings{});
}

TEST(Lookup, BothFamiliesFromTheFirstServerThatAnswers) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  servers.Set("10.0.0.1", "svc.kx.test", 1, Answer::Fault("i/o timeout"));
  servers.Set("10.0.0.2", "svc.kx.test", 1, Answer::Code(2));
  servers.Set("10.0.0.3", "svc.kx.test", 1, Answer::Records({{"", 1, kV4}}));
  servers.Set("10.0.0.3", "svc.kx.test", 28, Answer::Records({{"", 28, kV6}}, true));
  EXPECT_EQ(Lookup("svc.kx.test",
                   Files("nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n"), servers),
            (Strings{"192.0.2.7", "2001:db8::9"}));
  EXPECT_EQ(servers.asked, (Strings{"10.0.0.1 svc.kx.test 1", "10.0.0.2 svc.kx.test 1",
                                    "10.0.0.3 svc.kx.test 1", "10.0.0.3 svc.kx.test 28",
                                    "10.0.0.3 svc.kx.test 28/tcp"}));
}

TEST(Lookup, SearchDomainsInOrderUntilANameHasAddresses) {
  using Answer = ScriptedServers::Answer;
  ScriptedServers servers;
  servers.Set("10.0.0.1", "svc.b.example", 1, {});  // the name exists without addresses
  servers.Set("10.0.0.1", "svc.c.example", 28, Answer::Records({{"", 28, kV6}}));
  servers.Set("10.0.0.1", "svc.c.example", 1, {});
  EXPECT_EQ(
      Lookup("svc", Files("nameserver 10.0.0.1\nsearch a.example b.example c.example\n"), servers),
      Strings{"2001:db8::9"});
  EXPECT_EQ(servers.asked,
            (Strings{"10.0.0.1 svc.a.example 1", "10.0.0.1 svc.b.example 1",
                     "10.0.0.1 svc.b.example 28", "10.0.0.1 svc.c.example 1",
                     "10.0.0.1 svc.c.example 28"}));
}

TEST(Lookup, FailuresInGosWords) {
  using Answer = ScriptedServers::Answer;
  struct Case {
    const char* name;
    const char* host;
    ScriptedServers::Answer answer;
    const char* error;
    size_t questions;
  };
  const Case cases[] = {
      {"no such name", "gone.kx.test", Answer::Code(3), "lookup gone.kx.test: no such host", 1},
      {"no address", "gone.kx.test", Answer(), "lookup gone.kx.test: no such host", 2},
      {"not a name", "bad name", Answer(), "lookup bad name: no such host", 0},
      {"silent servers", "svc.kx.test", Answer::Fault("i/o timeout"),
       "lookup svc.kx.test on [2001:db8::53]:53: i/o timeout", 4},
      {"failing servers", "svc.kx.test", Answer::Code(2),
       "lookup svc.kx.test on [2001:db8::53]:53: server misbehaving", 4},
  };
  for (const Case& c : cases) {
    ScriptedServers servers;
    for (const char* server : {"10.0.0.1", "2001:db8::53"}) {
      for (uint16_t type : {kDnsTypeA, kDnsTypeAaaa}) servers.Set(server, c.host, type, c.answer);
    }
    EXPECT_EQ(Lookup(c.host, Files("nameserver 10.0.0.1\nnameserver 2001:db8::53\n"), servers),
              Strings{std::string("error: ") + c.error})
        << c.name;
    EXPECT_EQ(servers.asked.size(), c.questions) << c.name;
  }
}

// A DNS server on an ephemeral loopback port, UDP and TCP, answering each
// question with reply(query, over_tcp) ("" for no answer at all).
class LoopbackServer {
 public:
  using Reply = std::function<std::string(const std::string& query, bool over_tcp)>;

  explicit LoopbackServer(Reply reply) : reply_(std::move(reply)) {
    // The UDP port the kernel picks may be taken for TCP (a connection in
    // TIME_WAIT, another test): then pick again.
    for (int attempt = 0; attempt < 100; ++attempt) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      udp_ = socket(AF_INET, SOCK_DGRAM, 0);
      bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t size = sizeof address;
      getsockname(udp_, reinterpret_cast<sockaddr*>(&address), &size);
      port_ = ntohs(address.sin_port);
      tcp_ = socket(AF_INET, SOCK_STREAM, 0);
      const int on = 1;
      setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (bind(tcp_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
      close(udp_);
      close(tcp_);
    }
    listen(tcp_, 4);
    udp_thread_ = std::thread([this] { ServeUdp(); });
    tcp_thread_ = std::thread([this] { ServeTcp(); });
  }
  ~LoopbackServer() {
    shutdown(udp_, SHUT_RDWR);
    shutdown(tcp_, SHUT_RDWR);
    udp_thread_.join();
    tcp_thread_.join();
    close(udp_);
    close(tcp_);
  }

  uint16_t port() const { return port_; }

 private:
  void ServeUdp() {
    char buffer[512];
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    ssize_t got;
    while ((got = recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer),
                           &size)) > 0) {
      const std::string query(buffer, static_cast<size_t>(got));
      std::string stray = ReplyTo(query, 0, {{"", 1, "\x01\x01\x01\x01"}});
      stray[0] = static_cast<char>(~stray[0]);  // a reply to another question comes first
      sendto(udp_, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&peer), size);
      const std::string reply = reply_(query, false);
      if (reply.empty()) continue;
      sendto(udp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), size);
    }
  }

  void ServeTcp() {
    int connection;
    while ((connection = accept(tcp_, nullptr, nullptr)) >= 0) {
      unsigned char length[2];
      std::string query(512, '\0');
      if (recv(connection, length, 2, MSG_WAITALL) == 2) {
        query.resize((length[0] << 8) | length[1]);
        if (recv(connection, query.data(), query.size(), MSG_WAITALL) ==
            static_cast<ssize_t>(query.size())) {
          const std::string reply = reply_(query, true);
          const std::string framed = U16(static_cast<uint16_t>(reply.size())) + reply;
          send(connection, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
      }
      close(connection);
    }
  }

  Reply reply_;
  int udp_ = -1;
  int tcp_ = -1;
  uint16_t port_ = 0;
  std::thread udp_thread_;
  std::thread tcp_thread_;
};

TEST(SocketTransport, TakesTheReplyWithTheQuerysIdOverUdpAndTcp) {
  const std::string query = EncodeDnsQuery(0x1234, "svc.kx.test", kDnsTypeA);
  LoopbackServer server([](const std::string& asked, bool over_tcp) {
    return ReplyTo(asked, 0, {{"", 1, over_tcp ? kV4 : std::string("\x0A\x00\x00\x01", 4)}});
  });
  SocketTransport transport(server.port());
  for (bool over_tcp : {false, true}) {
    std::string reply;
    EXPECT_EQ(transport.Exchange("127.0.0.1", query, over_tcp, 5000, &reply), Status::OK());
    EXPECT_EQ(DecodeDnsReply(reply, 0x1234, "svc.kx.test", kDnsTypeA).addresses,
              Strings{over_tcp ? "192.0.2.7" : "10.0.0.1"})
        << "over TCP: " << over_tcp;
  }
}

TEST(SocketTransport, ASilentServerTimesOut) {
  LoopbackServer server([](const std::string&, bool) { return std::string(); });
  SocketTransport transport(server.port());
  std::string reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(
      transport.Exchange("127.0.0.1", EncodeDnsQuery(1, "svc", kDnsTypeA), false, 200, &reply)
          .message(),
      "i/o timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace kx
