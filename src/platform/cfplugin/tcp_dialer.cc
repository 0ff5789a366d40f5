#include "platform/cfplugin/tcp_dialer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <optional>

#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/net/socket_io.h"
#include "platform/status/errno_text.h"

namespace kx {
namespace {

constexpr char kHostAddress[] = "127.0.0.1";

// Go's net.OpError: "context: reason".
Status SystemError(const std::string& context, int errno_value) {
  return Status::SystemError(context + ": " + ErrnoText(errno_value), errno_value);
}

class TcpStream : public Stream {
 public:
  TcpStream(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
  ~TcpStream() override { ::close(fd_); }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  Status Write(std::string_view bytes) override {
    Status sent = SendAll(fd_, bytes, std::nullopt);
    if (sent.ok()) return sent;
    return SystemError("write tcp " + address_ + ": write", sent.errno_value());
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

}  // namespace

Status TcpDialer::Dial(std::unique_ptr<Stream>* stream) {
  const std::string address = std::string(kHostAddress) + ":" + port_;
  std::optional<uint16_t> port = ParsePortOfFiveDigitsAtMost(port_);
  if (!port) return Status::Error("dial tcp: address " + address + ": invalid port");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    return SystemError("dial tcp " + address + ": socket", error);
  }
  const SocketAddress peer = ToSocketAddress(*ParseIpLiteral(kHostAddress), *port);
  if (Status connected = ConnectSocket(fd, peer, std::nullopt); !connected.ok()) {
    ::close(fd);
    return SystemError("dial tcp " + address + ": connect", connected.errno_value());
  }
  // Each request goes out in one write; no reason to let Nagle hold it back.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  *stream = std::make_unique<TcpStream>(fd, address);
  return Status::OK();
}

}  // namespace kx
