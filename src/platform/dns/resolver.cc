#include "platform/dns/resolver.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

#include "platform/dns/dns_message.h"
#include "platform/dns/dns_text.h"
#include "platform/dns/hosts_file.h"
#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"
#include "platform/dns/socket_transport.h"
#include "platform/fs/disk.h"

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

std::string ServerText(const std::string& server) {
  return server.find(':') == std::string::npos ? server + ":53" : "[" + server + "]:53";
}

// What asking for one name came to: addresses, the name's absence (no such
// name, or no address of either type), or a fault of the servers.
struct NameResult {
  std::vector<std::string> addresses;
  std::string fault;  // "on 10.0.0.2:53: i/o timeout", or empty
};

class Lookup {
 public:
  Lookup(const ResolverConfig& config, DnsTransport& transport)
      : config_(config), transport_(transport) {}

  NameResult AskServers(const std::string& name) {
    NameResult result;
    for (int attempt = 0; attempt < config_.attempts; ++attempt) {
      for (const std::string& server : config_.servers) {
        DnsReply v4 = Ask(server, name, kDnsTypeA, &result.fault);
        if (v4.outcome == DnsReply::Outcome::kNoSuchName) return {};
        if (v4.outcome != DnsReply::Outcome::kAnswer) continue;
        result.addresses = std::move(v4.addresses);
        DnsReply v6 = Ask(server, name, kDnsTypeAaaa, &result.fault);
        if (v6.outcome == DnsReply::Outcome::kAnswer) {
          result.addresses.insert(result.addresses.end(), v6.addresses.begin(),
                                  v6.addresses.end());
        } else if (result.addresses.empty() && v6.outcome != DnsReply::Outcome::kNoSuchName) {
          continue;  // this server could not say whether the name has IPv6 addresses
        }
        result.fault.clear();
        return result;
      }
    }
    return result;
  }

 private:
  // One question to one server, again over TCP when the answer did not fit a
  // datagram. A failure is described in *fault.
  DnsReply Ask(const std::string& server, const std::string& name, uint16_t type,
               std::string* fault) {
    const uint16_t id = NewQueryId();
    const std::string query = EncodeDnsQuery(id, name, type);
    DnsReply reply;
    for (bool over_tcp : {false, true}) {
      std::string message;
      const Status sent =
          transport_.Exchange(server, query, over_tcp, config_.timeout_seconds * 1000, &message);
      if (!sent.ok()) {
        *fault = "on " + ServerText(server) + ": " + sent.message();
        return {};
      }
      reply = DecodeDnsReply(message, id, name, type);
      if (reply.outcome != DnsReply::Outcome::kTruncated) break;
    }
    if (reply.outcome != DnsReply::Outcome::kAnswer &&
        reply.outcome != DnsReply::Outcome::kNoSuchName) {
      *fault = "on " + ServerText(server) + ": server misbehaving";
    }
    return reply;
  }

  const ResolverConfig& config_;
  DnsTransport& transport_;
};

}  // namespace

Status LookupHostWith(const std::string& host, const ResolverFiles& files,
                      DnsTransport& transport, std::vector<std::string>* addresses) {
  addresses->clear();
  if (IsIpAddress(host)) {
    addresses->push_back(host);
    return Status::OK();
  }
  *addresses = AddressesInHostsFile(files.hosts, host);
  if (!addresses->empty()) return Status::OK();
  const Status not_found = Status::Error("lookup " + host + ": no such host");
  if (!IsDomainName(host)) return not_found;

  const ResolverConfig config = ParseResolvConf(files.resolv_conf, files.hostname);
  Lookup lookup(config, transport);
  // As in Go: the first name's failure is reported, unless the name as it
  // was given failed too.
  std::string reported_fault;
  bool reported = false;
  for (const std::string& name : NamesToQuery(host, config)) {
    NameResult result = lookup.AskServers(name);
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

Status LookupHost(const std::string& host, std::vector<std::string>* addresses) {
  // A file that cannot be read counts as empty, as for the C library.
  ResolverFiles files;
  if (!SystemDisk().ReadFile(kHostsFilePath, &files.hosts).ok()) files.hosts.clear();
  if (!SystemDisk().ReadFile(kResolvConfPath, &files.resolv_conf).ok()) files.resolv_conf.clear();
  char hostname[256] = {};
  if (gethostname(hostname, sizeof hostname - 1) == 0) files.hostname = hostname;
  SocketTransport transport;
  return LookupHostWith(host, files, transport, addresses);
}

}  // namespace kx
