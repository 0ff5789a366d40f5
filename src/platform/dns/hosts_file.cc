/*
 * Scans the hosts file line by line and collects the address in the first field of each line that
 * lists name among its other fields.
 */
#include "platform/dns/hosts_file.h"

#include <algorithm>

#include "platform/dns/dns_text.h"
#include "platform/net/ip_address.h"

namespace kx {

std::vector<std::string> AddressesInHostsFile(std::string_view hosts, std::string_view name) {
  std::vector<std::string> addresses;
  for (const std::vector<std::string_view>& fields : FieldsOfLines(hosts, "#")) {
    if (fields.size() < 2 || !IsIpLiteralWithZone(fields[0])) continue;
    const std::string address(fields[0]);
    for (size_t i = 1; i < fields.size(); ++i) {
      // Each line adds at most one address, and an address already collected from an earlier line
      // is not added again.
      if (SameDomainName(fields[i], name) &&
          std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(address);
        break;
      }
    }
  }
  return addresses;
}

}  // namespace kx
