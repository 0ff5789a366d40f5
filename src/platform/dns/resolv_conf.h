// The resolver's configuration file, read as Go's resolver reads it: a line
// whose first character is ";" or "#" is a comment; "nameserver ADDRESS"
// (an IPv4 address, or an IPv6 one with or without a zone naming the
// interface, "fe80::1%eth0"; at most three usable lines count, the others
// are passed over), "search DOMAIN..." or "domain DOMAIN" (the later line
// wins), and "options": ndots:N (at most 15), timeout:N and attempts:N (at
// least 1, no upper bound), rotate, single-request, single-request-reopen,
// and use-vc, usevc or tcp; numbers are read as far as they go
// ("ndots:x" is 0); other lines and options are ignored. Without a usable
// nameserver the local one is asked (127.0.0.1 and ::1); without a search
// line the domain of the machine's own name is searched.
#ifndef KX_PLATFORM_DNS_RESOLV_CONF_H_
#define KX_PLATFORM_DNS_RESOLV_CONF_H_

#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr char kResolvConfPath[] = "/etc/resolv.conf";

struct ResolverConfig {
  std::vector<std::string> servers;  // addresses, with any zone; each is asked on port 53
  std::vector<std::string> search;   // domains, without a final dot
  int ndots = 1;                     // dots that make a name be tried as it is first
  int timeout_seconds = 5;           // for each question to each server
  int attempts = 2;                  // rounds over the servers
  bool rotate = false;               // each question starts at the next server
  bool single_request = false;       // A, then AAAA, rather than both at once
  bool use_tcp = false;              // every question over TCP alone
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
