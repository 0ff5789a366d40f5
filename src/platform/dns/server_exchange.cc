#include "platform/dns/server_exchange.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <optional>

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

struct Query {
  const DnsQuestion& question;
  uint16_t id;
  std::string bytes;
  std::optional<DnsReply> reply;  // the first that came back over UDP

  DnsReply Read(std::string_view message) const {
    return DecodeDnsReply(message, id, question.name, question.type);
  }
};

ServerAnswer FromReply(DnsReply reply) {
  ServerAnswer answer;
  if (reply.outcome != DnsReply::Outcome::kAnswer &&
      reply.outcome != DnsReply::Outcome::kNoSuchName) {
    answer.fault = "server misbehaving";
  }
  answer.reply = std::move(reply);
  return answer;
}

ServerAnswer FromFailure(const Status& failure) {
  ServerAnswer answer;
  answer.fault = failure.message();
  return answer;
}

// Reads datagrams until every query has its reply, each datagram going to
// the first query it replies to. Fails as the connection fails; the replies
// taken by then stay.
Status ReceiveReplies(DnsConnection& connection, std::vector<Query>* queries) {
  for (size_t waiting = queries->size(); waiting > 0;) {
    std::string message;
    if (Status received = connection.Receive(&message); !received.ok()) return received;
    for (Query& query : *queries) {
      if (query.reply) continue;
      DnsReply reply = query.Read(message);
      if (reply.outcome == DnsReply::Outcome::kOtherQuery) continue;
      query.reply = std::move(reply);
      --waiting;
      break;
    }
  }
  return Status::OK();
}

Status ExchangeOverUdp(DnsTransport& transport, const std::string& server, int timeout_ms,
                       std::vector<Query>* queries) {
  std::unique_ptr<DnsConnection> connection;
  if (Status connected = transport.Connect(server, false, timeout_ms, &connection);
      !connected.ok()) {
    return connected;
  }
  for (const Query& query : *queries) {
    if (Status sent = connection->Send(query.bytes); !sent.ok()) return sent;
  }
  return ReceiveReplies(*connection, queries);
}

// Over TCP the server's one message is the reply: another is a fault.
ServerAnswer AskOverTcp(DnsTransport& transport, const std::string& server, int timeout_ms,
                        const Query& query) {
  std::unique_ptr<DnsConnection> connection;
  std::string message;
  Status status = transport.Connect(server, true, timeout_ms, &connection);
  if (status.ok()) status = connection->Send(query.bytes);
  if (status.ok()) status = connection->Receive(&message);
  if (!status.ok()) return FromFailure(status);
  return FromReply(query.Read(message));
}

}  // namespace

std::vector<ServerAnswer> AskServer(DnsTransport& transport, const std::string& server,
                                    const std::vector<DnsQuestion>& questions, int timeout_ms) {
  std::vector<Query> queries;
  for (const DnsQuestion& question : questions) {
    const uint16_t id = NewQueryId();
    queries.push_back({question, id, EncodeDnsQuery(id, question.name, question.type), {}});
  }
  const Status received = ExchangeOverUdp(transport, server, timeout_ms, &queries);
  std::vector<ServerAnswer> answers;
  for (Query& query : queries) {
    if (!query.reply) {
      answers.push_back(FromFailure(received));
    } else if (query.reply->outcome == DnsReply::Outcome::kTruncated) {
      answers.push_back(AskOverTcp(transport, server, timeout_ms, query));
    } else {
      answers.push_back(FromReply(std::move(*query.reply)));
    }
  }
  return answers;
}

}  // namespace kx
