#include "platform/dns/socket_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/status/errno_text.h"

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxMessageBytes = 65535;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until fd is ready for events or the deadline passes; false on the
// latter, with errno set to ETIMEDOUT.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd waiting{fd, events, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

Status Failure(int code) {
  return Status::SystemError(code == ETIMEDOUT ? "i/o timeout" : ErrnoText(code), code);
}

bool Connect(int fd, const sockaddr_storage& peer, socklen_t size, Clock::time_point deadline) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), size) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!WaitFor(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t error_size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) != 0) return false;
  errno = error;
  return error == 0;
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReceiveExactly(int fd, size_t size, std::string* out, Clock::time_point deadline) {
  out->resize(size);
  size_t have = 0;
  while (have < size) {
    const ssize_t got = recv(fd, out->data() + have, size - have, 0);
    if (got > 0) {
      have += static_cast<size_t>(got);
    } else if (got == 0) {
      errno = ECONNRESET;
      return false;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Datagrams with another ID are late answers to earlier questions, or forged:
// they are read and dropped.
bool ReceiveDatagram(int fd, std::string_view query, std::string* reply, Clock::time_point deadline) {
  std::string buffer(kMaxMessageBytes, '\0');
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got >= 2 && buffer.compare(0, 2, query.substr(0, 2)) == 0) {
      reply->assign(buffer, 0, static_cast<size_t>(got));
      return true;
    }
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (!WaitFor(fd, POLLIN, deadline)) return false;
  }
}

}  // namespace

Status SocketTransport::Exchange(const std::string& server, std::string_view query, bool over_tcp,
                                 int timeout_ms, std::string* reply) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  sockaddr_storage peer{};
  socklen_t size = 0;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&peer);
      inet_pton(AF_INET, server.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port_);
    size = sizeof *v4;
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer);
             inet_pton(AF_INET6, server.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port_);
    size = sizeof *v6;
  } else {
    return Status::Error("invalid address " + server);
  }

  const int type = over_tcp ? SOCK_STREAM : SOCK_DGRAM;
  Socket socket(::socket(peer.ss_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0 || !Connect(socket.fd(), peer, size, deadline)) return Failure(errno);
  if (!over_tcp) {
    if (!SendAll(socket.fd(), query, deadline) ||
        !ReceiveDatagram(socket.fd(), query, reply, deadline)) {
      return Failure(errno);
    }
    return Status::OK();
  }
  std::string framed;
  framed.push_back(static_cast<char>(query.size() >> 8));
  framed.push_back(static_cast<char>(query.size() & 0xFF));
  framed.append(query);
  std::string length;
  if (!SendAll(socket.fd(), framed, deadline) ||
      !ReceiveExactly(socket.fd(), 2, &length, deadline) ||
      !ReceiveExactly(socket.fd(),
                      static_cast<size_t>((static_cast<uint8_t>(length[0]) << 8) |
                                          static_cast<uint8_t>(length[1])),
                      reply, deadline)) {
    return Failure(errno);
  }
  return Status::OK();
}

}  // namespace kx
