/*
 * Runs Socks5Connect against a proxy stream that yields one byte per read. Each test checks the
 * greeting, the optional username/password exchange and the connect request it sends, that it
 * consumes exactly one reply, and the error text for each malformed or refused answer. Bytes
 * builds the messages from integer values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/https/socks5.h"
#include "scripted_stream.h"

namespace kx {
namespace {

// A proxy that answers with fixed bytes, one at a time so that every read
// comes up short, and keeps what it was sent.
struct ScriptedProxy {
  // A chunk of 1 makes every Read return at most one byte, so each field must be read in a loop
  // until complete.
  explicit ScriptedProxy(std::string answer) : stream(std::move(answer), &sent, 1) {}

  std::string sent;
  testing::ScriptedStream stream;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

const std::string kNoAuth = Bytes({5, 0});
const std::string kUserPassword = Bytes({5, 2});
const std::string kLoggedIn = Bytes({1, 0});
const std::string kBoundIpv4 = Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x1F, 0x90});

TEST(Socks5Connect, SendsTheTargetAsWrittenAndReadsTheWholeReply) {
  struct Case {
    const char* host;
    std::string request;  // after the greeting
    std::string reply;
  } cases[] = {
      {"svc.example", Bytes({5, 1, 0, 3, 11}) + "svc.example" + Bytes({0x20, 0xFB}), kBoundIpv4},
      {"10.2.3.4", Bytes({5, 1, 0, 1, 10, 2, 3, 4, 0x20, 0xFB}),
       Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 80})},
      {"2001:db8::1",
       Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x20, 0xFB}),
       Bytes({5, 0, 0, 3, 4}) + "name" + Bytes({0, 80})},
  };
  for (const Case& c : cases) {
    // The reply is followed by the target's first bytes, which stay unread.
    ScriptedProxy proxy(kNoAuth + c.reply + "HTTP");
    // Port 8443 goes big-endian as 0x20 0xFB (0x20*256+0xFB). A name goes as type 3 with a length
    // byte, 11 for "svc.example", and IP literals as type 1 or 4 with raw address bytes.
    EXPECT_EQ(Socks5Connect(proxy.stream, "10.0.0.1:1080", {c.host, 8443}, std::nullopt),
              Status::OK())
        << c.host;
    EXPECT_EQ(proxy.sent, Bytes({5, 1, 0}) + c.request) << c.host;
    char next[4];
    // Reading "HTTP" intact shows the reply was consumed exactly, whether it bound an IPv6
    // address, a 4-byte name or IPv4.
    EXPECT_EQ(ReadFull(proxy.stream, next, 4), Status::OK());
    EXPECT_EQ(std::string(next, 4), "HTTP") << c.host;
  }
}

TEST(Socks5Connect, CredentialsFollowTheProxysChoice) {
  Socks5Credentials ann{"ann", "pw"};
  ScriptedProxy asks(kUserPassword + kLoggedIn + kBoundIpv4);
  EXPECT_EQ(Socks5Connect(asks.stream, "10.0.0.1:1080", {"h", 443}, ann), Status::OK());
  // Offering credentials adds method 2. Once the proxy picks it, version 1 is sent, then each
  // length and its text, and the request carries port 443 as 0x01 0xBB.
  EXPECT_EQ(asks.sent, Bytes({5, 2, 0, 2, 1, 3}) + "ann" + Bytes({2}) + "pw" +
                           Bytes({5, 1, 0, 3, 1}) + "h" + Bytes({1, 0xBB}));

  ScriptedProxy waives(kNoAuth + kBoundIpv4);
  EXPECT_EQ(Socks5Connect(waives.stream, "10.0.0.1:1080", {"h", 443}, ann), Status::OK());
  // When the proxy waives authentication, the connect request follows the four greeting bytes
  // directly.
  EXPECT_EQ(waives.sent.substr(0, 4), Bytes({5, 2, 0, 2}));
  EXPECT_EQ(waives.sent.substr(4, 3), Bytes({5, 1, 0}));
}

TEST(Socks5Connect, FailuresInGoWords) {
  const std::string prefix = "socks connect tcp 10.0.0.1:1080->svc.example:8443: ";
  std::optional<Socks5Credentials> ann = Socks5Credentials{"ann", "pw"};
  struct Case {
    std::string answer;
    std::optional<Socks5Credentials> credentials;
    const char* error;
  } cases[] = {
      {"", std::nullopt, "EOF"},
      {Bytes({5}), std::nullopt, "unexpected EOF"},
      {Bytes({4, 0}), std::nullopt, "unexpected protocol version 4"},
      {Bytes({5, 0xFF}), std::nullopt, "no acceptable authentication methods"},
      {Bytes({5, 1}), ann, "unsupported authentication method 1"},
      {kUserPassword, Socks5Credentials{"ann", ""}, "invalid username/password"},
      {kUserPassword + Bytes({1, 1}), ann, "username/password authentication failed"},
      {kUserPassword + Bytes({5, 0}), ann, "invalid username/password version"},
      {kNoAuth + Bytes({5, 5, 0, 1}), std::nullopt, "unknown error connection refused"},
      {kNoAuth + Bytes({5, 9, 0, 1}), std::nullopt, "unknown error unknown code: 9"},
      {kNoAuth + Bytes({5, 0, 1, 1}), std::nullopt, "non-zero reserved field"},
      {kNoAuth + Bytes({5, 0, 0, 2}), std::nullopt, "unknown address type 2"},
      {kNoAuth + Bytes({5, 0, 0, 1, 10, 0}), std::nullopt, "unexpected EOF"},
  };
  // An empty stream gives "EOF", and one that ends partway through a field gives "unexpected EOF".
  for (const Case& c : cases) {
    ScriptedProxy proxy(c.answer);
    EXPECT_EQ(Socks5Connect(proxy.stream, "10.0.0.1:1080", {"svc.example", 8443}, c.credentials)
                  .message(),
              prefix + c.error)
        << c.error;
  }
  ScriptedProxy proxy(kNoAuth);
  // A 256-byte name cannot fit the one-byte length field, whose maximum is 255.
  EXPECT_EQ(Socks5Connect(proxy.stream, "10.0.0.1:1080", {std::string(256, 'a'), 443}, std::nullopt)
                .message(),
            "socks connect tcp 10.0.0.1:1080->" + std::string(256, 'a') + ":443: FQDN too long");
  // The message brackets and lower-cases an IPv6 target but keeps the proxy address as passed.
  EXPECT_EQ(Socks5Connect(proxy.stream, "[::1]:1080", {"2001:DB8::1", 443}, std::nullopt).message(),
            "socks connect tcp [::1]:1080->[2001:db8::1]:443: EOF");
}

}  // namespace
}  // namespace kx
