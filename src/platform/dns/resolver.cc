/*
 * Resolves a host by trying, in order, an address literal, the hosts file and then DNS for each
 * name the search list makes, stopping at the first name that gives any address; LookupHost
 * gathers the real files and sockets and passes them to LookupHostWith.
 */
#include "platform/dns/resolver.h"

#include <unistd.h>

#include "platform/dns/address_questions.h"
#include "platform/dns/dns_message.h"
#include "platform/dns/dns_text.h"
#include "platform/dns/hosts_file.h"
#include "platform/dns/lookup_with.h"
#include "platform/dns/resolv_conf.h"
#include "platform/dns/socket_transport.h"
#include "platform/fs/disk.h"
#include "platform/net/ip_address.h"
#include "platform/text/strings.h"

namespace kx {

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
  // A name that no query could carry fails at once, without asking any server.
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
    for (QuestionResult& result : AskAddressQuestions(config, transport, name, &rotation)) {
      if (!result.fault.empty()) {
        // The kept fault is carried across names: a fault from a search-list name replaces it only
        // when it is empty, while a fault for the name as given always replaces it.
        if (reported_fault.empty() || name == host) reported_fault = std::move(result.fault);
        continue;
      }
      // One question's addresses are all of one family, so the first one tells which: IPv6 text
      // holds ":" and IPv4 text never does.
      const bool is_v6 = result.addresses.front().find(':') != std::string::npos;
      std::vector<std::string>& into = is_v6 ? v6 : *addresses;
      into.insert(into.end(), result.addresses.begin(), result.addresses.end());
    }
    // IPv4 addresses first; Go sorts by RFC 6724 instead.
    addresses->insert(addresses->end(), v6.begin(), v6.end());
    // Names later in the search order are asked only when this one gave nothing.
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
  // Passing one byte less than the buffer leaves its zeroed last byte in place, so the name stays
  // terminated even if it was cut short.
  if (gethostname(hostname, sizeof hostname - 1) == 0) files.hostname = hostname;
  SocketTransport transport;
  return LookupHostWith(host, files, transport, addresses);
}

}  // namespace kx
