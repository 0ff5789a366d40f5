/*
 * Opens TCP connections to loopback for the host protocol and wraps each one in a Stream whose
 * failures carry Go-style net error text. Dial builds the address text first so that every error
 * can name it. It then checks the port, connects, and hands the socket to a TcpStream that owns
 * it. TcpStream's Write and Read pass through to the socket and prefix any failure with write or
 * read and the address.
 */
#include "platform/cfplugin/tcp_dialer.h"

#include <sys/socket.h>

#include <optional>

#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/net/socket.h"

namespace kx {
namespace {

constexpr char kHostAddress[] = "127.0.0.1";

// Go's net.OpError: "op tcp address: " and the socket's failure.
Status OpError(const std::string& op, const std::string& address, const Status& failure) {
  return Status::SystemError(op + " tcp " + address + ": " + failure.message(),
                             failure.errno_value());
}

class TcpStream : public Stream {
 public:
  TcpStream(Socket socket, std::string address)
      : socket_(std::move(socket)), address_(std::move(address)) {}

  Status Write(std::string_view bytes) override {
    Status sent = socket_.Send(bytes, std::nullopt);
    return sent.ok() ? sent : OpError("write", address_, sent);
  }

  Status Read(char* buffer, size_t size, size_t* got) override {
    Status read = socket_.Receive(buffer, size, got, std::nullopt);
    return read.ok() ? read : OpError("read", address_, read);
  }

 private:
  Socket socket_;
  std::string address_;
};

}  // namespace

Status TcpDialer::Dial(std::unique_ptr<Stream>* stream) {
  const std::string address = std::string(kHostAddress) + ":" + port_;
  // A port that does not parse is reported before any socket is made, in the wording Go's dialer
  // uses.
  std::optional<uint16_t> port = ParsePortOfFiveDigitsAtMost(port_);
  if (!port) return Status::Error("dial tcp: address " + address + ": invalid port");
  const SocketAddress peer = ToSocketAddress(*ParseIpLiteral(kHostAddress), *port);
  Socket socket;
  if (Status connected = Socket::Connect(peer, SOCK_STREAM, std::nullopt, &socket);
      !connected.ok()) {
    return OpError("dial", address, connected);
  }
  // Each request goes out in one write; no reason to let Nagle hold it back.
  socket.SetNoDelay();
  *stream = std::make_unique<TcpStream>(std::move(socket), address);
  return Status::OK();
}

}  // namespace kx
