#include "platform/dns/hosts_file.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/dns/dns_text.h"

namespace kx {

bool IsIpAddress(std::string_view text) {
  unsigned char bytes[16];
  const std::string v4(text);
  if (inet_pton(AF_INET, v4.c_str(), bytes) == 1) return true;
  const size_t zone = text.find('%');
  if (zone != std::string_view::npos && zone + 1 == text.size()) return false;
  const std::string v6(text.substr(0, zone));
  return inet_pton(AF_INET6, v6.c_str(), bytes) == 1;
}

std::vector<std::string> AddressesInHostsFile(std::string_view hosts, std::string_view name) {
  std::vector<std::string> addresses;
  for (const std::vector<std::string_view>& fields : FieldsOfLines(hosts, "#")) {
    if (fields.size() < 2 || !IsIpAddress(fields[0])) continue;
    const std::string address(fields[0]);
    for (size_t i = 1; i < fields.size(); ++i) {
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
