/*
 * Checks that CheckServiceHost accepts plain hosts, ports, IPv6 literals and path segments that
 * merely contain dots. It also checks that white space, control characters and exact "." or ".."
 * segments are refused. The message names the host by the first argument, not by the URL.
 */
#include "plugin/service_host_check.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TEST(CheckServiceHost, RefusesWhatWouldBreakTheFileOrLeaveTheCertificateDirectory) {
  const std::string kBlank = " holds white space or a control character.";
  const std::string kDots = " holds a \".\" or \"..\" path segment.";
  const struct {
    const char* service_url;
    std::string fault;  // empty: accepted
  } cases[] = {
      {"https://containers-api.ostrel.example", ""},
      {"https://h:9000/path", ""},
      {"https://[::1]", ""},
      {"https://h/.../..x/x../a.", ""},
      {"https://h:9000/", ""},
      {"https://containers-api.ostrel\r.example", kBlank},
      {"https://h\x1B[31m", kBlank},
      {"https://h/../../tmp/x", kDots},
      {"https://..", kDots},
      {"https://.", kDots},
      {"https://h/./x", kDots},
      {"https://http://..", kDots},
      // Written under "h/..:9000", but the stored host "h/.." reads from ~/.vor/certs.
      {"https://h/..:9000", kDots},
  };
  for (const auto& c : cases) {
    const Status status = CheckServiceHost("shown", c.service_url);
    // An accepted URL gives "OK", and a refused one gives the fault after the quoted name, e.g.
    // "The host \"shown\" holds a \".\" or \"..\" path segment."
    EXPECT_EQ(status.ToString(), c.fault.empty() ? "OK" : "The host \"shown\"" + c.fault)
        << c.service_url;
  }
}

}  // namespace
}  // namespace kx
