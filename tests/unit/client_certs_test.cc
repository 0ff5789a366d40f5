#include "plugin/client_certs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/fs/disk.h"
#include "temp_dir.h"
#include "terminal/ui.h"

namespace kx {
namespace {

using testing::Permissions;
using testing::ReadFile;
using testing::ScopedHome;

TEST(UrlParsingTest, SplitsSchemeHostAndPort) {
  struct Case {
    std::string in, url, api, port;
  };
  const Case cases[] = {
      {"h.example", "https://h.example", "h.example", ""},
      {"https://h.example", "https://h.example", "h.example", ""},
      {"http://h.example:80", "http://h.example:80", "h.example", "80"},
      {"https://http://h", "https://http://h", "h", ""},
      {"h:9000/path", "https://h:9000/path", "h", "9000/path"},
      {"https://a:1:2", "https://a:1:2", "a:1", "2"},
      {"httpfoo", "httpfoo", "httpfoo", ""},
      {"", "https://", "", ""},
      {"[::1]", "https://[::1]", "[::1]", ""},
      {"https://[fe80::1]:9000", "https://[fe80::1]:9000", "[fe80::1]", "9000"},
      {"[::1]/x:9", "https://[::1]/x:9", "[::1]/x", "9"},
  };
  for (const Case& c : cases) {
    ParsedUrl parsed = urlParsing(c.in);
    EXPECT_EQ(parsed.url, c.url) << c.in;
    EXPECT_EQ(parsed.api, c.api) << c.in;
    EXPECT_EQ(parsed.port, c.port) << c.in;
  }
}

TEST(DefRegistryTest, DropsOnlyALeadingHttpsApi) {
  EXPECT_EQ(defRegistry("https://api.ng.example"), "registry.ng.example");
  EXPECT_EQ(defRegistry("https://containers-api.ng.example"),
            "registryhttps://containers-api.ng.example");
  EXPECT_EQ(defRegistry("http://api.x"), "registryhttp://api.x");
}

TEST(HidePrivateKeyTest, HidesEveryUserKeyValueAndKeepsTheRest) {
  struct Case {
    std::string body, shown;
  };
  const Case cases[] = {
      {R"({"ca_cert":"C","user_key":"SECRET","reg_host":"r"})",
       R"({"ca_cert":"C","user_key":"[PRIVATE DATA HIDDEN]","reg_host":"r"})"},
      {"{ \"USER_KEY\" : \"SECRET\" }\n", "{ \"USER_KEY\" : \"[PRIVATE DATA HIDDEN]\" }\n"},
      {R"({"user\u005fkey":"SECRET"})", R"({"user\u005fkey":"[PRIVATE DATA HIDDEN]"})"},
      // Keys the reader stores as user_key by Go's fold: the long s, the Kelvin sign.
      {"{\"u\xC5\xBF"
       "er_key\":\"S\",\"user_\\u212aey\":\"S\"}",
       "{\"u\xC5\xBF"
       "er_key\":\"[PRIVATE DATA HIDDEN]\",\"user_\\u212aey\":\"[PRIVATE DATA HIDDEN]\"}"},
      {R"({"user_key":"A","user_key":{"x":["S\"]}"]}})",
       R"({"user_key":"[PRIVATE DATA HIDDEN]","user_key":"[PRIVATE DATA HIDDEN]"})"},
      {R"({"user_key":12,"a":[1,{"user_key":"kept"}]})",
       R"({"user_key":"[PRIVATE DATA HIDDEN]","a":[1,{"user_key":"kept"}]})"},
      {R"({"user_keys":"x","a":null})", R"({"user_keys":"x","a":null})"},
      {"{}", "{}"},
      // Nothing the scanner cannot follow is shown: it may hold the key.
      {R"({"user_key":"SECRET")", "[PRIVATE DATA HIDDEN]"},
      {R"({"user_key":"SECRET"} trailing)", "[PRIVATE DATA HIDDEN]"},
      {R"({"user_key":{"a":"b"])", "[PRIVATE DATA HIDDEN]"},
      {"-----BEGIN PRIVATE KEY-----", "[PRIVATE DATA HIDDEN]"},
      {"", "[PRIVATE DATA HIDDEN]"},
  };
  for (const Case& c : cases) EXPECT_EQ(HidePrivateKey(c.body), c.shown) << c.body;
}

TEST(HidePrivateKeyTest, DeepNestingCostsNoStack) {
  std::string body = "{\"user_key\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
  EXPECT_EQ(HidePrivateKey(body), "{\"user_key\":\"[PRIVATE DATA HIDDEN]\"}");
}

// A HOME of its own for each test.
class GetCertsTest : public ::testing::Test {
 protected:
  static std::string Bundle(const std::string& user_key,
                            const std::string& reg_host = R"("reg.example")") {
    return R"({"ca_cert":"CA","server_cert":"SRV","user_cert":"CERT","user_key":)" + user_key +
           (reg_host.empty() ? "" : R"(,"reg_host":)" + reg_host) + "}";
  }

