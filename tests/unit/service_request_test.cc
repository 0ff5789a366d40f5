#include "plugin/service_request.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <filesystem>

#include "child_process.h"
#include "faulty_disk.h"
#include "plugin/cf_util.h"
#include "scoped_colors.h"
#include "temp_dir.h"
#include "tls_test_server.h"

namespace kx {
namespace {

using testing::FaultyDisk;
using testing::RunInChild;
using testing::ScopedColors;
using testing::ScopedHome;

const char kLoginState[] =
    "A problem occurred with your login state. Your session might have expired, or there might be "
    "a different problem. Use \"cf login\" to log in again.";

TEST(ServiceBaseUrl, PortAndApiVersionFollowTheHost) {
  EXPECT_EQ(serviceBaseUrl("https://containers.ostrel.example"),
            "https://containers.ostrel.example:8443/v3");
}

TEST(GroupUrl, NameIsOnePathSegment) {
  EXPECT_EQ(GroupUrl("https://h.example", "web"),
            "https://h.example:8443/v3/containers/groups/web");
  EXPECT_EQ(GroupUrl("https://h.example", "a/b?c#d%e f"),
            "https://h.example:8443/v3/containers/groups/a%2Fb%3Fc%23d%25e%20f");
}

TEST(ExpectStatus, SuccessCodeThenLoginStateThenBody) {
  ScopedColors off(false);
  struct Case {
    const char* status;
    const char* success_code;
    const char* body;
    int exit_status;
    std::string output;
  };
  const Case cases[] = {
      {"200 OK", "200", "ignored", 0, ""},
      {"204 No Content", "204", "", 0, ""},
      // The test looks for the code anywhere in the status text.
      {"500 Upstream said 200", "200", "", 0, ""},
      {"401 Unauthorized", "200", "token expired", 1, std::string("FAILED\n") + kLoginState + "\n"},
      // The success code wins over "401".
      {"201 Created (401 retried)", "201", "", 0, ""},
      {"200 OK", "204", "{\"removed\":true}", 1, "FAILED\n\n{\"removed\":true}\n\n"},
      {"404 Not Found", "200", "no group %s here (100%)", 1,
       "FAILED\n\nno group %s here (100%)\n\n"},
      {"502 Bad Gateway", "200", "", 1, "FAILED\n\n\n\n"},
  };
  for (const Case& c : cases) {
    auto run = RunInChild([&] {
      recoverAndExit([&] { ExpectStatus(ServiceReply{c.status, {}, c.body}, c.success_code); });
    });
    EXPECT_EQ(run.exit_status, c.exit_status) << c.status;
    EXPECT_EQ(run.output, c.output) << c.status;
  }
}

// Without a key pair nothing is sent, so this needs no server: the URL's host
// (after one "http://" or "https://", before the first ":" outside an IPv6
// literal's brackets) names the certificate directory.
TEST(Request, KeyPairOfTheUrlsHostIsLoadedBeforeAnythingIsSent) {
  ScopedColors off(false);
  const struct {
    const char* url;
    const char* cert_host;
  } cases[] = {
      {"https://svc.ostrel.example:8443/v3/containers/groups", "svc.ostrel.example"},
      {"http://svc.ostrel.example:8443/v3/containers/groups", "svc.ostrel.example"},
      {"https://[::1]:8443/v3/containers/groups", "[::1]"},
  };
  for (const auto& c : cases) {
    auto run = RunInChild([&] {
      setenv("HOME", "/nonexistent/home", 1);
      debugValue = true;
      RealDisk disk;
      recoverAndExit([&] { Request(disk, c.url, "GET", "", ""); });
    });
    EXPECT_EQ(run.exit_status, 1) << c.url;
    EXPECT_EQ(run.output, std::string("Cert:  [Load cert in /nonexistent/home/.vor/certs/") +
                              c.cert_host + "]\nFAILED\nError on loading client key pair.\n")
        << c.url;
  }
}

// A stored CA that cannot be read is named in the failure, after the pair
// loads and before anything is sent; root reads past permission bits, so the
// disk refuses it here.
TEST(Request, AnUnreadableStoredCaFailsNamingTheFile) {
  ScopedColors off(false);
  ScopedHome home;
  const std::string cert_dir = home.Path(".vor/certs/svc.ostrel.example");
  std::filesystem::create_directories(cert_dir);
  const testing::Identity ca = testing::MakeIdentity("CA", "", nullptr, true);
  const testing::Identity client = testing::MakeIdentity("user", "", &ca, false);
  testing::WriteFile(cert_dir + "/cert.pem", client.CertText());
  testing::WriteFile(cert_dir + "/key.pem", client.KeyText());
  testing::WriteFile(cert_dir + "/ca.pem", ca.CertText());
  auto run = RunInChild([&] {
    FaultyDisk disk;
    disk.FailPath(cert_dir + "/ca.pem", EACCES);
    recoverAndExit(
        [&] { Request(disk, "https://svc.ostrel.example:8443/v3/containers/groups", "GET"); });
  });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "FAILED\nopen " + cert_dir + "/ca.pem: permission denied\n");
}

}  // namespace
}  // namespace kx
