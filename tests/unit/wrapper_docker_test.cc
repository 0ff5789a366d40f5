/*
 * Checks that DockerArguments builds the docker command line. It emits four TLS flags naming files
 * in a certificate directory, then a host flag on port 8443, then the user's words without the
 * program name. A "run" not followed directly by "-it" gets "-d" inserted after it, and no other
 * word is changed or interpreted.
 */
#include "plugin/wrapper_docker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using Words = std::vector<std::string>;

// Builds the expected vector for the fixed certificate directory and endpoint of the first test,
// appending the user's words after the five fixed flags.
Words WithFlags(const Words& user_words) {
  Words want = {"--tlsverify", "--tlscacert=/h/.vor/certs/svc.example/ca.pem",
                "--tlscert=/h/.vor/certs/svc.example/cert.pem",
                "--tlskey=/h/.vor/certs/svc.example/key.pem", "-H=svc.example:8443"};
  want.insert(want.end(), user_words.begin(), user_words.end());
  return want;
}

// Matching is exact: "Run", "-ti" and split "-i" "-t" are not special, and an existing "-d" still
// gets a second one.
TEST(DockerArguments, DetachesRunUnlessInteractive) {
  const struct {
    Words args;
    Words user_words;
  } cases[] = {
      {{"kx", "run", "img"}, {"run", "-d", "img"}},
      {{"kx", "run", "-it", "img", "sh"}, {"run", "-it", "img", "sh"}},
      {{"kx", "run"}, {"run"}},
      // Only "-it" itself counts as interactive.
      {{"kx", "run", "-ti", "img"}, {"run", "-d", "-ti", "img"}},
      {{"kx", "run", "-i", "-t", "img"}, {"run", "-d", "-i", "-t", "img"}},
      {{"kx", "run", "-d", "img"}, {"run", "-d", "-d", "img"}},
      {{"kx", "ps", "-a"}, {"ps", "-a"}},
      {{"kx", "build", "-t", "x", "."}, {"build", "-t", "x", "."}},
      {{"kx", "rmi", "img"}, {"rmi", "img"}},
      {{"kx", "Run", "img"}, {"Run", "img"}},
      // The words are passed on as words: nothing in them is interpreted.
      {{"kx", "ps", "$(id)", "a b;c"}, {"ps", "$(id)", "a b;c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DockerArguments("/h/.vor/certs/svc.example", "https://svc.example", c.args),
              WithFlags(c.user_words))
        << testing::PrintToString(c.args);
  }
}

TEST(DockerArguments, HostLosesOneLeadingHttpsOnly) {
  Words args = {"kx", "ps"};
  // Index 4 is the host flag, right after the four TLS flags.
  EXPECT_EQ(DockerArguments("/c", "https://svc.example", args)[4], "-H=svc.example:8443");
  EXPECT_EQ(DockerArguments("/c", "https://https://svc.example", args)[4],
            "-H=https://svc.example:8443");
  EXPECT_EQ(DockerArguments("/c", "svc.example", args)[4], "-H=svc.example:8443");
}

}  // namespace
}  // namespace kx
