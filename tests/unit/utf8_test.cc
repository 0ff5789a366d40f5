/*
 * Exercises the UTF-8 helpers: counting runes, decoding one rune at a byte offset, trimming
 * Unicode white space, detecting white space or controls, and encoding code points. Invalid input
 * runs through every test. Each bad byte is treated as a rune of its own, and invalid code points
 * are replaced when encoded.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TEST(RuneCount, InvalidBytesCountOneEach) {
  struct Case {
    std::string text;
    size_t expected;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"h\xC3\xA9", 2},
      {"\xF0\x9F\x98\x80", 1},
      {"\xE2\x82", 2},          // truncated sequence
      {"\xC0\xAF", 2},          // overlong
      {"\xED\xA0\x80", 3},      // surrogate
      {"\xF4\x90\x80\x80", 4},  // past U+10FFFF
      {"\x80\xBF\xFF", 3},      // stray continuation and bad lead bytes
  };
  // For every malformed case the count equals the byte length, since each byte of a truncated,
  // overlong, surrogate or out-of-range sequence counts separately.
  for (const Case& c : cases)
    EXPECT_EQ(RuneCount(c.text), c.expected) << ::testing::PrintToString(c.text);
}

TEST(DecodeRune, ReturnsCodePointAndSize) {
  // The second argument is a byte offset, so decoding starts after the leading 'x'.
  DecodedRune euro = DecodeRune("x\xE2\x82\xAC", 1);
  EXPECT_EQ(euro.rune, U'\u20AC');
  EXPECT_EQ(euro.size, 3u);
  // A lead byte followed by a non-continuation byte yields kRuneError with size 1, so a caller
  // advancing by size resumes at the next byte.
  DecodedRune bad = DecodeRune("\xE2(", 0);
  EXPECT_EQ(bad.rune, kRuneError);
  EXPECT_EQ(bad.size, 1u);
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(TrimSpace(" \t\r\n x y \v\f"), "x y");
  // Multi-byte white-space sequences are stripped from both ends, not only ASCII ones.
  EXPECT_EQ(TrimSpace("\xC2\xA0\xE3\x80\x80word\xE2\x80\x8A\xC2\x85"), "word");
  EXPECT_EQ(TrimSpace("\xE2\x80\x8Bword"),
            "\xE2\x80\x8Bword");           // zero-width space is not white space
  EXPECT_EQ(TrimSpace("x\xA0"), "x\xA0");  // a lone byte is not U+00A0
  EXPECT_EQ(TrimSpace("  "), "");
}

TEST(HoldsSpaceOrControl, FindsWhiteSpaceAndControlsAnywhere) {
  // The embedded NUL needs an explicit length, or the string would stop at it.
  const std::string holding[] = {"a b",
                                 "a\nb",
                                 "\tab",
                                 "ab\r",
                                 "a\x7F",
                                 std::string("a\0b", 3),
                                 "a\xC2\x85",
                                 "a\xC2\xA0"
                                 "b",
                                 "\xC2\x9Bx",
                                 "x\xE3\x80\x80"};
  for (const std::string& text : holding)
    EXPECT_TRUE(HoldsSpaceOrControl(text)) << ::testing::PrintToString(text);
  // A lone invalid byte is not read as a control, and a zero-width space is neither white space
  // nor control.
  for (const char* text : {"", "registry.example:5000", "h\xC3\xA9", "a\x85", "\xE2\x80\x8Bx"}) {
    EXPECT_FALSE(HoldsSpaceOrControl(text)) << ::testing::PrintToString(text);
  }
}

TEST(AppendRune, EncodesAndReplacesInvalidValues) {
  std::string out;
  for (char32_t rune :
       {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}})
    AppendRune(&out, rune);
  // The surrogate and the value past the Unicode range each append the same replacement bytes.
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kx
