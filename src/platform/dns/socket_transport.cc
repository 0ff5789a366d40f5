#include "platform/dns/socket_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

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

bool ConnectSocket(int fd, const sockaddr_storage& peer, socklen_t size,
                   Clock::time_point deadline) {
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

// The next datagram.
bool ReceiveDatagram(int fd, std::string* message, Clock::time_point deadline) {
  std::string buffer(kMaxMessageBytes, '\0');
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got >= 0) {
      message->assign(buffer, 0, static_cast<size_t>(got));
      return true;
    }
    if (errno != EAGAIN && errno != EINTR) return false;
    if (!WaitFor(fd, POLLIN, deadline)) return false;
  }
}

// A connected socket: the kernel drops datagrams from any other source.
class SocketConnection final : public DnsConnection {
 public:
  SocketConnection(int fd, bool over_tcp, Clock::time_point deadline)
      : socket_(fd), over_tcp_(over_tcp), deadline_(deadline) {}

  Status Send(std::string_view message) override {
    std::string framed;
    if (over_tcp_) {
      framed.push_back(static_cast<char>(message.size() >> 8));
      framed.push_back(static_cast<char>(message.size() & 0xFF));
    }
    framed.append(message);
    if (!SendAll(socket_.fd(), framed, deadline_)) return Failure(errno);
    return Status::OK();
  }

  Status Receive(std::string* message) override {
    if (over_tcp_) {
      std::string length;
      if (!ReceiveExactly(socket_.fd(), 2, &length, deadline_) ||
          !ReceiveExactly(socket_.fd(),
                          static_cast<size_t>((static_cast<uint8_t>(length[0]) << 8) |
                                              static_cast<uint8_t>(length[1])),
                          message, deadline_)) {
        return Failure(errno);
      }
    } else if (!ReceiveDatagram(socket_.fd(), message, deadline_)) {
      return Failure(errno);
    }
    return Status::OK();
  }

 private:
  Socket socket_;
  bool over_tcp_;
  Clock::time_point deadline_;
};

// The server's address with the port, or false when server is no address.
bool PeerAddress(const std::string& server, uint16_t port, sockaddr_storage* peer,
                 socklen_t* size) {
  *peer = {};
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(peer);
      inet_pton(AF_INET, server.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *size = sizeof *v4;
    return true;
  }
  if (auto* v6 = reinterpret_cast<sockaddr_in6*>(peer);
      inet_pton(AF_INET6, server.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *size = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

Status SocketTransport::Connect(const std::string& server, bool over_tcp, int timeout_ms,
                                std::unique_ptr<DnsConnection>* connection) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  sockaddr_storage peer;
  socklen_t size = 0;
  if (!PeerAddress(server, port_, &peer, &size)) return Status::Error("invalid address " + server);
  const int type = over_tcp ? SOCK_STREAM : SOCK_DGRAM;
  const int fd = ::socket(peer.ss_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Failure(errno);
  auto made = std::make_unique<SocketConnection>(fd, over_tcp, deadline);
  if (!ConnectSocket(fd, peer, size, deadline)) return Failure(errno);
  *connection = std::move(made);
  return Status::OK();
}

}  // namespace kx
