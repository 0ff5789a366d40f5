// The resolver's configuration file, read as the C library and Go read it:
// "nameserver ADDRESS" (at most three are used), "search DOMAIN..." or
// "domain DOMAIN" (the later line wins), and "options" ndots:N, timeout:N
// and attempts:N; other lines and options are ignored, ";" and "#" start a
// comment line. Without a nameserver the local one is asked (127.0.0.1 and
// ::1); without a search line the domain of the machine's own name is
// searched.
#ifndef KX_PLATFORM_DNS_RESOLV_CONF_H_
#define KX_PLATFORM_DNS_RESOLV_CONF_H_

#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr char kResolvConfPath[] = "/etc/resolv.conf";

struct ResolverConfig {
  std::vector<std::string> servers;  // addresses; each is asked on port 53
  std::vector<std::string> search;   // domains, without a final dot
  int ndots = 1;                     // dots that make a name be tried as it is first
  int timeout_seconds = 5;           // for each question to each server
  int attempts = 2;                  // rounds over the servers
};

// text: the file's contents ("" when there is none). hostname: the machine's
// own name, for the default search domain.
ResolverConfig ParseResolvConf(std::string_view text, std::string_view hostname);

// The names to ask the servers for, in order, without final dots: a name with
// a final dot as it is; one with at least ndots dots as it is and then under
// each search domain; any other under each search domain and then as it is.
// A search domain that would make a name no query can carry is left out.
std::vector<std::string> NamesToQuery(std::string_view name, const ResolverConfig& config);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_RESOLV_CONF_H_
