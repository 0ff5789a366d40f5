// Client certificate enrolment, the pieces of init/login before Docker set-up:
// reading the service URL, the provisional registry host, the bundle the
// service sends back, and storing its four PEM files.
//
// getCerts checks the whole bundle before it touches the disk, and replaces
// the four files of a host together: a failure leaves the old set whole.
// key.pem is readable by its owner alone.
#ifndef KX_PLUGIN_CLIENT_CERTS_H_
#define KX_PLUGIN_CLIENT_CERTS_H_

#include <string>
#include <string_view>

#include "platform/fs/disk.h"

namespace kx {

struct ParsedUrl {
  std::string url;   // the input with a scheme
  std::string api;   // the host name, without scheme and port
  std::string port;  // what follows the last colon; empty without one
};

// "h", "https://h", "http://h:9", "[::1]:9" and the like. The colons inside
// the brackets of an IPv6 literal are the host's. The port is not validated.
ParsedUrl urlParsing(std::string str);

// "registry" + the service URL less a leading "https://api".
std::string defRegistry(const std::string& service_url);

// What getCerts stored and what the caller needs next.
struct StoredCerts {
  std::string ca_path;
  std::string cert_path;
  std::string key_path;
  std::string reg_host;
};

// Reads the certificate reply and stores ca.pem, server.pem, cert.pem and
// key.pem in getCertHome(service_url). Every failure ends the command.
StoredCerts getCerts(Disk& disk, std::string_view jsonStr, const std::string& service_url);

// The reply body as the "Response Body" trace shows it: the value of every
// top-level "user_key" (any letter case) replaced by "[PRIVATE DATA HIDDEN]".
// A body whose structure cannot be followed is hidden whole.
std::string HidePrivateKey(std::string_view body);

}  // namespace kx

#endif  // KX_PLUGIN_CLIENT_CERTS_H_
