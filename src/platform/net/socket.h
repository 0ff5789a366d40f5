// The one socket type: owned, so that it is closed with its owner whatever
// path the owner takes. It is opened non-blocking and close-on-exec and
// connected to one peer, so that over UDP the kernel passes on only that
// peer's datagrams. Every wait ends at the deadline given (none: as long as
// it takes) with "i/o timeout" (ETIMEDOUT); any other failure names its
// system call as Go's net package does ("connect: connection refused",
// "read: connection refused"). The caller adds what was being done and
// where, in Go's manner: "read udp 10.0.0.5:41234->10.0.0.2:53: i/o timeout".
//
//   Socket socket;
//   Status status = Socket::Connect(peer, SOCK_DGRAM, deadline, &socket);
//   if (status.ok()) status = socket.Send(query, deadline);
//   if (status.ok()) status = socket.Receive(buffer, sizeof buffer, &got, deadline);
//   if (!status.ok()) return "read udp " + socket.LocalText() + "->" + socket.RemoteText() + ...;
#ifndef KX_PLATFORM_NET_SOCKET_H_
#define KX_PLATFORM_NET_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/ip_address.h"
#include "platform/net/socket_io.h"
#include "platform/status/status.h"

namespace kx {

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A socket of type (SOCK_STREAM or SOCK_DGRAM) in peer's family, connected
  // to peer. Fails with "socket: ...", "connect: ..." or "i/o timeout".
  static Status Connect(const SocketAddress& peer, int type, Deadline deadline, Socket* out);

  // Sends every byte; "write: ...". A peer that went away is an error here,
  // never a SIGPIPE.
  Status Send(std::string_view bytes, Deadline deadline);
  // Waits for data and reads at most size bytes: the next datagram (cut at
  // size), or what a stream holds; *got is 0 once a stream's peer has
  // closed. "read: ...".
  Status Receive(char* buffer, size_t size, size_t* got, Deadline deadline);
  // Sends each write at once rather than waiting to fill a segment (TCP).
  void SetNoDelay();

  // The two ends as Go prints them: "127.0.0.1:41234", "[fe80::1%eth0]:53".
  std::string LocalText() const;
  std::string RemoteText() const;

 private:
  explicit Socket(int fd) : fd_(fd) {}
  void Close();

  int fd_ = -1;
};

// The interface index an IPv6 zone names, as Go's dialer reads it: an
// interface's name, else its number; 0 (none) for anything else.
uint32_t ZoneIndex(std::string_view zone);

}  // namespace kx

#endif  // KX_PLATFORM_NET_SOCKET_H_
