#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "faulty_disk.h"
#include "platform/dns/lookup_with.h"
#include "platform/https/client_key_pair.h"
#include "platform/https/header_fields.h"
#include "platform/https/https_client.h"
#include "platform/https/https_client_with.h"
#include "platform/https/proxy.h"
#include "platform/https/request_url.h"
#include "platform/https/trust_store.h"
#include "platform/https/url_escape.h"
#include "tls_test_server.h"

namespace kx {
namespace {

using testing::DiskOp;
using testing::FaultyDisk;
using testing::Identity;
using testing::MakeIdentity;
using testing::ServerScript;
using testing::TempDir;
using testing::TlsTestServer;
using testing::WriteFile;

TEST(UrlEscape, MatchesGo) {
  struct Case {
    const char* word;
    const char* path;
    const char* query;
  } cases[] = {
      {"web-1_a.b~", "web-1_a.b~", "web-1_a.b~"},
      {"a b", "a%20b", "a+b"},
      {"a/b?c#d", "a%2Fb%3Fc%23d", "a%2Fb%3Fc%23d"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {",;%", "%2C%3B%25", "%2C%3B%25"},
      {"\xC3\xA9\n", "%C3%A9%0A", "%C3%A9%0A"},
      {"..", "..", ".."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathSegmentEscape(c.word), c.path) << c.word;
    EXPECT_EQ(QueryEscape(c.word), c.query) << c.word;
  }
}

TEST(RequestUrl, ReadsTheParts) {
  struct Case {
    const char* url;
    const char* host;
    uint16_t port;
    const char* host_header;
    const char* target;
    bool is_ip;
  } cases[] = {
      {"https://h.example:8443/v3/containers/groups", "h.example", 8443, "h.example:8443",
       "/v3/containers/groups", false},
      {"https://H.example", "H.example", 443, "H.example", "/", false},
      {"HTTPS://10.0.0.1:8443/a?b=c d&e#frag", "10.0.0.1", 8443, "10.0.0.1:8443", "/a?b=c%20d&e",
       true},
      {"https://[::1]:8443/x", "::1", 8443, "[::1]:8443", "/x", true},
      {"https://h:/x?", "h", 443, "h", "/x?", false},
      {"https://h?q/r", "h", 443, "h", "/?q/r", false},
      {"https://h/a b/\xC3\xA9\"/%2F", "h", 443, "h", "/a%20b/%C3%A9%22/%2F", false},
  };
  for (const Case& c : cases) {
    RequestUrl url;
    ASSERT_EQ(ParseRequestUrl("GET", c.url, &url), Status::OK()) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.host_header, c.host_header) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
    EXPECT_EQ(url.host_port.is_ip, c.is_ip) << c.url;
  }
}

TEST(RequestUrl, RefusesWhatCannotBeSentInGoWording) {
  struct Case {
    const char* method;
    const char* url;
    const char* error;
  } cases[] = {
      {"GET", "ftp://h/x", R"(Get "ftp://h/x": unsupported protocol scheme "ftp")"},
      {"GET", "http://h/x", R"(Get "http://h/x": unsupported protocol scheme "http")"},
      {"PUT", "h:8443/v3", R"(Put "h:8443/v3": unsupported protocol scheme "h")"},
      {"GET", "h/v3", R"(Get "h/v3": unsupported protocol scheme "")"},
      {"DELETE", "https:///x", R"(Delete "https:///x": http: no Host in request URL)"},
      {"GET", "https://h/%zz", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
      {"GET", "https://h/a%2", R"(parse "https://h/a%2": invalid URL escape "%2")"},
      {"GET", "https://h:x/", R"(parse "https://h:x/": invalid port ":x" after host)"},
      {"GET", "https://u@h/", R"(parse "https://u@h/": invalid character "@" in host name)"},
      {"GET", "https://h h/", R"(parse "https://h h/": invalid character " " in host name)"},
      {"GET", "https://[::1/", R"(parse "https://[::1/": missing ']' in host)"},
      {"GET", "https://h/\n", R"(parse "https://h/\n": net/url: invalid control character in URL)"},
      {"GET", "https://h:99999/",
       R"(Get "https://h:99999/": dial tcp: address 99999: invalid port)"},
      {"G T", "https://h/", R"(net/http: invalid method "G T")"},
      {"GET", ":x", R"(parse ":x": missing protocol scheme)"},
  };
  for (const Case& c : cases) {
    RequestUrl url;
    EXPECT_EQ(ParseRequestUrl(c.method, c.url, &url).ToString(), c.error) << c.url;
  }
}

TEST(HeaderFields, CanonicalNamesAndRefusedValues) {
  EXPECT_EQ(CanonicalHeaderName("content-type"), "Content-Type");
  EXPECT_EQ(CanonicalHeaderName("X-AUTH-TOKEN"), "X-Auth-Token");
  EXPECT_EQ(CanonicalHeaderName("bad name"), "bad name");
  EXPECT_EQ(CheckHeaderField("X-Auth-Token", "abc\tdef"), Status::OK());
  EXPECT_EQ(CheckHeaderField("X-Auth-Token", "abc\r\nX-Evil: 1").message(),
            R"(net/http: invalid header field value for "X-Auth-Token")");
  EXPECT_EQ(CheckHeaderField("X Y", "v").message(), R"(net/http: invalid header field name "X Y")");
}

// Go's ProxyFromEnvironment, decision by decision.
TEST(ChooseProxy, FollowsGoRules) {
  struct Case {
    const char* url;
    const char* https_proxy;
    const char* no_proxy;
    const char* proxy;  // "host:port", or nullptr for a direct connection
  } cases[] = {
      {"https://svc.example:8443/", "", "", nullptr},
      {"https://svc.example:8443/", "proxy.corp:3128", "", "proxy.corp:3128"},
      {"https://svc.example:8443/", "http://proxy.corp", "", "proxy.corp:80"},
      {"https://svc.example:8443/", "10.1.1.1:8080", "", "10.1.1.1:8080"},
      {"https://localhost:8443/", "proxy:1", "", nullptr},
      {"https://127.0.3.7:8443/", "proxy:1", "", nullptr},
      {"https://[::1]:8443/", "proxy:1", "", nullptr},
      {"https://svc.example/", "proxy:1", "*", nullptr},
      {"https://svc.example/", "proxy:1", "example", nullptr},
      {"https://svc.example/", "proxy:1", "ample", "proxy:1"},
      {"https://svc.example/", "proxy:1", "svc.example", nullptr},
      {"https://a.svc.example/", "proxy:1", "svc.example", nullptr},
      {"https://svc.example/", "proxy:1", ".svc.example", "proxy:1"},
      {"https://a.svc.example/", "proxy:1", ".svc.example", nullptr},
      {"https://a.svc.example/", "proxy:1", "*.svc.example", nullptr},
      {"https://SVC.Example/", "proxy:1", " other , SVC.EXAMPLE ", nullptr},
      {"https://svc.example:8443/", "proxy:1", "svc.example:443", "proxy:1"},
      {"https://svc.example/", "proxy:1", "svc.example:443", nullptr},
      {"https://10.2.3.4:8443/", "proxy:1", "10.0.0.0/8", nullptr},
      {"https://11.2.3.4:8443/", "proxy:1", "10.0.0.0/8", "proxy:1"},
      {"https://10.2.3.4:8443/", "proxy:1", "10.2.3.4", nullptr},
      {"https://10.2.3.4:8443/", "proxy:1", "10.2.3.4:9", "proxy:1"},
      {"https://[2001:db8::1]/", "proxy:1", "2001:db8::/32", nullptr},
      {"https://svc.example/", "proxy:1", ":443", "proxy:1"},
  };
  for (const Case& c : cases) {
    RequestUrl url;
    ASSERT_EQ(ParseRequestUrl("GET", c.url, &url), Status::OK()) << c.url;
    std::optional<ProxyRoute> route;
    ASSERT_EQ(ChooseProxy(url, {c.https_proxy, c.no_proxy}, &route), Status::OK()) << c.https_proxy;
    std::string chosen = route ? route->host + ":" + std::to_string(route->port) : "(direct)";
    EXPECT_EQ(chosen, c.proxy ? c.proxy : "(direct)")
        << c.url << " HTTPS_PROXY=" << c.https_proxy << " NO_PROXY=" << c.no_proxy;
  }
}

TEST(ChooseProxy, SchemesAndCredentials) {
  using Kind = ProxyRoute::Kind;
  struct Case {
    const char* https_proxy;
    Kind kind;
    const char* proxy;  // "host:port"
    const char* user;   // nullptr when the URL has none
    const char* password;
    const char* authorization;
  } cases[] = {
      {"http://al%40ice:pa%20ss@proxy.corp:3128/", Kind::kHttp, "proxy.corp:3128", "al@ice",
       "pa ss", "Basic YWxAaWNlOnBhIHNz"},
      {"proxy.corp:3128", Kind::kHttp, "proxy.corp:3128", nullptr, "", ""},
      {"https://proxy.corp", Kind::kHttps, "proxy.corp:443", nullptr, "", ""},
      {"HTTPS://u@10.1.1.1:8443", Kind::kHttps, "10.1.1.1:8443", "u", "", "Basic dTo="},
      {"socks5://proxy.corp", Kind::kSocks5, "proxy.corp:1080", nullptr, "", ""},
      {"socks5h://al:pw@proxy.corp:9050", Kind::kSocks5, "proxy.corp:9050", "al", "pw",
       "Basic YWw6cHc="},
      // Go reads an unknown scheme as a host name after "http://".
      {"socks4://proxy.corp:1080", Kind::kHttp, "socks4:80", nullptr, "", ""},
  };
  RequestUrl url;
  ASSERT_EQ(ParseRequestUrl("PUT", "https://svc.example:8443/v3/tlskey/refresh", &url),
            Status::OK());
  for (const Case& c : cases) {
    std::optional<ProxyRoute> route;
    ASSERT_EQ(ChooseProxy(url, {c.https_proxy, ""}, &route), Status::OK()) << c.https_proxy;
    ASSERT_TRUE(route) << c.https_proxy;
    EXPECT_EQ(route->kind, c.kind) << c.https_proxy;
    EXPECT_EQ(route->host + ":" + std::to_string(route->port), c.proxy) << c.https_proxy;
    EXPECT_EQ(route->has_user, c.user != nullptr) << c.https_proxy;
    EXPECT_EQ(route->user, c.user ? c.user : "") << c.https_proxy;
    EXPECT_EQ(route->password, c.password) << c.https_proxy;
    EXPECT_EQ(ProxyAuthorization(*route), c.authorization) << c.https_proxy;
  }
}

// A proxy setting that cannot be used fails the request; going direct would
// take the request around the proxy the user named. NO_PROXY still decides
// first.
TEST(ChooseProxy, UnusableSettingFails) {
  struct Case {
    const char* https_proxy;
    const char* error;
  } cases[] = {
      {"http://proxy corp",
       R"(invalid proxy address "http://proxy corp": parse "http://proxy corp": invalid character " " in host name)"},
      {"proxy:3128\n",
       R"(invalid proxy address "proxy:3128\n": parse "proxy:3128\n": net/url: invalid control character in URL)"},
      {"socks5://[::1",
       R"(invalid proxy address "socks5://[::1": parse "socks5://[::1": missing ']' in host)"},
      {"http://:3128", R"(invalid proxy address "http://:3128": missing host)"},
      {"http://proxy:99999", "proxyconnect tcp: dial tcp: address 99999: invalid port"},
      {"https://u:p@proxy:0065536", "proxyconnect tcp: dial tcp: address 0065536: invalid port"},
  };
  RequestUrl url;
  ASSERT_EQ(ParseRequestUrl("PUT", "https://svc.example:8443/v3/tlskey/refresh", &url),
            Status::OK());
  for (const Case& c : cases) {
    std::optional<ProxyRoute> route;
    EXPECT_EQ(ChooseProxy(url, {c.https_proxy, ""}, &route), Status::Error(c.error))
        << c.https_proxy;
    EXPECT_FALSE(route) << c.https_proxy;
    EXPECT_EQ(ChooseProxy(url, {c.https_proxy, "svc.example"}, &route), Status::OK())
        << c.https_proxy;
    EXPECT_FALSE(route) << c.https_proxy;
  }
  std::optional<ProxyRoute> route;
  ASSERT_EQ(ChooseProxy(url, {"http://proxy:003128", ""}, &route), Status::OK());
  EXPECT_EQ(route->port, 3128);
}

TEST(SystemRoots, EnvironmentFirstThenTheFirstBundleThatCanBeRead) {
  std::map<std::string, std::string> env;
  auto get_env = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  // Of the well-known bundles the disk holds those given, each reading as
  // its own name; the others are missing.
  auto disk_holding = [](const std::set<std::string>& held) {
    auto disk = std::make_unique<FaultyDisk>();
    for (const char* bundle : kWellKnownRootBundles) {
      if (held.count(bundle)) {
        disk->Serve(bundle, bundle);
      } else {
        disk->FailPath(bundle, ENOENT);
      }
    }
    return disk;
  };

  auto disk = disk_holding({"/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem"});
  SystemRoots roots = LocateSystemRoots(get_env, *disk);
  EXPECT_EQ(roots.file, "/etc/pki/tls/certs/ca-bundle.crt");
  EXPECT_EQ(roots.file_pem, "/etc/pki/tls/certs/ca-bundle.crt");
  EXPECT_TRUE(roots.dirs.empty());

  disk->FailPath("/etc/pki/tls/certs/ca-bundle.crt", EACCES);
  roots = LocateSystemRoots(get_env, *disk);
  EXPECT_EQ(roots.file + " " + roots.file_pem, "/etc/ssl/cert.pem /etc/ssl/cert.pem")
      << "a bundle that cannot be read is passed over";

  roots = LocateSystemRoots(get_env, *disk_holding({}));
  EXPECT_EQ(roots.file + roots.file_pem, "");

  // A bundle the environment names is the one used, readable or not.
  env = {{"SSL_CERT_FILE", "/my/roots.pem"}};
  disk = disk_holding({"/etc/ssl/cert.pem"});
  disk->Serve("/my/roots.pem", "my roots");
  roots = LocateSystemRoots(get_env, *disk);
  EXPECT_EQ(roots.file + " " + roots.file_pem, "/my/roots.pem my roots");
  disk->FailPath("/my/roots.pem", ENOENT);
  roots = LocateSystemRoots(get_env, *disk);
  EXPECT_EQ(roots.file + " " + roots.file_pem, "/my/roots.pem ");

  env = {{"SSL_CERT_DIR", "/a::/b"}};
  roots = LocateSystemRoots(get_env, *disk);
  EXPECT_EQ(roots.file, "");
  EXPECT_EQ(roots.dirs, (std::vector<std::string>{"/a", "/b"}));
}

// A DNS server that answers every question with "no such name".
class NoNameServer : public DnsTransport {
 public:
  Status Connect(const std::string&, bool, int,
                 std::unique_ptr<DnsConnection>* connection) override {
    *connection = std::make_unique<Connection>();
    return Status::OK();
  }

 private:
  class Connection : public DnsConnection {
   public:
    Status Send(std::string_view query) override {
      std::string reply(query);
      reply[2] = static_cast<char>(reply[2] | 0x80);  // a reply
      reply[3] = static_cast<char>(0x83);             // recursion available, no such name
      replies_.push_back(std::move(reply));
      return Status::OK();
    }
    Status Receive(std::string* reply) override {
      if (replies_.empty()) return Status::Error("i/o timeout");
      *reply = std::move(replies_.front());
      replies_.erase(replies_.begin());
      return Status::OK();
    }

   private:
    std::vector<std::string> replies_;
  };
};

// A fresh directory with a CA, a server identity for 127.0.0.1 and
// service.test, and a client key pair signed by the CA.
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = MakeIdentity("Test CA", "", nullptr, true);
    server_ = MakeIdentity("service", "IP:127.0.0.1,DNS:service.test,DNS:localhost", &ca_, false);
    client_ = MakeIdentity("user", "", &ca_, false);
    WriteFile(Path("ca.pem"), ca_.CertText());
    WriteFile(Path("cert.pem"), client_.CertText());
    WriteFile(Path("key.pem"), client_.KeyText());
    for (const char* name : kEnvironment) {
      if (const char* value = getenv(name)) saved_env_[name] = value;
      unsetenv(name);
    }
  }

  void TearDown() override {
    for (const char* name : kEnvironment) unsetenv(name);
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
  }

  // What the tests set: the proxy and the system roots.
  static constexpr const char* kEnvironment[] = {"HTTPS_PROXY", "https_proxy",   "NO_PROXY",
                                                 "no_proxy",    "SSL_CERT_FILE", "SSL_CERT_DIR"};

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  ClientTls ServiceCall() {
    ClientKeyPair pair;
    EXPECT_EQ(ClientKeyPair::Load(disk_, Path("cert.pem"), Path("key.pem"), &pair), Status::OK());
    return ServiceTls(pair, ca_.CertText());
  }

  // SendRequest, or SendRequestStreaming with a handler, looking names up
  // in a hosts file that knows localhost and service.test, then with a DNS
  // server that knows no name: never with the machine's resolver. The system
  // roots are read through disk.
  static Status SendThrough(Disk& disk, const HttpsRequest& request, const ClientTls& tls,
                            HttpsResponse* reply, const StreamHandler* handler = nullptr) {
    auto lookup = [](const std::string& host, std::vector<std::string>* addresses) {
      NoNameServer dns;
      const ResolverFiles files{"127.0.0.1 localhost service.test\n", "nameserver 192.0.2.53\n",
                                "kx-test"};
      return LookupHostWith(host, files, dns, addresses);
    };
    return SendRequestWith(disk, request, tls, lookup, handler, reply);
  }

  Status Send(const HttpsRequest& request, const ClientTls& tls, HttpsResponse* reply,
              const StreamHandler* handler = nullptr) {
    return SendThrough(disk_, request, tls, reply, handler);
  }

  // What a request that fails reports, or "OK".
  std::string ErrorOf(const HttpsRequest& request, const ClientTls& tls) {
    HttpsResponse reply;
    return Send(request, tls, &reply).ToString();
  }

  std::string Url(const TlsTestServer& server, const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server.port()) + path;
  }

  TempDir dir_;
  RealDisk disk_;
  Identity ca_, server_, client_;
  std::map<std::string, std::string> saved_env_;
};

TEST_F(HttpsTest, KeyPairLoadingReportsLikeGo) {
  ClientKeyPair pair;
  auto error = [&](const std::string& cert, const std::string& key) {
    return ClientKeyPair::Load(disk_, Path(cert), Path(key), &pair).ToString();
  };
  EXPECT_EQ(error("missing.pem", "key.pem"),
            "open " + Path("missing.pem") + ": no such file or directory");

  Identity other = MakeIdentity("other", "", nullptr, false);
  WriteFile(Path("other-key.pem"), other.KeyText());
  EXPECT_EQ(error("cert.pem", "other-key.pem"), "tls: private key does not match public key");

  WriteFile(Path("empty.pem"), "not pem\n");
  EXPECT_EQ(error("cert.pem", "empty.pem"), "tls: failed to find any PEM data in key input");
  EXPECT_EQ(error("empty.pem", "key.pem"), "tls: failed to find any PEM data in certificate input");

  // An encrypted key is refused, never prompted for.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, client_.key.get(), EVP_aes_128_cbc(), nullptr, 0, nullptr,
                           const_cast<char*>("secret"));
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  WriteFile(Path("encrypted.pem"), std::string(data, static_cast<size_t>(size)));
  BIO_free(bio);
  EXPECT_EQ(error("cert.pem", "encrypted.pem"), "tls: failed to parse private key");
  EXPECT_TRUE(pair.empty()) << "a failed load fills nothing";
}

TEST_F(HttpsTest, RoundTripWithClientCertificate) {
  TlsTestServer server(server_, ca_);
  server.Serve(
      {"HTTP/1.1 200 Fine Thanks\r\nContent-Type: application/json\r\nX-B: 2\r\n"
       "X-A: 1\r\nContent-Length: 7\r\n\r\n[1,2,3]"});
  HttpsResponse reply;
  Status sent =
      Send({"GET", Url(server, "/v3/containers/json?group=a+b"), {{"x-auth-token", "tok"}}, ""},
           ServiceCall(), &reply);
  const auto& received = server.Finish();

  ASSERT_EQ(sent, Status::OK());
  EXPECT_EQ(reply.status_code, 200);
  EXPECT_EQ(reply.status, "200 Fine Thanks");
  EXPECT_EQ(reply.body, "[1,2,3]");
  EXPECT_EQ(reply.headers, (HeaderList{{"Content-Type", "application/json"},
                                       {"X-B", "2"},
                                       {"X-A", "1"},
                                       {"Content-Length", "7"}}));
  EXPECT_TRUE(received.client_cert_verified);
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(received.request,
            "GET /v3/containers/json?group=a+b HTTP/1.1\r\nHost: " + host +
                "\r\nUser-Agent: kx\r\nX-Auth-Token: tok\r\nAccept-Encoding: gzip\r\n\r\n");
}

// Bodies go out with their length; replies come back framed by a length,
// the chunked coding or the close, after any informational replies.
TEST_F(HttpsTest, BodiesAndTheirFraming) {
  const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  struct Case {
    const char* name;
    HttpsRequest request;  // its URL is the path alone
    std::string reply;
    const char* status;
    const char* body;
    const char* sent;  // a part of the request as the server received it
  } cases[] = {
      {"chunked",
       {"POST", "/g", {{"content-type", "application/json"}}, R"({"a":1})"},
       "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n"
       "X-Trailer: 1\r\n\r\n",
       "201 Created",
       "abcde",
       "Content-Type: application/json\r\nAccept-Encoding: gzip\r\nContent-Length: "
       "7\r\n\r\n{\"a\":1}"},
      // An empty PUT still says so, as Go's client does.
      {"no body",
       {"PUT", "/t", {}, ""},
       "HTTP/1.1 204 No Content\r\n\r\n",
       "204 No Content",
       "",
       "Content-Length: 0\r\n"},
      {"until close",
       {"GET", "/t", {}, ""},
       "HTTP/1.1 500 Internal Server Error\r\n\r\nuntil close",
       "500 Internal Server Error",
       "until close",
       "GET /t HTTP/1.1\r\n"},
      {"five informational replies",
       {"GET", "/t", {}, ""},
       kContinue + kContinue + "HTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" + kContinue +
           kContinue + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi",
       "200 OK",
       "hi",
       "GET /t HTTP/1.1\r\n"},
      {"head lines ending in a bare LF",
       {"GET", "/t", {}, ""},
       "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi",
       "200 OK",
       "hi",
       "GET /t HTTP/1.1\r\n"},
  };
  for (Case& c : cases) {
    TlsTestServer server(server_, ca_);
    server.Serve({c.reply});
    c.request.url = Url(server, c.request.url);
    HttpsResponse reply;
    Status sent = Send(c.request, ServiceCall(), &reply);
    const std::string received = server.Finish().request;
    ASSERT_EQ(sent, Status::OK()) << c.name;
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    EXPECT_NE(received.find(c.sent), std::string::npos) << c.name << ": " << received;
  }
}

TEST_F(HttpsTest, TransportFailuresReadLikeGo) {
  const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    ServerScript script;
    uint64_t max_body_bytes;
    const char* cause;
  } cases[] = {
      {{"", false}, kMaxReplyBodyBytes, "EOF"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", false},
       kMaxReplyBodyBytes,
       "unexpected EOF"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", false},
       10,
       "http: response body is longer than 10 bytes"},
      {{kChunked + "6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n", false},
       10,
       "http: response body is longer than 10 bytes"},
      {{"HTTP/1.1 200 OK\r\nContent-Le", false}, kMaxReplyBodyBytes, "unexpected EOF"},
      {{kContinue + kContinue + kContinue + kContinue + kContinue + kContinue, false},
       kMaxReplyBodyBytes,
       "net/http: HTTP/1.x transport connection broken: net/http: too many 1xx informational "
       "responses"},
      {{kChunked + "5;" + std::string(8000, 'e') + "\r\nhello\r\n0\r\n\r\n", false},
       kMaxReplyBodyBytes,
       "header line too long"},
      {{kChunked + "5\r\nhello\r\n0\r\nX: " + std::string(8000, 't') + "\r\n\r\n", false},
       kMaxReplyBodyBytes,
       "http: suspiciously long trailer after chunked body"},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", false},
       kMaxReplyBodyBytes,
       "net/http: HTTP/1.x transport connection broken: unsupported transfer encoding: "
       "\"gzip, chunked\""},
  };
  for (const Case& c : cases) {
    TlsTestServer server(server_, ca_);
    server.Serve(c.script);
    HttpsRequest request{"GET", Url(server, "/x"), {}, ""};
    request.max_body_bytes = c.max_body_bytes;
    HttpsResponse reply;
    Status sent = Send(request, ServiceCall(), &reply);
    server.Finish();
    EXPECT_EQ(sent.ToString(), "Get \"" + request.url + "\": " + c.cause);
  }

  // A reset in the middle of the body.
  TlsTestServer resetting(server_, ca_);
  ServerScript reset_script{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true};
  resetting.Serve(reset_script);
  std::string reset_error = ErrorOf({"GET", Url(resetting, "/x"), {}, ""}, ServiceCall());
  resetting.Finish();
  EXPECT_EQ(reset_error.rfind("Get \"" + Url(resetting, "/x") + "\": read tcp 127.0.0.1:", 0), 0u)
      << reset_error;
  EXPECT_NE(reset_error.find(": read: connection reset by peer"), std::string::npos) << reset_error;

  // A port nobody listens on.
  std::string url;
  {
    TlsTestServer closed(server_, ca_);
    url = Url(closed, "/x");
  }
  std::string port = url.substr(url.rfind(':') + 1, url.find("/x") - url.rfind(':') - 1);
  EXPECT_EQ(ErrorOf({"DELETE", url, {}, ""}, ServiceCall()),
            "Delete \"" + url + "\": dial tcp 127.0.0.1:" + port + ": connect: connection refused");

  EXPECT_EQ(
      ErrorOf({"GET", "https://no-such-host.invalid/", {}, ""}, ServiceCall()),
      R"(Get "https://no-such-host.invalid/": dial tcp: lookup no-such-host.invalid on 192.0.2.53:53: no such host)");
  EXPECT_EQ(ErrorOf({"GET", url, {{"X-Auth-Token", "a\nb"}}, ""}, ServiceCall()),
            "Get \"" + url + R"(": net/http: invalid header field value for "X-Auth-Token")");
}

// The server's chain must end in a trusted root and its certificate must
// name the host of the URL. A final dot on the host does not go out in the
// server name, and the certificate may name the host without it, as Go
// allows.
TEST_F(HttpsTest, ServerMustProveItsName) {
  Identity stranger = MakeIdentity("stranger", "IP:127.0.0.1", nullptr, false);
  Identity elsewhere = MakeIdentity("elsewhere", "IP:127.0.0.2,DNS:other.test", &ca_, false);
  Identity dotted = MakeIdentity("dotted", "DNS:service.test.", &ca_, false);
  struct Case {
    const char* name;
    const Identity& server;
    const char* host;
    bool system_roots_only;
    const char* error;        // "" for none
    const char* server_name;  // sent in the handshake
  } cases[] = {
      {"a self-signed stranger", stranger, "127.0.0.1", false,
       "x509: certificate signed by unknown authority", ""},
      {"another address", elsewhere, "127.0.0.1", false,
       "x509: certificate is valid for 127.0.0.2, not 127.0.0.1", ""},
      {"another name", elsewhere, "service.test", false,
       "x509: certificate is valid for other.test, not service.test", ""},
      {"a name the certificate holds", server_, "localhost", false, "", "localhost"},
      {"that name with a final dot", server_, "service.test.", false, "", "service.test"},
      {"a certificate name with a final dot", dotted, "service.test.", false, "", "service.test"},
      {"only with a final dot", dotted, "service.test", false,
       "x509: certificate is valid for service.test., not service.test", ""},
      {"another name with a final dot", elsewhere, "service.test.", false,
       "x509: certificate is valid for other.test, not service.test.", ""},
      {"the stored CA not trusted", server_, "127.0.0.1", true,
       "x509: certificate signed by unknown authority", ""},
  };
  for (const Case& c : cases) {
    TlsTestServer server(c.server, ca_);
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    const std::string url =
        "https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/x";
    if (c.system_roots_only) setenv("SSL_CERT_FILE", Path("missing-roots.pem").c_str(), 1);
    HttpsResponse reply;
    Status sent = Send({"GET", url, {}, ""},
                       c.system_roots_only ? CertificateRequestTls() : ServiceCall(), &reply);
    unsetenv("SSL_CERT_FILE");
    const std::string server_name = server.Finish().server_name;
    EXPECT_EQ(sent.ToString(), *c.error ? "Get \"" + url + "\": " + c.error : "OK") << c.name;
    if (sent.ok()) {
      EXPECT_EQ(server_name, c.server_name) << c.name;
    }
  }
}

TEST_F(HttpsTest, CertificateRequestUsesSystemRootsAndTheProxy) {
  TlsTestServer proxy(server_, ca_);
  ServerScript script;
  script.act_as_proxy = true;
  script.reply = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}";
  proxy.Serve(script);
  setenv("SSL_CERT_FILE", Path("ca.pem").c_str(), 1);
  setenv("HTTPS_PROXY", ("http://user:pw@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  HttpsResponse reply;
  Status sent =
      Send({"PUT", "https://service.test:8443/v3/tlskey/refresh", {{"X-Auth-Token", "t"}}, ""},
           CertificateRequestTls(), &reply);
  unsetenv("SSL_CERT_FILE");
  const auto& received = proxy.Finish();

  ASSERT_EQ(sent, Status::OK());
  EXPECT_EQ(reply.status, "201 Created");
  EXPECT_EQ(received.connect_head,
            "CONNECT service.test:8443 HTTP/1.1\r\nHost: service.test:8443\r\n"
            "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
  EXPECT_FALSE(received.client_cert_verified);
  EXPECT_EQ(received.request.substr(0, received.request.find("\r\n")),
            "PUT /v3/tlskey/refresh HTTP/1.1");

  TlsTestServer refusing(server_, ca_);
  script.connect_reply = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";
  refusing.Serve(script);
  setenv("HTTPS_PROXY", ("127.0.0.1:" + std::to_string(refusing.port())).c_str(), 1);
  sent = Send({"PUT", "https://service.test:8443/x", {}, ""}, CertificateRequestTls(), &reply);
  refusing.Finish();
  EXPECT_EQ(sent.message(), R"(Put "https://service.test:8443/x": Proxy Authentication Required)");
}

// A loopback listener that never accepts nor speaks. Full, its one place in
// the accept queue is taken, so that a connect to it waits (its SYN is
// dropped); otherwise a few connections may wait there.
class SilentListener {
 public:
  SilentListener(const char* ip, uint16_t port, bool full) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(listener_, full ? 0 : 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (full) {
      filler_ = socket(AF_INET, SOCK_STREAM, 0);
      EXPECT_EQ(connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
  }
  ~SilentListener() {
    if (filler_ >= 0) close(filler_);
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
};

// The limits a client's settings set bound each step of setting a request
// up, and a step that passes its limit reads as Go's transport words it.
TEST_F(HttpsTest, LimitsBoundEachStepOfSettingUp) {
  using std::chrono::milliseconds;
  const SilentListener silent("127.0.0.1", 0, false);
  const SilentListener full("127.0.0.1", 0, true);
  const std::string silent_at = "127.0.0.1:" + std::to_string(silent.port());
  const std::string full_at = "127.0.0.1:" + std::to_string(full.port());
  const milliseconds kShort(300);
  struct Case {
    const char* name;
    std::string url;
    std::string proxy;  // HTTPS_PROXY, or none
    std::optional<milliseconds> ClientLimits::*limit;
    std::string cause;
  } cases[] = {
      {"connecting", "https://" + full_at + "/x", "", &ClientLimits::dial,
       "dial tcp " + full_at + ": i/o timeout"},
      {"the TLS handshake", "https://" + silent_at + "/x", "", &ClientLimits::tls_handshake,
       "net/http: TLS handshake timeout"},
      {"connecting to the proxy", "https://service.test:8443/x", "http://" + full_at,
       &ClientLimits::dial, "proxyconnect tcp: dial tcp " + full_at + ": i/o timeout"},
      {"the proxy's answer to CONNECT", "https://service.test:8443/x", "http://" + silent_at,
       &ClientLimits::proxy_connect, "context deadline exceeded"},
  };
  for (const Case& c : cases) {
    ClientTls tls = c.proxy.empty() ? ServiceCall() : CertificateRequestTls();
    tls.limits = ClientLimits();
    tls.limits.*c.limit = kShort;
    if (!c.proxy.empty()) setenv("HTTPS_PROXY", c.proxy.c_str(), 1);
    EXPECT_EQ(ErrorOf({"GET", c.url, {}, ""}, tls), "Get \"" + c.url + "\": " + c.cause) << c.name;
    unsetenv("HTTPS_PROXY");
  }
}

// The time to connect is shared among a name's addresses as Go's dialer
// shares it: each in turn gets an equal part of what is left, at least 2 s
// while that much is left. An address that takes its part leaves the next
// its own; one that takes all of the time leaves none.
TEST_F(HttpsTest, TheTimeToConnectIsSharedAmongTheAddresses) {
  using std::chrono::milliseconds;
  TlsTestServer server(server_, ca_);
  const SilentListener full("127.0.0.2", server.port(), true);
  const std::string url = "https://service.test:" + std::to_string(server.port()) + "/x";
  auto lookup = [](const std::string&, std::vector<std::string>* addresses) {
    *addresses = {"127.0.0.2", "127.0.0.1"};
    return Status::OK();
  };
  ClientTls tls = ServiceCall();
  HttpsResponse reply;

  tls.limits.dial = milliseconds(1000);
  EXPECT_EQ(
      SendRequestWith(disk_, {"GET", url, {}, ""}, tls, lookup, nullptr, &reply).ToString(),
      "Get \"" + url + "\": dial tcp 127.0.0.1:" + std::to_string(server.port()) + ": i/o timeout");

  server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
  tls.limits.dial = milliseconds(4200);
  EXPECT_EQ(SendRequestWith(disk_, {"GET", url, {}, ""}, tls, lookup, nullptr, &reply),
            Status::OK());
  server.Finish();
}

// "1a2b3c4d": the name of a certificate's files in a hashed directory, as
// OpenSSL's c_rehash makes them.
std::string SubjectHash(const Identity& identity) {
  char text[16];
  snprintf(text, sizeof text, "%08lx", X509_NAME_hash(X509_get_subject_name(identity.cert.get())));
  return text;
}

// The system roots are read through the disk the request is given: a bundle
// or a hashed directory that the disk alone holds is trusted, a bundle the
// disk refuses is not. Blocks other than certificates are passed over, and
// names that share a hash take the next number. A chain that ends in the
// stored CA reads no root, and the bundle is read once.
TEST_F(HttpsTest, SystemRootsAreReadThroughTheGivenDisk) {
  const Identity root = MakeIdentity("Disk Root", "", nullptr, true);
  const Identity other_root = MakeIdentity("Other Root", "", nullptr, true);
  const Identity server = MakeIdentity("service", "IP:127.0.0.1", &root, false);
  // Never written: only the disk holds them.
  const std::string bundle = Path("roots.pem");
  const std::string hashed = Path("hashed") + "/" + SubjectHash(root);
  struct Case {
    const char* name;
    std::string cert_file, cert_dir;
    std::map<std::string, std::string> served;
    std::string refused;
    const char* error;  // "" for none
  } cases[] = {
      {"a bundle",
       bundle,
       "",
       {{bundle, other_root.CertText() + other_root.KeyText() + root.CertText()}},
       "",
       ""},
      {"the bundle refused",
       bundle,
       "",
       {{bundle, root.CertText()}},
       bundle,
       "x509: certificate signed by unknown authority"},
      {"a hashed directory after an empty one",
       "",
       Path("empty") + ":" + Path("hashed"),
       {{hashed + ".0", other_root.CertText()}, {hashed + ".1", root.CertText()}},
       "",
       ""},
  };
  for (const Case& c : cases) {
    TlsTestServer tls_server(server, ca_);
    tls_server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    if (!c.cert_file.empty()) setenv("SSL_CERT_FILE", c.cert_file.c_str(), 1);
    if (!c.cert_dir.empty()) setenv("SSL_CERT_DIR", c.cert_dir.c_str(), 1);
    FaultyDisk disk;
    for (const auto& [path, contents] : c.served) disk.Serve(path, contents);
    if (!c.refused.empty()) disk.FailPath(c.refused, EACCES);
    HttpsResponse reply;
    const std::string url = Url(tls_server, "/x");
    Status sent = SendThrough(disk, {"GET", url, {}, ""}, CertificateRequestTls(), &reply);
    tls_server.Finish();
    EXPECT_EQ(sent.ToString(), *c.error ? "Get \"" + url + "\": " + c.error : "OK") << c.name;
  }

  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  unsetenv("SSL_CERT_DIR");
  FaultyDisk disk;
  disk.Serve(bundle, ca_.CertText());
  for (bool stored_ca : {true, false}) {
    TlsTestServer tls_server(server_, ca_);
    tls_server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    HttpsResponse reply;
    const ClientTls tls = stored_ca ? ServiceCall() : CertificateRequestTls();
    EXPECT_EQ(SendThrough(disk, {"GET", Url(tls_server, "/x"), {}, ""}, tls, &reply), Status::OK());
    tls_server.Finish();
    EXPECT_EQ(disk.calls(DiskOp::kReadFile), stored_ca ? 0 : 1) << "stored CA: " << stored_ca;
  }
}

// As Go's client: gzip is asked for on the wire unless the caller chose a
// coding or a range, or sends HEAD, and a reply is decoded only when it was
// asked for, its head then without the coding and the coded length.
TEST_F(HttpsTest, GzipIsAskedForAndDecodedAsGoDoes) {
  const std::string hi_gzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\xc8\x04\x00\xac\x2a\x93\xd8\x02\x00\x00\x00",
      22);
  const std::string coded_head =
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 22\r\nX-A: 1\r\n\r\n";
  const HeaderList as_sent = {{"Content-Encoding", "gzip"}, {"Content-Length", "22"}, {"X-A", "1"}};
  struct Case {
    const char* method;
    HeaderList headers;
    bool asks;  // "Accept-Encoding: gzip" added on the wire
    std::string body;
    HeaderList reply_headers;
  } cases[] = {
      {"GET", {}, true, "hi", {{"X-A", "1"}}},
      {"GET", {{"Accept-Encoding", "identity"}}, false, hi_gzip, as_sent},
      {"GET", {{"Range", "bytes=0-"}}, false, hi_gzip, as_sent},
      {"HEAD", {}, false, "", as_sent},
  };
  for (const Case& c : cases) {
    TlsTestServer server(server_, ca_);
    server.Serve({c.method == std::string("HEAD") ? coded_head : coded_head + hi_gzip});
    HttpsResponse reply;
    Status sent = Send({c.method, Url(server, "/x"), c.headers, ""}, ServiceCall(), &reply);
    std::string request = server.Finish().request;
    ASSERT_EQ(sent, Status::OK()) << c.method;
    EXPECT_EQ(request.find("Accept-Encoding: gzip\r\n") != std::string::npos, c.asks) << request;
    EXPECT_EQ(reply.body, c.body) << request;
    EXPECT_EQ(reply.headers, c.reply_headers) << request;
  }
}

TEST_F(HttpsTest, StreamingHandsChunksOverAsTheyArrive) {
  TlsTestServer server(server_, ca_);
  std::string log(200000, 'x');
  server.Serve(
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(log.size()) + "\r\n\r\n" + log});
  std::string streamed;
  int chunks = 0;
  std::string seen_status;
  StreamHandler handler{[&](const HttpsResponse& head) {
                          seen_status = head.status;
                          return head.status_code == 200;
                        },
                        [&](std::string_view chunk) {
                          streamed.append(chunk);
                          ++chunks;
                          return true;
                        }};
  HttpsRequest request{"GET", Url(server, "/logs"), {}, ""};
  request.max_body_bytes = 10;  // the bound applies to collected bodies only
  HttpsResponse reply;
  Status sent = Send(request, ServiceCall(), &reply, &handler);
  server.Finish();
  ASSERT_EQ(sent, Status::OK());
  EXPECT_EQ(seen_status, "200 OK");
  EXPECT_EQ(streamed, log);
  EXPECT_GT(chunks, 1);
  EXPECT_EQ(reply.body, "");

  // Declined: the body is collected as usual.
  TlsTestServer failing(server_, ca_);
  failing.Serve({"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"});
  sent = Send({"GET", Url(failing, "/logs"), {}, ""}, ServiceCall(), &reply, &handler);
  failing.Finish();
  EXPECT_EQ(reply.body, "gone");
}

TEST_F(HttpsTest, StreamingStopsWhenTheReceiverWantsNoMore) {
  TlsTestServer server(server_, ca_);
  server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(2000000, 'x')});
  int chunks = 0;
  StreamHandler handler{[](const HttpsResponse&) { return true; },
                        [&](std::string_view) { return ++chunks < 2; }};
  HttpsResponse reply;
  Status sent = Send({"GET", Url(server, "/logs"), {}, ""}, ServiceCall(), &reply, &handler);
  server.Finish();
  EXPECT_EQ(sent, Status::OK());
  EXPECT_EQ(chunks, 2);
}

}  // namespace
}  // namespace kx