  // Runs getCerts; returns the failure message, or nothing when it stored the files.
  std::optional<std::string> Store(const std::string& body, StoredCerts* stored = nullptr) {
    ::testing::internal::CaptureStdout();
    std::optional<std::string> failure;
    try {
      StoredCerts result = getCerts(disk_, body, "https://h.example");
      if (stored) *stored = result;
    } catch (const CommandAbort& abort) {
      failure = abort.message();
    }
    output_ = ::testing::internal::GetCapturedStdout();
    return failure;
  }

  std::string Read(const std::string& name) const { return ReadFile(dir_ + "/" + name); }
  unsigned Mode(const std::string& name) const { return Permissions(dir_ + "/" + name); }

  ScopedHome home_dir_;
  const std::string home_ = home_dir_.path();
  const std::string dir_ = home_ + "/.vor/certs/h.example";
  RealDisk disk_;
  std::string output_;
};

TEST_F(GetCertsTest, StoresTheFourFilesByteForByte) {
  mode_t old_mask = umask(022);
  StoredCerts stored;
  EXPECT_EQ(Store(Bundle(R"("KEY\n")"), &stored), std::nullopt);
  umask(old_mask);
  EXPECT_EQ(output_, "Client certificates are being stored in " + dir_ + "...\n");
  EXPECT_EQ(stored.ca_path, dir_ + "/ca.pem");
  EXPECT_EQ(stored.cert_path, dir_ + "/cert.pem");
  EXPECT_EQ(stored.key_path, dir_ + "/key.pem");
  EXPECT_EQ(stored.reg_host, "reg.example");
  EXPECT_EQ(Read("ca.pem"), "CA");
  EXPECT_EQ(Read("server.pem"), "SRV");
  EXPECT_EQ(Read("cert.pem"), "CERT");
  EXPECT_EQ(Read("key.pem"), "KEY\n");
  EXPECT_EQ(Mode("ca.pem"), 0644u);
  EXPECT_EQ(Mode("key.pem"), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 4);
}

TEST_F(GetCertsTest, UnusableRepliesTouchNothing) {
  ASSERT_EQ(Store(Bundle(R"("OLD")")), std::nullopt);
  const std::string cert_failure = "The attempt to get certificates failed. Try again later.";
  auto registry_failure = [](const std::string& what) {
    return "The attempt to get certificates failed: the registry host " + what +
           ". Try again later.";
  };
  struct Case {
    std::string body;
    std::optional<std::string> message;  // nothing: any message of our own
  };
  const Case cases[] = {
      {Bundle(R"("")"), cert_failure},
      {Bundle("null"), cert_failure},
      {Bundle("42"), cert_failure},
      {Bundle(R"(["K"])"), cert_failure},
      {R"({"ca_cert":"CA","server_cert":"SRV","user_cert":"CERT","reg_host":"r"})", cert_failure},
      {Bundle(R"("K")", ""), std::nullopt},
      {Bundle(R"("K")", "null"), std::nullopt},
      {Bundle(R"("K")", "7"), std::nullopt},
      // The last word of `docker login` and a line of the configuration file.
      {Bundle(R"("K")", R"("")"), registry_failure("\"\" in the reply is empty")},
      {Bundle(R"("K")", R"("-H")"), registry_failure("\"-H\" in the reply begins with \"-\"")},
      {Bundle(R"("K")", R"("r\u0085x")"),
       registry_failure("\"r\\u0085x\" in the reply holds white space or a control character")},
      {Bundle(R"("K")", R"(" r")"),
       registry_failure("\" r\" in the reply holds white space or a control character")},
      {"", "unexpected end of JSON input"},
      {"[]", "json: cannot unmarshal array into Go value of type main.ClientCertBundle"},
      {"<html>", "invalid character '<' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> failure = Store(c.body);
    ASSERT_TRUE(failure) << c.body;
    if (c.message) {
      EXPECT_EQ(*failure, *c.message) << c.body;
    }
    EXPECT_EQ(output_, "FAILED\n") << c.body;
    EXPECT_EQ(Read("key.pem"), "OLD") << c.body;
    EXPECT_EQ(Read("ca.pem"), "CA") << c.body;
  }
}

TEST_F(GetCertsTest, ASecondStoreReplacesAllFour) {
  ASSERT_EQ(Store(Bundle(R"("OLD")")), std::nullopt);
  ASSERT_EQ(
      Store(
          R"({"ca_cert":"CA2","server_cert":"SRV2","user_cert":"CERT2","user_key":"NEW","reg_host":"r"})"),
      std::nullopt);
  EXPECT_EQ(Read("ca.pem") + Read("server.pem") + Read("cert.pem") + Read("key.pem"),
            "CA2SRV2CERT2NEW");
}

TEST_F(GetCertsTest, ADirectoryThatCannotBeMadeFailsWithItsError) {
  std::filesystem::create_directories(home_ + "/.vor");
  std::ofstream(home_ + "/.vor/certs") << "a file in the way";
  std::optional<std::string> failure = Store(Bundle(R"("K")"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "mkdir " + home_ + "/.vor/certs: not a directory");
}

}  // namespace
}  // namespace kx
