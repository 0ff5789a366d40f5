/*
 * Tests the network helpers: reading and cutting host:port text, parsing ports and IP literals,
 * building socket addresses, and socket I/O over real loopback sockets. Fd closes a raw descriptor
 * when a test ends. Listen binds a listener on a kernel-chosen port and reads that port back.
 * SecondsFromNow builds deadlines. Errors are compared as Status values carrying Go's wording and
 * the errno.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/host_port.h"
#include "platform/net/ip_address.h"
#include "platform/net/socket.h"
#include "platform/net/socket_io.h"

namespace kx {
namespace {

// A case gives either the parsed host, port and is_ip flag or, when port is nullptr, the expected
// error text in the host slot. An empty port after ':' is accepted. A bracketed IPv4 address, or a
// zone inside brackets, is refused.
TEST(ParseHostPort, ReadsAuthoritiesAsGoUrlParseDoes) {
  struct Case {
    const char* authority;
    const char* host;  // or the error
    const char* port;
    bool is_ip;
  } cases[] = {
      {"h.example:8443", "h.example", "8443", false},
      {"10.0.0.1", "10.0.0.1", "", true},
      {"[::1]", "::1", "", true},
      {"[::1]:", "::1", "", true},
      {"h:", "h", "", false},
      {"", "", "", false},
      {"[1.2.3.4]", R"(invalid IPv6 address "1.2.3.4")", nullptr, false},
      {"[fe80::1%25eth0]:80", R"(invalid IPv6 address "fe80::1%25eth0")", nullptr, false},
      {"[::1]x", R"(invalid port "x" after host)", nullptr, false},
      {"[::1]:80:90", R"(invalid port ":80:90" after host)", nullptr, false},
      {"::1", R"(invalid character ":" in host name)", nullptr, false},
      {"[::1", R"(missing ']' in host)", nullptr, false},
  };
  for (const Case& c : cases) {
    HostPort parsed;
    Status status = ParseHostPort(c.authority, &parsed);
    // A nullptr port marks an error case, so only the status is compared.
    if (c.port == nullptr) {
      EXPECT_EQ(status, Status::Error(c.host)) << c.authority;
      continue;
    }
    ASSERT_EQ(status, Status::OK()) << c.authority;
    EXPECT_EQ(parsed.host, c.host) << c.authority;
    EXPECT_EQ(parsed.port_text, c.port) << c.authority;
    EXPECT_EQ(parsed.is_ip, c.is_ip) << c.authority;
  }
}

// The same texts through each cut: where they part is what their callers
// rely on.
TEST(HostPortCuts, EachKeepsItsOwnRule) {
  using Pair = std::pair<std::string, std::string>;
  // An empty optional marks the texts SplitHostPort refuses.
  const std::optional<Pair> none;
  // SplitHostPort refuses anything without a well-formed port and strips the brackets. The two
  // cuts never fail and keep the brackets. For "h:8443/v3/a:b", CutHostPort gives port "b" and
  // CutHostPortAtFirstColon gives port "8443/v3/a:b".
  struct Case {
    const char* text;
    std::optional<Pair> split;  // SplitHostPort
    Pair last;                  // CutHostPort
    Pair first;                 // CutHostPortAtFirstColon
  } cases[] = {
      {"h:80", Pair{"h", "80"}, {"h", "80"}, {"h", "80"}},
      {"h", none, {"h", ""}, {"h", ""}},
      {"[::1]:80", Pair{"::1", "80"}, {"[::1]", "80"}, {"[::1]", "80"}},
      {"[::1]", none, {"[::1]", ""}, {"[::1]", ""}},
      {"[::1", none, {"[:", "1"}, {"[", ":1"}},
      {"::1", none, {":", "1"}, {"", ":1"}},
      {"h:8443/v3/a:b", none, {"h:8443/v3/a", "b"}, {"h", "8443/v3/a:b"}},
      {"[::1]:8443/v3/a:b", none, {"[::1]:8443/v3/a", "b"}, {"[::1]", "8443/v3/a:b"}},
      {":80", Pair{"", "80"}, {"", "80"}, {"", "80"}},
      {"[a]b:80", none, {"[a]b", "80"}, {"[a]b", "80"}},
  };
  for (const Case& c : cases) {
    std::optional<HostPortText> split = SplitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.split.has_value()) << c.text;
    if (split) {
      EXPECT_EQ(Pair(split->host, split->port), *c.split) << c.text;
    }
    HostPortText last = CutHostPort(c.text);
    EXPECT_EQ(Pair(last.host, last.port), c.last) << c.text;
    HostPortText first = CutHostPortAtFirstColon(c.text);
    EXPECT_EQ(Pair(first.host, first.port), c.first) << c.text;
  }
  // has_port tells a missing port from an empty one: "h:" has a port, of empty text.
  EXPECT_FALSE(CutHostPort("[::1]").has_port);
  EXPECT_TRUE(CutHostPort("h:").has_port);
}

// What JoinHostPort writes, SplitHostPort reads back whole.
TEST(JoinHostPort, BracketsAHostWithAColon) {
  // A host containing a colon, zoned IPv6 included, is bracketed. An empty host gives ":53". Every
  // joined text splits back to the same host and port.
  const struct {
    const char* host;
    const char* joined;
  } cases[] = {{"10.0.0.2", "10.0.0.2:53"},
               {"h.example", "h.example:53"},
               {"::1", "[::1]:53"},
               {"fe80::1%eth0", "[fe80::1%eth0]:53"},
               {"", ":53"}};
  for (const auto& c : cases) {
    EXPECT_EQ(JoinHostPort(c.host, 53), c.joined);
    std::optional<HostPortText> split = SplitHostPort(c.joined);
    ASSERT_TRUE(split.has_value()) << c.joined;
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, "53");
  }
}

// ParsePort accepts any number of leading zeros as long as the value fits in 16 bits. The
// five-digit variant also refuses texts longer than five characters, so "003128" passes one and
// not the other. Signs are refused by both.
TEST(ParsePort, LeadingZerosAndTheFiveDigitRule) {
  const std::optional<uint16_t> none;
  struct Case {
    const char* text;
    std::optional<uint16_t> port;             // ParsePort
    std::optional<uint16_t> five_digit_port;  // ParsePortOfFiveDigitsAtMost
  } cases[] = {
      {"8443", 8443, 8443},
      {"0", 0, 0},
      {"65535", 65535, 65535},
      {"65536", none, none},
      {"08443", 8443, 8443},
      {"003128", 3128, none},
      {"99999999999999999999", none, none},
      {"", none, none},
      {"+80", none, none},
      {"8a", none, none},
      {"-1", none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePort(c.text), c.port) << c.text;
    EXPECT_EQ(ParsePortOfFiveDigitsAtMost(c.text), c.five_digit_port) << c.text;
  }
}

// The zoned variant also takes an IPv6 address with a non-empty zone after '%', but never a zone
// on IPv4. A NUL after a valid address fails both, so the whole text must be the address.
TEST(IpLiteral, ReadsTheAddressAndNothingAroundIt) {
  struct Case {
    std::string text;
    bool ip;
    bool ip_with_zone;
  } cases[] = {
      {"10.0.0.1", true, true},
      {"2001:DB8::1", true, true},
      {"::ffff:10.0.0.1", true, true},
      {"fe80::1%eth0", false, true},
      {"fe80::1%", false, false},
      {"10.0.0.1%eth0", false, false},
      {"[::1]", false, false},
      {"10.0.0.1:80", false, false},
      {"10.0.0", false, false},
      {"h.example", false, false},
      {"", false, false},
      {std::string("10.0.0.1\0x", 10), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIpLiteral(c.text), c.ip) << c.text;
    EXPECT_EQ(IsIpLiteralWithZone(c.text), c.ip_with_zone) << c.text;
  }
}

TEST(IpLiteral, BytesTextAndSocketAddress) {
  std::optional<IpAddress> v4 = ParseIpLiteral("10.2.3.4");
  ASSERT_TRUE(v4);
  EXPECT_TRUE(v4->is_v4());
  // bytes() holds the address in network order, 4 bytes for IPv4. To16 widens it to the 16-byte
  // form.
  EXPECT_EQ(v4->bytes(), std::string("\x0A\x02\x03\x04"));
  const std::array<uint8_t, 16> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 2, 3, 4};
  EXPECT_EQ(v4->To16(), mapped);
  EXPECT_EQ(v4->ToString(), "10.2.3.4");

  std::optional<IpAddress> v6 = ParseIpLiteral("2001:0DB8:0::1");
  ASSERT_TRUE(v6);
  EXPECT_FALSE(v6->is_v4());
  EXPECT_EQ(v6->bytes().size(), 16u);
  // ToString prints the lower-case compressed form, dropping leading zeros and the zero group.
  EXPECT_EQ(v6->ToString(), "2001:db8::1");

  // The address size follows the family: sockaddr_in6 for IPv6 and sockaddr_in for IPv4. The port
  // is stored in network byte order, hence ntohs.
  SocketAddress address = ToSocketAddress(*v6, 8443);
  ASSERT_EQ(address.family(), AF_INET6);
  ASSERT_EQ(address.size, sizeof(sockaddr_in6));
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address.get());
  EXPECT_EQ(ntohs(in6->sin6_port), 8443);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&in6->sin6_addr), 16), v6->bytes());
  EXPECT_EQ(ToSocketAddress(*v4, 53).size, sizeof(sockaddr_in));
}

// A descriptor closed when the test ends.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor early. Resetting it to -1 keeps the destructor from closing the same
  // number again.
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A listening socket on a loopback port of its own; SocketAddress names it.
SocketAddress Listen(const Fd& listener) {
  // Port 0 lets the kernel choose a free port. getsockname then writes the chosen port back into
  // address so callers can connect to it.
  SocketAddress address = ToSocketAddress(*ParseIpLiteral("127.0.0.1"), 0);
  EXPECT_EQ(::bind(listener.get(), address.get(), address.size), 0) << errno;
  EXPECT_EQ(::listen(listener.get(), 1), 0) << errno;
  EXPECT_EQ(
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address.storage), &address.size),
      0);
  return address;
}

std::chrono::steady_clock::time_point SecondsFromNow(int seconds) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// Runs once with a blocking and once with a non-blocking client, and ConnectSocket must complete
// both. The refusal case passes no deadline.
TEST(SocketIo, ConnectsBlockingOrNotAndWordsARefusal) {
  for (int flags : {0, static_cast<int>(SOCK_NONBLOCK)}) {
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    const SocketAddress address = Listen(listener);
    Fd client(::socket(AF_INET, SOCK_STREAM | flags, 0));
    EXPECT_EQ(ConnectSocket(client.get(), address, SecondsFromNow(10)), Status::OK()) << flags;

    // Nothing listens on the port once the listener is gone.
    listener.Close();
    Fd refused(::socket(AF_INET, SOCK_STREAM | flags, 0));
    EXPECT_EQ(ConnectSocket(refused.get(), address, std::nullopt),
              Status::SystemError("connection refused", ECONNREFUSED))
        << flags;
  }
}

TEST(SocketIo, SendAllWaitsForRoomUntilTheDeadline) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  Fd writer(ends[0]);
  Fd reader(ends[1]);
  // Far more than the socket holds, so the writer must wait for the reader.
  const std::string bytes(8 << 20, 'x');

  std::string received;
  // received is written only by this thread and read after join.
  std::thread drain([&] {
    char buffer[64 * 1024];
    while (received.size() < bytes.size()) {
      if (!WaitForReady(reader.get(), POLLIN, SecondsFromNow(30)).ok()) return;
      const ssize_t got = ::recv(reader.get(), buffer, sizeof buffer, 0);
      if (got > 0) received.append(buffer, static_cast<size_t>(got));
    }
  });
  // The writer is non-blocking, so SendAll must wait for room each time the buffer fills.
  EXPECT_EQ(SendAll(writer.get(), bytes, SecondsFromNow(30)), Status::OK());
  drain.join();
  EXPECT_EQ(received.size(), bytes.size());

  // With no reader the buffer fills and the deadline ends the wait.
  EXPECT_EQ(SendAll(writer.get(), bytes,
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
            Status::SystemError("i/o timeout", ETIMEDOUT));
}

// The owned socket over UDP: it reads only its peer's datagrams, cuts one
// at the buffer's size, words a passed deadline and an ICMP refusal as Go
// does, names its ends, and closes itself.
TEST(Socket, DatagramsDeadlinesRefusalsAndEnds) {
  // The server is bound to a kernel-chosen port read back by getsockname. The Socket connects to
  // that address, so RemoteText must name it.
  Fd server(::socket(AF_INET, SOCK_DGRAM, 0));
  SocketAddress address = ToSocketAddress(*ParseIpLiteral("127.0.0.1"), 0);
  ASSERT_EQ(::bind(server.get(), address.get(), address.size), 0) << errno;
  ASSERT_EQ(
      ::getsockname(server.get(), reinterpret_cast<sockaddr*>(&address.storage), &address.size), 0);
  Socket socket;
  ASSERT_EQ(Socket::Connect(address, SOCK_DGRAM, SecondsFromNow(5), &socket), Status::OK());
  const std::string port =
      std::to_string(ntohs(reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port));
  EXPECT_EQ(socket.RemoteText(), "127.0.0.1:" + port);
  EXPECT_TRUE(socket.LocalText().starts_with("127.0.0.1:")) << socket.LocalText();

  ASSERT_EQ(socket.Send("query", SecondsFromNow(5)), Status::OK());
  char buffer[8];
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  ASSERT_EQ(::recvfrom(server.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer),
                       &peer_size),
            5);
  // peer is the client's address as the server saw it, so both datagrams target the Socket. Only
  // the one from the server is read, and it is cut to the 7 bytes asked for.
  Fd stranger(::socket(AF_INET, SOCK_DGRAM, 0));
  ::sendto(stranger.get(), "forged", 6, 0, reinterpret_cast<sockaddr*>(&peer), peer_size);
  ::sendto(server.get(), "a reply too long", 16, 0, reinterpret_cast<sockaddr*>(&peer), peer_size);
  size_t got = 0;
  ASSERT_EQ(socket.Receive(buffer, 7, &got, SecondsFromNow(5)), Status::OK());
  EXPECT_EQ(std::string(buffer, got), "a reply");

  // start lets the test also check that the wait lasted the full 50 ms rather than returning
  // early.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer, &got,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
            Status::SystemError("i/o timeout", ETIMEDOUT));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  // Nobody listens once the server is gone: the kernel's refusal comes back.
  server.Close();
  // The send itself succeeds. The refusal shows on the next Receive, with a "read: " prefix.
  ASSERT_EQ(socket.Send("again", SecondsFromNow(5)), Status::OK());
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer, &got, SecondsFromNow(5)),
            Status::SystemError("read: connection refused", ECONNREFUSED));
}

TEST(Socket, StreamsEndAndTheOwnerCloses) {
  Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  const SocketAddress address = Listen(listener);
  Socket socket;
  ASSERT_EQ(Socket::Connect(address, SOCK_STREAM, std::nullopt, &socket), Status::OK());
  Fd accepted(::accept(listener.get(), nullptr, nullptr));
  ASSERT_GE(accepted.get(), 0);
  socket.SetNoDelay();
  ASSERT_EQ(socket.Send("ping", std::nullopt), Status::OK());
  char buffer[8];
  ASSERT_EQ(::recv(accepted.get(), buffer, 4, MSG_WAITALL), 4);
  accepted.Close();
  // got starts at 1, so the test sees Receive reset it to 0 at end of stream while still returning
  // OK.
  size_t got = 1;
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer, &got, SecondsFromNow(5)), Status::OK());
  EXPECT_EQ(got, 0u);

  // Moved, the socket has one owner; its end closes it, and the peer sees EOF.
  ASSERT_EQ(Socket::Connect(address, SOCK_STREAM, std::nullopt, &socket), Status::OK());
  Fd second(::accept(listener.get(), nullptr, nullptr));
  {
    // Moving leaves the source empty, so its RemoteText is "". The moved-to Socket closes the
    // connection when this block ends.
    Socket owner = std::move(socket);
    EXPECT_FALSE(owner.RemoteText().empty());
    EXPECT_EQ(socket.RemoteText(), "");
  }
  EXPECT_EQ(::recv(second.get(), buffer, sizeof buffer, 0), 0);

  listener.Close();
  // Socket::Connect prefixes its refusal with "connect: ", unlike ConnectSocket's bare text above.
  EXPECT_EQ(Socket::Connect(address, SOCK_STREAM, std::nullopt, &socket),
            Status::SystemError("connect: connection refused", ECONNREFUSED));
}

// A zone names an interface by name or number, as Go's dialer reads it.
TEST(Socket, ZonesNameInterfaces) {
  // ZoneIndex tries an interface name first, then leading digits ("3x" gives 3). It gives 0 for an
  // unknown name or empty text. The test needs a loopback interface named lo.
  const uint32_t loopback = if_nametoindex("lo");
  ASSERT_NE(loopback, 0u) << "no loopback interface named lo";
  EXPECT_EQ(ZoneIndex("lo"), loopback);
  EXPECT_EQ(ZoneIndex("7"), 7u);
  EXPECT_EQ(ZoneIndex("3x"), 3u);
  EXPECT_EQ(ZoneIndex("no-such-interface"), 0u);
  EXPECT_EQ(ZoneIndex(""), 0u);
}

}  // namespace
}  // namespace kx
