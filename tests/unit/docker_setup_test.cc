/*
 * Checks how shell words, the docker wrapper line, the docker argument lists and the setup
 * instructions are built. WordsAsTheShellSeesThem runs a line through /bin/sh and prints each
 * resulting word on its own line. The quoting tests compare that output with the original word, so
 * they test what the shell does rather than a fixed spelling. The instructions test builds its
 * expected text from a head, the export lines and a tail, once with colours off and once with them
 * on.
 */
#include "plugin/docker_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scoped_colors.h"

namespace kx {
namespace {

// What /bin/sh makes of a command line: each word on a line of its own.
std::string WordsAsTheShellSeesThem(const std::string& line) {
  // "set --" makes the words of line, as the shell parses them, the positional parameters, and the
  // loop prints each one followed by a newline.
  std::string command = "set -- " + line + "; for w in \"$@\"; do printf '%s\\n' \"$w\"; done";
  std::string quoted;
  // Inside single quotes nothing can be escaped, so each ' becomes '\'' (close, escaped quote,
  // reopen) before the whole command is wrapped for -c.
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* shell = popen(("/bin/sh -c '" + quoted + "'").c_str(), "r");
  // An empty result never equals a word plus "\n", so a failed popen makes the checks fail rather
  // than pass.
  if (!shell) return "";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, shell)) out.append(buffer, n);
  pclose(shell);
  return out;
}

TEST(ShellQuoteTest, LeavesPlainWordsAndQuotesTheRest) {
  EXPECT_EQ(ShellQuote("/home/u/.vor/certs/h.example/ca.pem"),
            "/home/u/.vor/certs/h.example/ca.pem");
  EXPECT_EQ(ShellQuote("h:8443"), "h:8443");
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShellQuote("/home/a b"), "'/home/a b'");
  // The quote ends the quoted part, is written escaped, and the quoting resumes: it's gives
  // 'it'\''s'.
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  for (std::string word :
       {"/home/a b/$(touch x)`id`", "it's \"q\" \\ *? ~ #", "-x\n;y", "'", "ü ü"}) {
    EXPECT_EQ(WordsAsTheShellSeesThem(ShellQuote(word)), word + "\n") << word;
  }
}

TEST(WrapperScriptTest, OneLinePassingItsArgumentsOn) {
  StoredCerts plain{"/h/c/ca.pem", "/h/c/cert.pem", "/h/c/key.pem", "r"};
  EXPECT_EQ(
      WrapperScript(plain, "h.example", "8443"),
      "docker --tlsverify --tlscacert=/h/c/ca.pem --tlscert=/h/c/cert.pem --tlskey=/h/c/key.pem "
      "-H=h.example:8443 \"$@\"\n");

  StoredCerts odd{"/home/o'neil x/ca.pem", "/home/o'neil x/cert.pem", "/home/o'neil x/key.pem",
                  "r"};
  // The trailing "$@" is cut off so that only the fixed words are compared.
  std::string line = WrapperScript(odd, "h", "8443");
  EXPECT_EQ(
      WordsAsTheShellSeesThem(line.substr(0, line.find(" \"$@\""))),
      "docker\n--tlsverify\n--tlscacert=/home/o'neil x/ca.pem\n--tlscert=/home/o'neil x/cert.pem\n"
      "--tlskey=/home/o'neil x/key.pem\n-H=h:8443\n");
}

TEST(DockerArgsTest, TheThreeRuns) {
  StoredCerts certs{"/c/ca.pem", "/c/cert.pem", "/c/key.pem", "reg.example"};
  EXPECT_EQ(DaemonTestArgs(), (std::vector<std::string>{"docker", "info"}));
  EXPECT_EQ(RegistryLoginArgs("reg.example"),
            (std::vector<std::string>{"docker", "login", "-u", "bearer", "--password-stdin",
                                      "reg.example"}));
  // Here each flag and its value are separate elements, unlike the joined --flag=value form in the
  // wrapper line.
  EXPECT_EQ(
      FinalCheckArgs(certs, "h", "8443"),
      (std::vector<std::string>{"docker", "--tlsverify", "--tlscacert", "/c/ca.pem", "--tlscert",
                                "/c/cert.pem", "--tlskey", "/c/key.pem", "-H", "h:8443"}));
}

const char kInstructionsHead[] =
    "\nYou can choose from two ways to use the Docker CLI with Ostrel Containers:\n"
    "\nOption 1: This option allows you to use \"%s\" for managing containers on Ostrel Containers "
    "while still "
    "using the Docker CLI directly to manage your local Docker host.\n"
    "\tUse this Cloud Foundry Ostrel Containers plug-in without affecting the local Docker "
    "environment:\n"
    "\n\tExample Usage:\n\tcf kx ps\n\tcf kx images\n"
    "\nOption 2: Use the Docker CLI directly. In this shell, override the local Docker environment "
    "to connect to "
    "Ostrel Containers by setting these variables. Copy and paste the following commands:\n"
    "\tNote: Only Docker commands followed by (Docker) are supported with this option. \n\n";
const char kInstructionsTail[] = "\n\n\tExample Usage:\n\tdocker ps\n\tdocker images\n\n";

std::string Expected(const std::string& command, const std::string& exports) {
  std::string head = kInstructionsHead;
  // A plain replace of the one %s keeps any "%" in the export lines literal, as the case paths
  // require.
  head.replace(head.find("%s"), 2, command);
  return head + exports + kInstructionsTail;
}

// With colours on, "cf kx" and each export line are coloured whole, the
// line end inside the colour; a "%" in a path is no format.
TEST(DockerInstructionsTest, ExactText) {
  struct Case {
    bool colors;
    std::string command, exports;
  };
  const Case cases[] = {
      {false, "cf kx",
       " \texport DOCKER_HOST=tcp://h.example:8443\n"
       " \texport DOCKER_CERT_PATH=/home/u/.vor/certs/h%s\n"
       " \texport DOCKER_TLS_VERIFY=1"},
      {true, "\x1b[1;33mcf kx\x1b[0m",
       " \x1b[1;33m\texport DOCKER_HOST=tcp://h.example:8443\n\x1b[0m"
       " \x1b[1;33m\texport DOCKER_CERT_PATH=/home/u/.vor/certs/h%s\n\x1b[0m"
       " \x1b[1;33m\texport DOCKER_TLS_VERIFY=1\x1b[0m"},
  };
  for (const Case& c : cases) {
    testing::ScopedColors colors(c.colors);
    EXPECT_EQ(DockerInstructions("h.example", "8443", "/home/u/.vor/certs/h%s"),
              Expected(c.command, c.exports))
        << "colours " << c.colors;
  }
}

}  // namespace
}  // namespace kx
