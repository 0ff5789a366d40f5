#include "plugin/cf_util.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "child_process.h"
#include "scoped_colors.h"
#include "terminal/ui.h"

namespace kx {
namespace {

using testing::RunInChild;
using testing::ScopedColors;

// Runs body under the dispatcher's recovery in a child process.
testing::ChildRun Recovered(const std::function<void()>& body) {
  return RunInChild([&] { recoverAndExit(body); });
}

TEST(Check, NoErrorReturnsAndPrintsNothing) {
  auto run = Recovered([] {
    check(Status::OK());
    StdUI().Say("after");
  });
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "after\n");
}

TEST(Check, ErrorTextIsPrintedUnchangedUnderFailed) {
  ScopedColors off(false);
  auto run = Recovered([] {
    StdUI().Ok();
    check(Status::Error("open 100%d%s: no such file"));
    StdUI().Say("never");
  });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "OK\nFAILED\nopen 100%d%s: no such file\n");
}

TEST(AuthErr, LoginStateMessageWithColoursOffAndOn) {
  const std::string before =
      "FAILED\nA problem occurred with your login state. Your session might have expired, "
      "or there might be a different problem. Use \"";
  {
    ScopedColors off(false);
    auto run = Recovered([] { authErr(); });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, before + "cf login\" to log in again.\n");
  }
  ScopedColors on(true);
  auto run = Recovered([] { authErr(); });
  EXPECT_EQ(run.output, "\x1B[1;31mFAILED\x1B[0m\n" + before.substr(7) +
                            "\x1B[1;33mcf login\x1B[0m\" to log in again.\n");
}

TEST(PrintErr, MessageEndsWithAnEmptyLine) {
  ScopedColors off(false);
  auto run = Recovered([] { printErr(); });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      "FAILED\nCommand was not supported. See 'cf kx help' for a list of supported commands.\n\n");
}

TEST(Recovery, UnexpectedFaultPrintsItsDescriptionWithoutFailed) {
  auto run = Recovered([] { throw std::out_of_range("index 7 out of range"); });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "index 7 out of range\n");
  auto other = Recovered([] { throw 42; });
  EXPECT_EQ(other.exit_status, 1);
  EXPECT_EQ(other.output, "unexpected error\n");
}

TEST(Recovery, AnEndingPrintsWhatItCarriesAndExitsWithItsStatus) {
  auto run = Recovered([] {
    StdUI().Say("before");
    throw CommandExit(3, "last words\n");
  });
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.output, "before\nlast words\n");
  auto quiet_success = Recovered([] { throw CommandExit(0); });
  EXPECT_EQ(quiet_success.exit_status, 0);
  EXPECT_EQ(quiet_success.output, "");
}

TEST(DebugLog, PrintsTitleAndBracketedValuesOnlyInDebugMode) {
  auto run = RunInChild([] {
    debugLog(false, "hidden", "x");
    debugLog(true, "url", "https://h/v3?a=%s");
    debugLog(true, "none");
    debugLog(true, "mixed", 7, std::vector<std::string>{"a", "b"}, "t", true);
  });
  EXPECT_EQ(run.output, "url [https://h/v3?a=%s]\nnone []\nmixed [7 [a b] t true]\n");
}

}  // namespace
}  // namespace kx
