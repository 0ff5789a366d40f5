#include "platform/dns/resolver.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/dns/dns_message.h"
#include "platform/dns/dns_text.h"
#include "platform/dns/hosts_file.h"
#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"
#include "platform/dns/server_exchange.h"
#include "platform/dns/socket_transport.h"
#include "platform/fs/disk.h"
#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

// What asking the servers one question gave, as Go's tryOneName gives it.
struct QuestionResult {
  std::vector<std::string> addresses;  // when fault is empty
  std::string fault;                   // "on 10.0.0.2:53: no such host"
};

// Why a reply settles the question with no address ("no such host"), sends
// it on to the next server, or "" when it gave addresses.
std::string ReplyFault(const DnsReply& reply, bool* settled) {
  *settled = true;
  switch (reply.outcome) {
    case DnsReply::Outcome::kAnswer: return reply.addresses.empty() ? "no such host" : "";
    case DnsReply::Outcome::kNoSuchName: return "no such host";
    default: break;
  }
  *settled = false;
  if (reply.outcome == DnsReply::Outcome::kServerFailure) return "server misbehaving";
  if (reply.outcome == DnsReply::Outcome::kLameReferral) return "lame referral";
  return "cannot unmarshal DNS message";
}

// Asks the servers in turn, from the one at offset, attempts times over,
// until one settles the question.
QuestionResult AskServers(const ResolverConfig& config, DnsTransport& transport,
                          const DnsQuestion& question, size_t offset) {
  const int timeout_ms = static_cast<int>(
      std::min<int64_t>(int64_t{config.timeout_seconds} * 1000, std::numeric_limits<int>::max()));
  QuestionResult result;
  for (int attempt = 0; attempt < config.attempts; ++attempt) {
    for (size_t i = 0; i < config.servers.size(); ++i) {
      const std::string& server = config.servers[(offset + i) % config.servers.size()];
      ServerAnswer answer = AskServer(transport, server, question, timeout_ms, config.use_tcp);
      const std::string on = "on " + JoinHostPort(server, 53) + ": ";
      bool settled = false;
      if (!answer.fault.empty()) {
        result.fault = on + answer.fault;
      } else if (std::string fault = ReplyFault(answer.reply, &settled); fault.empty()) {
        return {std::move(answer.reply.addresses), ""};
      } else {
        result.fault = on + fault;
      }
      if (settled) return result;
    }
  }
  return result;
}

// Opens once: what waits on it goes on from then on.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A transport that opens a latch once a query has gone out, or could not.
class SentSignal final : public DnsTransport {
 public:
  SentSignal(DnsTransport& transport, Latch& sent) : transport_(transport), sent_(sent) {}

  Status Connect(const std::string& server, bool over_tcp, int timeout_ms,
                 std::unique_ptr<DnsConnection>* connection) override {
    Status connected = transport_.Connect(server, over_tcp, timeout_ms, connection);
    if (!connected.ok()) {
      sent_.Open();
      return connected;
    }
    *connection = std::make_unique<Connection>(std::move(*connection), sent_);
    return connected;
  }

 private:
  class Connection final : public DnsConnection {
   public:
    Connection(std::unique_ptr<DnsConnection> connection, Latch& sent)
        : connection_(std::move(connection)), sent_(sent) {}
    Status Send(std::string_view message) override {
      Status sent = connection_->Send(message);
      sent_.Open();
      return sent;
    }
    Status Receive(std::string* message) override { return connection_->Receive(message); }

   private:
    std::unique_ptr<DnsConnection> connection_;
    Latch& sent_;
  };

  DnsTransport& transport_;
  Latch& sent_;
};

