/*
 * Checks the small text helpers. Each one works on ASCII bytes only and leaves any other byte as
 * it is.
 */
#include "platform/text/strings.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Only A to Z change. '@', '[', '`' and '{' sit right next to the letter ranges and stay as they
// are. The bytes of multi-byte characters are never touched.
TEST(Strings, AsciiLowerLeavesEveryOtherByte) {
  EXPECT_EQ(AsciiLower("Content-TYPE 9_@[`{"), "content-type 9_@[`{");
  EXPECT_EQ(AsciiLower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // "ÉTé": the É stays
  EXPECT_TRUE(EqualFold("Content-Encoding", "content-ENCODING"));
  EXPECT_FALSE(EqualFold("gzip", "gzip "));
  EXPECT_FALSE(EqualFold("\xC3\x89", "\xC3\xA9"));  // "É" and "é": ASCII only
}

// ReplaceAll scans left to right and never overlaps matches. In "aaa", "aa" becomes "a" and the
// last 'a' is left, which gives "aa".
TEST(Strings, TrimAndReplace) {
  EXPECT_EQ(TrimPrefix("https://h", "https://"), "h");
  EXPECT_EQ(TrimPrefix("http://h", "https://"), "http://h");
  EXPECT_EQ(TrimPrefix("https://https://h", "https://"), "https://h") << "one prefix only";

  EXPECT_EQ(TrimAsciiSpace(" \t\n\v\f\rkey = v \r\n"), "key = v");
  EXPECT_EQ(TrimAsciiSpace(" \t "), "");
  EXPECT_EQ(TrimAsciiSpace("\xC2\xA0v\xC2\xA0"), "\xC2\xA0v\xC2\xA0")
      << "no-break spaces are not ASCII";

  EXPECT_EQ(ReplaceFirst("https://api.api.x", "api.", "c."), "https://c.api.x");
  EXPECT_EQ(ReplaceFirst("https://x", "api.", "c."), "https://x");
  EXPECT_EQ(ReplaceAll("https://api.rapid.x", "api", "downloads"),
            "https://downloads.rdownloadsd.x");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa") << "matches do not overlap";
}

// n separators give n+1 fields. So empty input still yields one empty field, and a leading or
// trailing separator yields an empty field at that end.
TEST(Strings, SplitKeepsEmptyFieldsAsGoDoes) {
  using Fields = std::vector<std::string_view>;
  EXPECT_EQ(Split("/bin::/usr/bin", ':'), (Fields{"/bin", "", "/usr/bin"}));
  EXPECT_EQ(Split(":a:", ':'), (Fields{"", "a", ""}));
  EXPECT_EQ(Split("a", ':'), Fields{"a"});
  EXPECT_EQ(Split("", ':'), Fields{""});
}

TEST(Strings, HexDigitValueOfEitherCase) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Each of these sits just outside a digit or letter range, or is a non-ASCII byte.
  for (char none : {'g', 'G', '/', ':', '@', '`', ' ', '\xC3'})
    EXPECT_EQ(HexDigitValue(none), -1) << none;
}

}  // namespace
}  // namespace kx
