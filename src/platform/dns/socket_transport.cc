#include "platform/dns/socket_transport.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/net/ip_address.h"
#include "platform/net/socket_io.h"
#include "platform/status/errno_text.h"

namespace kx {

namespace {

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

Status Failure(int code) { return Status::SystemError(ErrnoText(code), code); }

Status ReceiveExactly(int fd, size_t size, std::string* out, Deadline deadline) {
  out->resize(size);
  size_t have = 0;
  while (have < size) {
    const ssize_t got = recv(fd, out->data() + have, size - have, 0);
    if (got > 0) {
      have += static_cast<size_t>(got);
    } else if (got == 0) {
      return Failure(ECONNRESET);
    } else if (errno == EAGAIN || errno == EINTR) {
      if (Status ready = WaitForReady(fd, POLLIN, deadline); !ready.ok()) return ready;
    } else {
      return Failure(errno);
    }
  }
  return Status::OK();
}

// The next datagram.
Status ReceiveDatagram(int fd, std::string* message, Deadline deadline) {
  std::string buffer(kMaxMessageBytes, '\0');
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got >= 0) {
      message->assign(buffer, 0, static_cast<size_t>(got));
      return Status::OK();
    }
    if (errno != EAGAIN && errno != EINTR) return Failure(errno);
    if (Status ready = WaitForReady(fd, POLLIN, deadline); !ready.ok()) return ready;
  }
}

// A connected socket: the kernel drops datagrams from any other source.
class SocketConnection final : public DnsConnection {
 public:
  SocketConnection(int fd, bool over_tcp, Deadline deadline)
      : socket_(fd), over_tcp_(over_tcp), deadline_(deadline) {}

  Status Send(std::string_view message) override {
    std::string framed;
    if (over_tcp_) {
      framed.push_back(static_cast<char>(message.size() >> 8));
      framed.push_back(static_cast<char>(message.size() & 0xFF));
    }
    framed.append(message);
    return SendAll(socket_.fd(), framed, deadline_);
  }

  Status Receive(std::string* message) override {
    if (!over_tcp_) return ReceiveDatagram(socket_.fd(), message, deadline_);
    std::string length;
    if (Status read = ReceiveExactly(socket_.fd(), 2, &length, deadline_); !read.ok()) return read;
    const size_t size = (static_cast<size_t>(static_cast<uint8_t>(length[0])) << 8) |
                        static_cast<uint8_t>(length[1]);
    return ReceiveExactly(socket_.fd(), size, message, deadline_);
  }

 private:
  Socket socket_;
  bool over_tcp_;
  Deadline deadline_;
};

}  // namespace

Status SocketTransport::Connect(const std::string& server, bool over_tcp, int timeout_ms,
                                std::unique_ptr<DnsConnection>* connection) {
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::optional<IpAddress> ip = ParseIpLiteral(server);
  if (!ip) return Status::Error("invalid address " + server);
  const SocketAddress peer = ToSocketAddress(*ip, port_);
  const int type = over_tcp ? SOCK_STREAM : SOCK_DGRAM;
  const int fd = ::socket(peer.family(), type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Failure(errno);
  auto made = std::make_unique<SocketConnection>(fd, over_tcp, deadline);
  if (Status connected = ConnectSocket(fd, peer, deadline); !connected.ok()) return connected;
  *connection = std::move(made);
  return Status::OK();
}

}  // namespace kx
