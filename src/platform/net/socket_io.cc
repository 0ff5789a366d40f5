/*
 * Handles the waiting under every socket call. WaitForReady polls one descriptor until an event, a
 * poll failure or the deadline. ConnectSocket and SendAll call it whenever the kernel says a call
 * would block or a signal cut in. Errors keep errno and its wording, with no call name.
 */
#include "platform/net/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/status/errno_text.h"

namespace kx {

namespace {

Status Failure(int errno_value) { return Status::SystemError(ErrnoText(errno_value), errno_value); }

Status TimedOut() { return Status::SystemError("i/o timeout", ETIMEDOUT); }

}  // namespace

Status WaitForReady(int fd, short events, Deadline deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      // duration_cast truncates, so less than one millisecond left counts as passed.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return TimedOut();
      // Rounded up, so that poll never wakes before the deadline.
      timeout_ms = static_cast<int>(left.count()) + 1;
    }
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, timeout_ms);
    // Any event counts, errors and hang-ups included; the next call on fd reports those.
    if (ready > 0) return Status::OK();
    // A poll that timed out returns 0 and loops round, so the deadline check above ends the wait.
    if (ready < 0 && errno != EINTR) return Failure(errno);
  }
}

Status ConnectSocket(int fd, const SocketAddress& peer, Deadline deadline) {
  if (::connect(fd, peer.get(), peer.size) == 0) return Status::OK();
  // Interrupted or not yet done, the connect goes on in the background.
  if (errno != EINPROGRESS && errno != EINTR) return Failure(errno);
  if (Status ready = WaitForReady(fd, POLLOUT, deadline); !ready.ok()) return ready;
  int error = 0;
  socklen_t size = sizeof error;
  // Once fd is writable, SO_ERROR holds how the background connect ended.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Failure(errno);
  return error == 0 ? Status::OK() : Failure(error);
}

Status SendAll(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      // A partial send drops the bytes that went and sends the rest.
      bytes.remove_prefix(static_cast<size_t>(sent));
    } else if (errno == EAGAIN || errno == EINTR) {
      if (Status ready = WaitForReady(fd, POLLOUT, deadline); !ready.ok()) return ready;
    } else {
      return Failure(errno);
    }
  }
  return Status::OK();
}

}  // namespace kx
