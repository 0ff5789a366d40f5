// The hosts file: lines of an address and the names it has ("127.0.0.1
// localhost"), "#" starting a comment. Names match without regard to case
// or to a final dot; a line whose first field is not an IPv4 or IPv6 address
// is skipped, as the C library and Go skip it.
#ifndef KX_PLATFORM_DNS_HOSTS_FILE_H_
#define KX_PLATFORM_DNS_HOSTS_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr char kHostsFilePath[] = "/etc/hosts";

// Every address the file gives name, in the file's order, each once. An IPv6
// address may name its zone ("fe80::1%eth0").
std::vector<std::string> AddressesInHostsFile(std::string_view hosts, std::string_view name);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_HOSTS_FILE_H_
