#include "platform/cfplugin/tcp_dialer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/cfplugin/protocol_error.h"

namespace kx {
namespace {

// Go prints system errors in lower case ("connection refused").
std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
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

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: a host that went away is an error here, not SIGPIPE.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        throw ProtocolError("write tcp " + address_ + ": write: " + ErrorText(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

  size_t Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, size, 0);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw ProtocolError("read tcp " + address_ + ": read: " + ErrorText(errno));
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

std::unique_ptr<Stream> TcpDialer::Dial() {
  const std::string address = "127.0.0.1:" + port_;
  uint16_t port = 0;
  if (!ParsePort(port_, port)) throw ProtocolError("dial tcp: address " + address + ": invalid port");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ProtocolError("dial tcp " + address + ": socket: " + ErrorText(errno));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (const int error = Connect(fd, peer); error != 0) {
    ::close(fd);
    throw ProtocolError("dial tcp " + address + ": connect: " + ErrorText(error));
  }
  // Each request goes out in one write; no reason to let Nagle hold it back.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<TcpStream>(fd, address);
}

}  // namespace kx
