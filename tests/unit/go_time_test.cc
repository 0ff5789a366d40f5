/*
 * Checks that GoTimeText turns seconds and nanoseconds since the epoch into Go's default time
 * text, in the zone that the TZ environment variable names. The fixture saves TZ before each test
 * and restores or unsets it afterwards, because setenv changes the whole process. Zones are given
 * as POSIX TZ strings, so no zone database files are involved.
 */
#include "platform/text/go_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kx {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class GoTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    if (old != nullptr) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  // This only sets the variable. Two zones are switched within one test, so GoTimeText must pick
  // up TZ at each call.
  static void UseZone(const char* zone) { setenv("TZ", zone, 1); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(GoTimeTest, UtcWithoutFraction) {
  UseZone("UTC");
  EXPECT_EQ(GoTimeText(0, 0), "1970-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(GoTimeText(1700000000, 0), "2023-11-14 22:13:20 +0000 UTC");
}

TEST_F(GoTimeTest, FractionKeepsSignificantDigitsOnly) {
  UseZone("UTC");
  struct Case {
    int32_t nanoseconds;
    const char* text;
  } cases[] = {
      {120000000, "1970-01-01 00:00:05.12 +0000 UTC"},
      {1, "1970-01-01 00:00:05.000000001 +0000 UTC"},
      {999999999, "1970-01-01 00:00:05.999999999 +0000 UTC"},
      {500, "1970-01-01 00:00:05.0000005 +0000 UTC"},
  };
  // Trailing zeros of the fraction are dropped: 120000000 ns prints as ".12" and 500 ns as
  // ".0000005". Zero nanoseconds prints no fraction at all.
  for (const Case& c : cases) EXPECT_EQ(GoTimeText(5, c.nanoseconds), c.text) << c.nanoseconds;
}

// A POSIX zone string gives the abbreviation and offset without any zone files.
TEST_F(GoTimeTest, ZoneWithAbbreviationAndNegativeOffset) {
  UseZone("EST5");
  EXPECT_EQ(GoTimeText(0, 0), "1969-12-31 19:00:00 -0500 EST");
  // POSIX offsets count west of UTC, so "-5:30" means 5:30 east of UTC and prints as +0530.
  UseZone("IST-5:30");
  EXPECT_EQ(GoTimeText(1700000000, 0), "2023-11-15 03:43:20 +0530 IST");
}

TEST_F(GoTimeTest, NumericZoneNameRepeatsTheOffset) {
  // Angle brackets quote a zone name made of a sign and digits, and that name is printed as given.
  UseZone("<+0530>-5:30");
  EXPECT_EQ(GoTimeText(1700000000, 0), "2023-11-15 03:43:20 +0530 +0530");
}

TEST_F(GoTimeTest, NowHasTheFullShape) {
  UseZone("UTC");
  std::string now = GoTimeTextNow();
  // 29 is the length of "1970-01-01 00:00:00 +0000 UTC", the shortest text with no fraction. Index
  // 4 holds the first date dash and index 10 the space before the time.
  ASSERT_GE(now.size(), 29u);
  EXPECT_EQ(now.substr(now.size() - 10), " +0000 UTC");
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], ' ');
}

}  // namespace
}  // namespace kx
