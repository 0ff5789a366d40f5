/*
 * Checks how the colour decision is made and applied. DecideColors settles it from the
 * NIMBARA_COLOR value, the user's request and a terminal flag. InitColorSupport stores a decision
 * that ColorsEnabled keeps reporting until InitColorSupport runs again, so tests change the
 * environment first and call it afterwards. ScopedColors fixes the stored choice for one test. The
 * role helpers wrap text in bold codes only while colours are on, and Decolorize is held to fixed
 * cases and to a regular expression over random text.
 */
#include "terminal/color.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>

#include "scoped_colors.h"

namespace kx {
namespace {

using testing::ScopedColors;

TEST(DecideColors, EnvironmentOverridesTheTerminalTest) {
  // Rows follow an order of precedence: an exact "true" or "false" in the environment wins, then
  // the user's word, then the terminal flag. So {"true", "false", false} gives true, and {"TRUE",
  // "", false} falls through to the terminal's false.
  struct Case {
    const char* nimbara_color;
    const char* user_asked;
    bool terminal;
    bool expected;
  } cases[] = {
      {"", "", true, true},       {"", "", false, false},
      {"true", "", false, true},  {"false", "", true, false},
      {"TRUE", "", false, false}, {"1", "", true, true},  // only the exact words count
      {"", "false", true, false}, {"true", "false", false, true},
      {"", "true", false, true},  {"false", "true", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideColors(c.nimbara_color, c.user_asked, c.terminal, true), c.expected)
        << "NIMBARA_COLOR=" << c.nimbara_color << " asked=" << c.user_asked
        << " terminal=" << c.terminal;
  }
  // With the fourth argument false the answer is false, even for inputs that give true in the
  // first row.
  EXPECT_FALSE(DecideColors("", "", true, false));
}

TEST(ColorSupport, DecisionIsFixedUntilInitRunsAgain) {
  ScopedColors on(true);
  setenv("NIMBARA_COLOR", "false", 1);
  EXPECT_TRUE(ColorsEnabled());
  InitColorSupport();
  EXPECT_FALSE(ColorsEnabled());
}

// The decision InitColorSupport makes with standard output on fd; descriptor
// 1 is put back afterwards.
bool ColorsWithStandardOutputOn(int fd) {
  // Buffered output is flushed first, so it reaches the real standard output and not the
  // redirected descriptor.
  std::fflush(stdout);
  // This copy of descriptor 1 is what lets dup2 put it back; without it, later test output would
  // go to the pty or the pipe.
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  InitColorSupport();
  const bool on = ColorsEnabled();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return on;
}

TEST(ColorSupport, OtherValuesLeaveItToTheTerminalTest) {
  // With NIMBARA_COLOR neither word, the terminal test decides.
  ScopedColors restore(false);
  setenv("NIMBARA_COLOR", "TRUE", 1);
  int terminal = -1, terminal_side = -1, pipe_ends[2] = {-1, -1};
  ASSERT_EQ(openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe(pipe_ends), 0);
  // "TRUE" is not an exact word, so the terminal test decides: the pseudo-terminal's second end
  // counts as a terminal, and the pipe's write end does not.
  EXPECT_TRUE(ColorsWithStandardOutputOn(terminal_side));
  EXPECT_FALSE(ColorsWithStandardOutputOn(pipe_ends[1]));
  for (int fd : {terminal, terminal_side, pipe_ends[0], pipe_ends[1]}) close(fd);
}

TEST(ColorRoles, WrapEachRoleInItsBoldCode) {
  ScopedColors on(true);
  EXPECT_EQ(SuccessColor("OK"), "\x1B[1;32mOK\x1B[0m");
  EXPECT_EQ(HeaderColor("Id"), "\x1B[1;38mId\x1B[0m");
  EXPECT_EQ(CommandColor("cf login"), "\x1B[1;33mcf login\x1B[0m");
  EXPECT_EQ(FailureColor("FAILED"), "\x1B[1;31mFAILED\x1B[0m");
  EXPECT_EQ(PromptColor(">"), "\x1B[1;36m>\x1B[0m");
  EXPECT_EQ(TableContentHeaderColor("a"), "\x1B[1;36ma\x1B[0m");
  EXPECT_EQ(WarningColor("50%s"), "\x1B[1;35m50%s\x1B[0m");
  EXPECT_EQ(ColorizeBold("x", 7), "\x1B[1;7mx\x1B[0m");
}

TEST(ColorRoles, LeaveTextUnchangedWhenColoursAreOff) {
  ScopedColors off(false);
  EXPECT_EQ(SuccessColor("OK"), "OK");
  EXPECT_EQ(CommandColor("cf %s"), "cf %s");
}

TEST(Decolorize, RemovesShortSequencesOnly) {
  // The pattern's class [m|K] also accepts '|', so "\x1B[12|" is removed as well.
  EXPECT_EQ(Decolorize("\x1B[1;36ma\x1B[0m b\x1B[m c\x1B[K d\x1B[12|e"), "a b c de");
  // These are kept: three digits, three parameters, an empty parameter, a final byte other than m,
  // K or '|', and the bare prefix.
  for (const char* kept :
       {"\x1B[123m", "\x1B[1;2;3m", "\x1B[38;5;208m", "\x1B[1;m", "\x1B[;1m", "\x1B[1x", "\x1B["}) {
    EXPECT_EQ(Decolorize(kept), kept);
  }
  EXPECT_EQ(Decolorize("\x1B\x1B[0mx\xFF"), "\x1Bx\xFF");
}

// The hand-written matcher must remove exactly what the pattern matches.
TEST(Decolorize, AgreesWithTheRegularExpression) {
  const std::regex pattern("\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  // Escape and bracket each appear twice, so random strings often begin sequences; the fixed seed
  // makes any failing input repeat.
  const std::string alphabet = "\x1B[\x1B[0129;;m|Kx";
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = random() % 14; n > 0; --n) text.push_back(alphabet[random() % alphabet.size()]);
    ASSERT_EQ(Decolorize(text), std::regex_replace(text, pattern, ""))
        << "input bytes: " << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kx
