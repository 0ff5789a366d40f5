/*
 * Resolves a name's A and AAAA addresses by asking the configured DNS servers in order, with each
 * question given its own starting server when rotation is on. AskServers walks servers and
 * attempts until a reply settles the question, and ReplyFault decides whether a reply settles it
 * or passes it on. AskAddressQuestions normally asks A on a second thread and holds AAAA back
 * until A's query is on the wire, using a Latch opened by the SentSignal transport wrapper.
 * Results come back in the order the questions finished. With single_request set, or when no
 * thread can be started, both questions run one after the other in A, AAAA order.
 */
#include "platform/dns/address_questions.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/dns/server_exchange.h"
#include "platform/net/host_port.h"

namespace kx {

namespace {

// Why a reply settles the question with no address ("no such host"), sends
// it on to the next server, or "" when it gave addresses.
std::string ReplyFault(const DnsReply& reply, bool* settled) {
  *settled = true;
  // A reply with addresses settles the question with no fault; an empty answer or a missing name
  // settles it as "no such host".
  switch (reply.outcome) {
    case DnsReply::Outcome::kAnswer: return reply.addresses.empty() ? "no such host" : "";
    case DnsReply::Outcome::kNoSuchName: return "no such host";
    default: break;
  }
  *settled = false;
  // Other outcomes leave settled false, so the next server is tried and this text is kept as the
  // fault.
  if (reply.outcome == DnsReply::Outcome::kServerFailure) return "server misbehaving";
  if (reply.outcome == DnsReply::Outcome::kLameReferral) return "lame referral";
  return "cannot unmarshal DNS message";
}

// Asks the servers in turn, from the one at offset, attempts times over,
// until one settles the question.
QuestionResult AskServers(const ResolverConfig& config, DnsTransport& transport,
                          const DnsQuestion& question, size_t offset) {
  // Seconds become milliseconds in 64 bits, clamped to int: 5 becomes 5000, and anything past
  // about 2.1 million seconds becomes INT_MAX.
  const int timeout_ms = static_cast<int>(
      std::min<int64_t>(int64_t{config.timeout_seconds} * 1000, std::numeric_limits<int>::max()));
  QuestionResult result;
  for (int attempt = 0; attempt < config.attempts; ++attempt) {
    for (size_t i = 0; i < config.servers.size(); ++i) {
      // Starts at offset and wraps around: with three servers and offset 4, the order is servers
      // 1, 2, 0.
      const std::string& server = config.servers[(offset + i) % config.servers.size()];
      ServerAnswer answer = AskServer(transport, server, question, timeout_ms, config.use_tcp);
      const std::string on = "on " + JoinHostPort(server, 53) + ": ";
      bool settled = false;
      // A transport fault never settles the question; it is only returned if no later server
      // answers.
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
  // No reply settled it: the fault from the last server asked, or an empty result when attempts or
  // servers are zero.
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
    // The predicate covers an Open that came before Wait, as well as spurious wakeups.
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
    // A failed connect opens the latch too, so the AAAA side does not wait for a query that never
    // goes out.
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
      // Opened after Send returns, whether it succeeded or not; later opens on retries change
      // nothing.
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

}  // namespace

std::vector<QuestionResult> AskAddressQuestions(const ResolverConfig& config,
                                                DnsTransport& transport, const std::string& name,
                                                size_t* rotation) {
  const DnsQuestion a{name, kDnsTypeA};
  const DnsQuestion aaaa{name, kDnsTypeAaaa};
  // Each call takes two rotation steps: from 4, A starts at offset 4 and AAAA at 5, leaving 6.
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
        // A counts as first only if the AAAA search has not finished yet.
        a_first = !aaaa_done;
        // Opening the latch here releases the wait even when A sent no query at all, such as with
        // no servers.
        a_sent.Open();
      });
    } catch (const std::system_error&) {
    }
  }
  // Either single_request is set or the thread could not start, so both questions are asked on
  // this thread.
  if (!a_thread.joinable()) {
    return {AskServers(config, transport, a, a_offset),
            AskServers(config, transport, aaaa, aaaa_offset)};
  }
  // AAAA goes out only after A's query was sent, its connect failed, or A is done.
  a_sent.Wait();
  QuestionResult aaaa_result = AskServers(config, transport, aaaa, aaaa_offset);
  aaaa_done = true;
  a_thread.join();
  // The question that finished first leads the result.
  if (a_first) return {std::move(a_result), std::move(aaaa_result)};
  return {std::move(aaaa_result), std::move(a_result)};
}

}  // namespace kx
