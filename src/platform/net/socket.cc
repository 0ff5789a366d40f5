/*
 * Socket owns one non-blocking descriptor. Connect creates and connects it, and Send and Receive
 * use it until the Socket is destroyed or assigned over. A moved-from Socket holds -1, so only one
 * owner ever closes the descriptor. Waiting and connecting are done by socket_io; this file puts
 * the system call's name in front of the errors those return. LocalText and RemoteText print the
 * two ends, with a scope id shown as a zone.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/net/host_port.h"
#include "platform/status/errno_text.h"

namespace kx {

namespace {

const Status kTimedOut = Status::SystemError("i/o timeout", ETIMEDOUT);

// A failure of the system call named call, worded as Go's os.SyscallError;
// a passed deadline stays "i/o timeout".
Status OfCall(const char* call, const Status& failure) {
  // The deadline failure is matched against this one constant, so "i/o timeout" reaches the caller
  // without a call name, while "connection refused" becomes "connect: connection refused".
  if (failure.ok() || failure == kTimedOut) return failure;
  return Status::SystemError(std::string(call) + ": " + failure.message(), failure.errno_value());
}

Status CallFailed(const char* call, int errno_value) {
  return Status::SystemError(std::string(call) + ": " + ErrnoText(errno_value), errno_value);
}

// Go's zone of an address: the interface's name, or its number.
std::string ZoneName(uint32_t index) {
  char name[IF_NAMESIZE] = {};
  // An index with no interface behind it, say 7, prints as "7".
  if (if_indextoname(index, name) != nullptr) return name;
  return std::to_string(index);
}

std::string AddressText(const sockaddr_storage& storage) {
  char text[INET6_ADDRSTRLEN] = "";
  if (storage.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return JoinHostPort(text, ntohs(v4->sin_port));
  }
  // Any family other than AF_INET is read as IPv6.
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  std::string host = text;
  if (v6->sin6_scope_id != 0) host += "%" + ZoneName(v6->sin6_scope_id);
  return JoinHostPort(host, ntohs(v6->sin6_port));
}

}  // namespace

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status Socket::Connect(const SocketAddress& peer, int type, Deadline deadline, Socket* out) {
  const int fd = ::socket(peer.family(), type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return CallFailed("socket", errno);
  // The Socket owns fd before the connect, so a failed connect closes fd on return and leaves *out
  // untouched.
  Socket socket(fd);
  if (Status connected = ConnectSocket(fd, peer, deadline); !connected.ok()) {
    return OfCall("connect", connected);
  }
  *out = std::move(socket);
  return Status::OK();
}

Status Socket::Send(std::string_view bytes, Deadline deadline) {
  return OfCall("write", SendAll(fd_, bytes, deadline));
}

Status Socket::Receive(char* buffer, size_t size, size_t* got, Deadline deadline) {
  for (;;) {
    // A return of 0 passes on as *got == 0: a stream whose peer closed, or an empty datagram.
    const ssize_t received = ::recv(fd_, buffer, size, 0);
    if (received >= 0) {
      *got = static_cast<size_t>(received);
      return Status::OK();
    }
    // On EAGAIN or EINTR it waits for input and tries again, until data comes or the deadline ends
    // the loop.
    if (errno != EAGAIN && errno != EINTR) return CallFailed("read", errno);
    if (Status ready = WaitForReady(fd_, POLLIN, deadline); !ready.ok()) {
      return OfCall("read", ready);
    }
  }
}

void Socket::SetNoDelay() {
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string Socket::LocalText() const {
  sockaddr_storage storage{};
  socklen_t size = sizeof storage;
  // An end the kernel cannot report prints as an empty string.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return "";
  return AddressText(storage);
}

std::string Socket::RemoteText() const {
  sockaddr_storage storage{};
  socklen_t size = sizeof storage;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return "";
  return AddressText(storage);
}

uint32_t ZoneIndex(std::string_view zone) {
  if (zone.empty()) return 0;
  const std::string name(zone);
  // The name of an existing interface wins. Otherwise the leading decimal digits count, and the
  // loop stops at the first other byte, so "eth9" with no such interface gives 0.
  if (const unsigned index = if_nametoindex(name.c_str()); index != 0) return index;
  uint32_t number = 0;
  for (char c : zone) {
    // Past 0xFFFFFF no further digit is taken, so number * 10 + 9 always fits in uint32_t.
    if (c < '0' || c > '9' || number > 0xFFFFFF) break;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

}  // namespace kx
