#include "platform/cfplugin/tcp_dialer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/status/errno_text.h"

namespace kx {
namespace {

// Go's net.OpError: "context: reason".
Status SystemError(const std::string& context, int errno_value) {
  return Status::SystemError(context + ": " + ErrnoText(errno_value), errno_value);
}

bool ParsePort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

class TcpStream : public Stream {
 public:
  TcpStream(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
  ~TcpStream() override { ::close(fd_); }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: a host that went away is an error here, not SIGPIPE.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        return SystemError("write tcp " + address_ + ": write", error);
      }
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return Status::OK();
  }

  Status Read(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      const ssize_t received = ::recv(fd_, buffer, size, 0);
      if (received >= 0) {
        *got = static_cast<size_t>(received);
        return Status::OK();
      }
      const int error = errno;
      if (error != EINTR) return SystemError("read tcp " + address_ + ": read", error);
    }
  }

 private:
  int fd_;
  std::string address_;
};

// Returns 0 or the errno of the failed connect. An interrupted connect goes
// on in the background; wait for it and take its outcome.
int Connect(int fd, const sockaddr_in& peer) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  if (errno != EINTR) return errno;
  pollfd waiting{fd, POLLOUT, 0};
  while (::poll(&waiting, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
  return error;
}

}  // namespace

Status TcpDialer::Dial(std::unique_ptr<Stream>* stream) {
  const std::string address = "127.0.0.1:" + port_;
  uint16_t port = 0;
  if (!ParsePort(port_, port)) return Status::Error("dial tcp: address " + address + ": invalid port");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    return SystemError("dial tcp " + address + ": socket", error);
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (const int error = Connect(fd, peer); error != 0) {
    ::close(fd);
    return SystemError("dial tcp " + address + ": connect", error);
  }
  // Each request goes out in one write; no reason to let Nagle hold it back.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  *stream = std::make_unique<TcpStream>(fd, address);
  return Status::OK();
}

}  // namespace kx