// The A and AAAA results of a name, in the order they came back: asked at
// once, each on its own connections, the A query leaving first as the C
// library's does; or one after the other when the configuration asks for
// single requests, or no thread can be had. With rotate, each question
// starts one server further on, as Go's do.
std::vector<QuestionResult> AskBoth(const ResolverConfig& config, DnsTransport& transport,
                                    const std::string& name, size_t* rotation) {
  const DnsQuestion a{name, kDnsTypeA};
  const DnsQuestion aaaa{name, kDnsTypeAaaa};
  const size_t a_offset = config.rotate ? (*rotation)++ : 0;
  const size_t aaaa_offset = config.rotate ? (*rotation)++ : 0;
  QuestionResult a_result;
  std::atomic<bool> a_first{false};
  std::atomic<bool> aaaa_done{false};
  Latch a_sent;
  SentSignal a_transport(transport, a_sent);
  std::thread a_thread;
  if (!config.single_request) {
    try {
      a_thread = std::thread([&] {
        a_result = AskServers(config, a_transport, a, a_offset);
        a_first = !aaaa_done;
        a_sent.Open();
      });
    } catch (const std::system_error&) {
    }
  }
  if (!a_thread.joinable()) {
    return {AskServers(config, transport, a, a_offset),
            AskServers(config, transport, aaaa, aaaa_offset)};
  }
  a_sent.Wait();
  QuestionResult aaaa_result = AskServers(config, transport, aaaa, aaaa_offset);
  aaaa_done = true;
  a_thread.join();
  if (a_first) return {std::move(a_result), std::move(aaaa_result)};
  return {std::move(aaaa_result), std::move(a_result)};
}

}  // namespace

Status LookupHostWith(const std::string& host, const ResolverFiles& files, DnsTransport& transport,
                      std::vector<std::string>* addresses) {
  addresses->clear();
  if (IsIpLiteralWithZone(host)) {
    addresses->push_back(host);
    return Status::OK();
  }
  *addresses = AddressesInHostsFile(files.hosts, host);
  if (!addresses->empty()) return Status::OK();
  const Status not_found = Status::Error("lookup " + host + ": no such host");
  if (!IsDomainName(host)) return not_found;
  // RFC 7686: names under .onion are Tor's, never asked of DNS. Go's dialer
  // then finds no address to dial.
  if (const std::string_view name = WithoutFinalDot(host);
      name.size() >= 6 && EqualFold(name.substr(name.size() - 6), ".onion")) {
    return Status::Error("address " + host + ": no suitable address found");
  }

  const ResolverConfig config = ParseResolvConf(files.resolv_conf, files.hostname);
  // As in Go: the first failure is reported, unless the name as it was
  // given failed too; then its last.
  std::string reported_fault;
  size_t rotation = 0;
  for (const std::string& name : NamesToQuery(host, config)) {
    std::vector<std::string> v6;
    for (QuestionResult& result : AskBoth(config, transport, name, &rotation)) {
      if (!result.fault.empty()) {
        if (reported_fault.empty() || name == host) reported_fault = std::move(result.fault);
        continue;
      }
      const bool is_v6 = result.addresses.front().find(':') != std::string::npos;
      std::vector<std::string>& into = is_v6 ? v6 : *addresses;
      into.insert(into.end(), result.addresses.begin(), result.addresses.end());
    }
    // IPv4 addresses first; Go sorts by RFC 6724 instead.
    addresses->insert(addresses->end(), v6.begin(), v6.end());
    if (!addresses->empty()) return Status::OK();
  }
  if (!reported_fault.empty()) return Status::Error("lookup " + host + " " + reported_fault);
  return not_found;
}

Status LookupHost(Disk& disk, const std::string& host, std::vector<std::string>* addresses) {
  ResolverFiles files;
  if (!disk.ReadFile(kHostsFilePath, &files.hosts).ok()) files.hosts.clear();
  if (!disk.ReadFile(kResolvConfPath, &files.resolv_conf).ok()) files.resolv_conf.clear();
  char hostname[256] = {};
  if (gethostname(hostname, sizeof hostname - 1) == 0) files.hostname = hostname;
  SocketTransport transport;
  return LookupHostWith(host, files, transport, addresses);
}

}  // namespace kx
