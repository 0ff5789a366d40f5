/*
 * Runs the client side of a SOCKS5 CONNECT over a Stream in a fixed order. Socks5Connect checks
 * the port, then Exchange sends the method greeting and reads the proxy's choice. It runs
 * Authenticate when credentials were given, then sends the CONNECT request built by AddressBytes.
 * Last it reads the reply and the bound address, so the stream is left at the first byte from the
 * target. Any failure from Exchange is wrapped once with the proxy address and TargetText. No
 * state outlives a call.
 */
#include "platform/https/socks5.h"

#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"

namespace kx {

namespace {

constexpr char kVersion = 0x05;
constexpr char kCommandConnect = 0x01;
constexpr unsigned char kMethodNone = 0x00;
constexpr unsigned char kMethodUserPassword = 0x02;
constexpr unsigned char kNoAcceptableMethods = 0xFF;
constexpr char kUserPasswordVersion = 0x01;
constexpr unsigned char kAddressIpv4 = 0x01;
constexpr unsigned char kAddressName = 0x03;
constexpr unsigned char kAddressIpv6 = 0x04;

// Maps a non-zero CONNECT reply code to its RFC 1928 meaning. A code outside 1 to 8 gives its
// decimal value, so 0x2A becomes "unknown code: 42".
std::string ReplyText(unsigned char code) {
  switch (code) {
    case 0x01: return "general SOCKS server failure";
    case 0x02: return "connection not allowed by ruleset";
    case 0x03: return "network unreachable";
    case 0x04: return "host unreachable";
    case 0x05: return "connection refused";
    case 0x06: return "TTL expired";
    case 0x07: return "command not supported";
    case 0x08: return "address type not supported";
  }
  return "unknown code: " + std::to_string(code);
}

std::string UnexpectedVersion(unsigned char version) {
  return "unexpected protocol version " + std::to_string(version);
}

// The target as the request carries it: type, address, port.
Status AddressBytes(const Socks5Target& target, std::string* out) {
  if (std::optional<IpAddress> ip = ParseIpLiteral(target.host)) {
    out->push_back(static_cast<char>(ip->is_v4() ? kAddressIpv4 : kAddressIpv6));
    out->append(ip->bytes());
  } else {
    // The name's length travels in a single byte, so a name longer than 255 bytes cannot be sent.
    if (target.host.size() > 255) return Status::Error("FQDN too long");
    out->push_back(static_cast<char>(kAddressName));
    out->push_back(static_cast<char>(target.host.size()));
    *out += target.host;
  }
  // The port goes in network order, high byte first.
  out->push_back(static_cast<char>(target.port >> 8));
  out->push_back(static_cast<char>(target.port & 0xFF));
  return Status::OK();
}

Status Authenticate(Stream& stream, unsigned char method, const Socks5Credentials& credentials) {
  // method is the proxy's choice. When the proxy picks "none", no sub-negotiation follows, even
  // though credentials were offered.
  if (method == kMethodNone) return Status::OK();
  if (method != kMethodUserPassword) {
    return Status::Error("unsupported authentication method " + std::to_string(method));
  }
  const std::string& user = credentials.user;
  const std::string& password = credentials.password;
  // RFC 1929 gives each field a one-byte length of at least 1, so an empty or over-255 value is
  // refused before anything is written.
  if (user.empty() || user.size() > 255 || password.empty() || password.size() > 255) {
    return Status::Error("invalid username/password");
  }
  std::string message{kUserPasswordVersion, static_cast<char>(user.size())};
  message += user;
  message.push_back(static_cast<char>(password.size()));
  message += password;
  if (Status done = stream.Write(message); !done.ok()) return done;
  unsigned char reply[2];
  if (Status done = ReadFull(stream, reinterpret_cast<char*>(reply), 2); !done.ok()) return done;
  // The reply is a version byte, then a status byte; any non-zero status means the proxy rejected
  // the credentials.
  if (reply[0] != kUserPasswordVersion) return Status::Error("invalid username/password version");
  if (reply[1] != 0) return Status::Error("username/password authentication failed");
  return Status::OK();
}

Status Exchange(Stream& stream, const Socks5Target& target,
                const std::optional<Socks5Credentials>& credentials) {
  // The count byte must match the methods that follow: one ("none") without credentials, two with
  // them.
  std::string greeting{kVersion, 1, static_cast<char>(kMethodNone)};
  if (credentials)
    greeting = {kVersion, 2, static_cast<char>(kMethodNone),
                static_cast<char>(kMethodUserPassword)};
  if (Status done = stream.Write(greeting); !done.ok()) return done;
  unsigned char choice[2];
  if (Status done = ReadFull(stream, reinterpret_cast<char*>(choice), 2); !done.ok()) return done;
  if (choice[0] != kVersion) return Status::Error(UnexpectedVersion(choice[0]));
  if (choice[1] == kNoAcceptableMethods)
    return Status::Error("no acceptable authentication methods");
  // Authenticate runs only when credentials exist, since only then was username/password offered.
  if (credentials) {
    if (Status done = Authenticate(stream, choice[1], *credentials); !done.ok()) return done;
  }

  // The request starts with the version, the CONNECT command and a reserved zero byte, and the
  // address follows.
  std::string request{kVersion, kCommandConnect, 0};
  if (Status done = AddressBytes(target, &request); !done.ok()) return done;
  if (Status done = stream.Write(request); !done.ok()) return done;

  unsigned char reply[4];
  if (Status done = ReadFull(stream, reinterpret_cast<char*>(reply), 4); !done.ok()) return done;
  // The reply holds version, status, reserved byte and address type; a status of 0 means success.
  if (reply[0] != kVersion) return Status::Error(UnexpectedVersion(reply[0]));
  if (reply[1] != 0) return Status::Error("unknown error " + ReplyText(reply[1]));
  if (reply[2] != 0) return Status::Error("non-zero reserved field");
  // The address the proxy bound, then its port; read and dropped.
  size_t length = 2;
  // The bound address length depends on its type: 4 bytes, 16 bytes, or a one-byte length followed
  // by the name, plus 2 for the port. An IPv4 reply therefore needs 6 more bytes.
  if (reply[3] == kAddressIpv4) {
    length += 4;
  } else if (reply[3] == kAddressIpv6) {
    length += 16;
  } else if (reply[3] == kAddressName) {
    char name_length;
    if (Status done = ReadFull(stream, &name_length, 1); !done.ok()) return done;
    length += static_cast<unsigned char>(name_length);
  } else {
    return Status::Error("unknown address type " + std::to_string(reply[3]));
  }
  std::string bound(length, '\0');
  // Consuming the bound address leaves the stream at the target's first byte; this read's status
  // is the exchange's result.
  return ReadFull(stream, bound.data(), bound.size());
}

// Go's text for the target: the host (an IP address in its usual form) and
// port, an IPv6 address in brackets.
std::string TargetText(const Socks5Target& target) {
  // An IPv6 literal is rewritten through ToString into its usual form; an IPv4 literal or a name
  // is kept as written.
  const std::optional<IpAddress> ip = ParseIpLiteral(target.host);
  return JoinHostPort(ip && !ip->is_v4() ? ip->ToString() : target.host, target.port);
}

}  // namespace

Status Socks5Connect(Stream& stream, const std::string& proxy_address, const Socks5Target& target,
                     const std::optional<Socks5Credentials>& credentials) {
  // Port zero is refused before any byte is sent, and its error carries no proxy prefix.
  if (target.port == 0) return Status::Error("socks connect tcp: port number out of range 0");
  Status exchanged = Exchange(stream, target, credentials);
  // Success passes through unchanged; only a failure gets the proxy and target prefix.
  if (exchanged.ok()) return exchanged;
  return Status::Error("socks connect tcp " + proxy_address + "->" + TargetText(target) + ": " +
                       exchanged.message());
}

}  // namespace kx
