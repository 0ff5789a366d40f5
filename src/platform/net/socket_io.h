// Connecting a socket and sending on it, with or without a deadline. The
// socket may be blocking or not: a call that would block, or that a signal
// interrupted, waits for the socket and goes on, so the outcome is the
// same either way. A failure carries the errno and its wording alone
// ("connection refused"), or "i/o timeout" (with ETIMEDOUT) when the
// deadline passed, as Go words it; the caller says what was being done.
//
//   const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
//   Status connected = ConnectSocket(fd, ToSocketAddress(ip, 53), deadline);
//   if (connected.ok()) sent = SendAll(fd, query, deadline);
#ifndef KX_PLATFORM_NET_SOCKET_IO_H_
#define KX_PLATFORM_NET_SOCKET_IO_H_

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/net/ip_address.h"
#include "platform/status/status.h"

namespace kx {

// When to stop waiting; none waits for as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Waits until fd is ready for events (poll's POLLIN, POLLOUT).
Status WaitForReady(int fd, short events, Deadline deadline);

// Connects fd to peer.
Status ConnectSocket(int fd, const SocketAddress& peer, Deadline deadline);

// Sends every byte of bytes. A peer that went away is an error here, never
// a SIGPIPE.
Status SendAll(int fd, std::string_view bytes, Deadline deadline);

}  // namespace kx

#endif  // KX_PLATFORM_NET_SOCKET_IO_H_
