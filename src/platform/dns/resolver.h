// Host names to addresses without the C library's name service, so that a
// statically linked kx never loads a name-service module: an address stands
// for itself; otherwise the hosts file (/etc/hosts) is read, and a name it
// does not hold is asked of the DNS servers in /etc/resolv.conf, as Go's own
// resolver does (see resolv_conf.h for the file's reading,
// address_questions.h for the asking of the servers, server_exchange.h for
// the asking of one, dns_message.h for what a reply must be). Each
// name is asked for its IPv4 and IPv6 addresses at once, each question on
// connections of its own and going on through the servers alone, as Go's
// questions do; "options single-request" asks one after the other. Names
// under ".onion" are never asked (RFC 7686).
//
// Not done: other name sources of the C library (mDNS for ".local" names,
// LDAP, NIS, systemd's nss modules), /etc/nsswitch.conf, /etc/host.conf and
// the HOSTALIASES file, DNSSEC, and sorting addresses by RFC 6724: IPv4
// addresses come before IPv6 ones, and the caller tries them in order.
//
//   std::vector<std::string> addresses;
//   Status found = LookupHost(disk, "service.example", &addresses);
//   if (!found.ok()) return Status::Error("dial tcp: " + found.message());
//   for (const std::string& address : addresses) connect(address, port);
#ifndef KX_PLATFORM_DNS_RESOLVER_H_
#define KX_PLATFORM_DNS_RESOLVER_H_

#include <string>
#include <vector>

#include "platform/status/status.h"

namespace kx {

class Disk;

// Sets *addresses (text form, at least one) or fails in Go's words: "lookup
// h on 10.0.0.2:53: no such host", "lookup h on 10.0.0.2:53: read udp
// 10.0.0.5:41234->10.0.0.2:53: i/o timeout", "lookup h: no such host" (no
// server was asked), "address h.onion: no suitable address found".
//
// The real system's lookup, as the HTTPS client's dialer calls it: the files
// read through disk (one that cannot be read counts as empty, as for the C
// library), the machine's name, and SocketTransport. Tests and anything else
// that brings its own pass them to LookupHostWith (lookup_with.h).
Status LookupHost(Disk& disk, const std::string& host, std::vector<std::string>* addresses);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_RESOLVER_H_
