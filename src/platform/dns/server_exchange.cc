#include "platform/dns/server_exchange.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace kx {

namespace {

// Query IDs are unpredictable, so that an off-path forger must guess them.
// Kernels before 3.17 have no getrandom; the clock then stands in.
uint16_t NewQueryId() {
  uint16_t id = 0;
  if (getrandom(&id, sizeof id, GRND_NONBLOCK) != sizeof id) {
    id = static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                               getpid());
  }
  return id;
}

ServerAnswer Fault(std::string fault) {
  ServerAnswer answer;
  answer.fault = std::move(fault);
  return answer;
}

// One round trip on a new connection: over UDP the first datagram that
// replies to the query, over TCP the one message.
ServerAnswer RoundTrip(DnsTransport& transport, const std::string& server,
                       const DnsQuestion& question, int timeout_ms, bool over_tcp) {
  const uint16_t id = NewQueryId();
  std::unique_ptr<DnsConnection> connection;
  Status status = transport.Connect(server, over_tcp, timeout_ms, &connection);
  if (status.ok()) status = connection->Send(EncodeDnsQuery(id, question.name, question.type));
  while (status.ok()) {
    std::string message;
    status = connection->Receive(&message);
    if (!status.ok()) break;
    ServerAnswer answer;
    answer.reply = DecodeDnsReply(message, id, question.name, question.type);
    if (answer.reply.outcome != DnsReply::Outcome::kOtherQuery) return answer;
    if (over_tcp) return Fault("invalid DNS response");
  }
  return Fault(status.message());
}

}  // namespace

ServerAnswer AskServer(DnsTransport& transport, const std::string& server,
                       const DnsQuestion& question, int timeout_ms, bool over_tcp_only) {
  for (bool over_tcp : {over_tcp_only, true}) {
    ServerAnswer answer = RoundTrip(transport, server, question, timeout_ms, over_tcp);
    if (!answer.fault.empty() || answer.reply.outcome != DnsReply::Outcome::kTruncated) {
      return answer;
    }
    if (over_tcp) break;
  }
  return Fault("no answer from DNS server");
}

}  // namespace kx
