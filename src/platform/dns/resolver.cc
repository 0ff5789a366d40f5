#include "platform/dns/resolver.h"

#include <unistd.h>

#include <optional>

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

namespace kx {

namespace {

// One question about the name, settled once a server answers it: servers
// that fail it are passed over for it alone, as Go asks each question of the
// servers in turn on its own.
struct OpenQuestion {
  DnsQuestion question;
  std::optional<DnsReply> reply;
  std::string fault;  // the last server's failure: "on 10.0.0.2:53: i/o timeout"
};

// The addresses of a name, IPv4 ones first, or the name's absence (no such
// name, or no address of either type), or a fault of the servers.
struct NameResult {
  std::vector<std::string> addresses;
  std::string fault;  // the first question's fault, or empty
};

// Asks server the questions still open: those it answers are settled, the
// others keep its failure.
void AskOpenQuestions(DnsTransport& transport, const std::string& server, int timeout_ms,
                      std::vector<OpenQuestion>* open) {
  std::vector<OpenQuestion*> asked;
  std::vector<DnsQuestion> questions;
  for (OpenQuestion& question : *open) {
    if (question.reply) continue;
    asked.push_back(&question);
    questions.push_back(question.question);
  }
  if (asked.empty()) return;
  std::vector<ServerAnswer> answers = AskServer(transport, server, questions, timeout_ms);
  for (size_t i = 0; i < asked.size(); ++i) {
    if (answers[i].fault.empty()) {
      asked[i]->reply = std::move(answers[i].reply);
    } else {
      asked[i]->fault = "on " + JoinHostPort(server, 53) + ": " + answers[i].fault;
    }
  }
}

NameResult AskServers(const ResolverConfig& config, DnsTransport& transport,
                      const std::string& name) {
  std::vector<OpenQuestion> open = {{{name, kDnsTypeA}, {}, {}}, {{name, kDnsTypeAaaa}, {}, {}}};
  for (int attempt = 0; attempt < config.attempts; ++attempt) {
    for (const std::string& server : config.servers) {
      AskOpenQuestions(transport, server, config.timeout_seconds * 1000, &open);
    }
  }
  NameResult result;
  for (const OpenQuestion& question : open) {
    if (question.reply) {
      result.addresses.insert(result.addresses.end(), question.reply->addresses.begin(),
                              question.reply->addresses.end());
    } else if (result.fault.empty()) {
      result.fault = question.fault;
    }
  }
  if (!result.addresses.empty()) result.fault.clear();
  return result;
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

  const ResolverConfig config = ParseResolvConf(files.resolv_conf, files.hostname);
  // As in Go: the first name's failure is reported, unless the name as it
  // was given failed too.
  std::string reported_fault;
  bool reported = false;
  for (const std::string& name : NamesToQuery(host, config)) {
    NameResult result = AskServers(config, transport, name);
    if (!result.addresses.empty()) {
      *addresses = std::move(result.addresses);
      return Status::OK();
    }
    if (!reported || SameDomainName(name, host)) reported_fault = std::move(result.fault);
    reported = true;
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
