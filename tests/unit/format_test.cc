/*
 * Runs format strings and argument lists through FormatArgs and compares the text with what Go's
 * fmt produces. Each FormatCase row is one check, and the four instantiations group the rows:
 * plain verbs, quoting, widths and flags, and malformed formats. Two standalone tests cover
 * Sprintf and GoQuote. The Sprintf test shows that argument text is inserted as it is and never
 * parsed as a format.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

struct FormatCase {
  const char* format;
  // Each braced argument converts to a FormatArg. The rows show strings, signed and unsigned
  // integers, bools and string vectors all converting.
  std::vector<FormatArg> args;
  std::string expected;  // what Go 1.19's fmt.Sprintf gives
};

// The second element holds a space, so %v prints it as "[a b c]", where the boundary is invisible,
// while %q shows it as two quoted elements.
const std::vector<std::string> kList = {"a", "b c"};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, PrintsAsGoDoes) {
  const FormatCase& c = GetParam();
  // Parameterized rows carry no names, so the format string is streamed into the failure message
  // to identify the row that failed.
  EXPECT_EQ(FormatArgs(c.format, c.args), c.expected) << "format: " << c.format;
}

// The last two rows are the 64-bit extremes. INT64_MIN has no positive int64 counterpart, so its
// magnitude cannot be taken by negating it as a signed value.
INSTANTIATE_TEST_SUITE_P(
    Verbs, FormatTest,
    ::testing::Values(
        FormatCase{"plain", {}, "plain"}, FormatCase{"%s and %v", {"x", "y"}, "x and y"},
        FormatCase{"%d/%v/%d", {42, -7, 0}, "42/-7/0"},
        FormatCase{"%v %t", {true, false}, "true false"}, FormatCase{"%v", {kList}, "[a b c]"},
        FormatCase{"%s", {std::vector<std::string>{}}, "[]"},
        FormatCase{"%q", {kList}, "[\"a\" \"b c\"]"}, FormatCase{"100%%", {}, "100%"},
        FormatCase{"%d", {18446744073709551615ULL}, "18446744073709551615"},
        FormatCase{"%d", {static_cast<long long>(INT64_MIN)}, "-9223372036854775808"}));

// Raw literals hold the expected escapes as plain text. Invalid UTF-8 bytes come out as \x
// escapes, and %+q escapes even printable non-ASCII. An integer under %q is quoted as a rune in
// single quotes; -1 and the surrogate 0xD800 are not valid code points and print as U+FFFD. A
// single quote is escaped only inside a rune literal.
INSTANTIATE_TEST_SUITE_P(
    Quoting, FormatTest,
    ::testing::Values(
        FormatCase{"%q", {"say \"hi\"\\"}, R"("say \"hi\"\\")"},
        FormatCase{"%q", {std::string("\x00\x7f\n\t\a\b\f\r\v", 9)}, R"("\x00\x7f\n\t\a\b\f\r\v")"},
        FormatCase{"%q", {"h\xC3\xA9llo \xF0\x9F\x98\x80"}, "\"h\xC3\xA9llo \xF0\x9F\x98\x80\""},
        // No-break space and zero-width space are not printable; U+FFFD is.
        FormatCase{"%q", {"\xC2\xA0\xE2\x80\x8B\xEF\xBF\xBD"}, "\"\\u00a0\\u200b\xEF\xBF\xBD\""},
        FormatCase{"%q", {"bad\xFF\xC3"}, R"("bad\xff\xc3")"},
        FormatCase{"%+q", {"h\xC3\xA9"}, R"("h\u00e9")"}, FormatCase{"%q", {65}, "'A'"},
        FormatCase{"%q", {0x1F600}, "'\xF0\x9F\x98\x80'"}, FormatCase{"%q", {-1}, "'\xEF\xBF\xBD'"},
        FormatCase{"%q", {0xD800}, "'\xEF\xBF\xBD'"}, FormatCase{"%q", {"'"}, R"("'")"},
        FormatCase{"%q", {39}, R"('\'')"}));

// Widths and precisions count code points, not bytes. The zero flag pads strings with zeros but is
// dropped with the minus flag and when %d has a precision. %.0d of zero prints nothing. On a list
// the width applies to each element: with %3v, "a" becomes "  a", and "b c" already has three
// characters.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndFlags, FormatTest,
    ::testing::Values(FormatCase{"%-5s|", {"ab"}, "ab   |"},
                      FormatCase{
                          "%5s|", {"h\xC3\xA9"}, "   h\xC3\xA9|"},  // width counts code points
                      FormatCase{"%05s", {"ab"}, "000ab"},
                      FormatCase{"%.2s", {"h\xC3\xA9llo"}, "h\xC3\xA9"},
                      FormatCase{"%5.1s|", {"xyz"}, "    x|"}, FormatCase{"%05d", {-42}, "-0042"},
                      FormatCase{"%-05d|", {5}, "5    |"}, FormatCase{"%+d % d", {5, 5}, "+5  5"},
                      FormatCase{"%+v", {5}, "5"}, FormatCase{"%8.3d|", {5}, "     005|"},
                      FormatCase{"%08.3d|", {5}, "     005|"}, FormatCase{"%.0d|", {0}, "|"},
                      FormatCase{"%3v", {kList}, "[  a b c]"}, FormatCase{"%05t", {true}, "0true"},
                      FormatCase{"%5q", {"a"}, "  \"a\""}));

// A verb with no argument left prints %!verb(MISSING). Leftover arguments are listed once at the
// end, with Go type names. A verb that does not fit its argument's type prints the type and value.
// In "%-5" the flags end the string before any verb, so the format prints NOVERB and "x" becomes
// extra. The same happens to the width in "%100000000d".
INSTANTIATE_TEST_SUITE_P(
    Mistakes, FormatTest,
    ::testing::Values(
        FormatCase{"%s %s", {"x"}, "x %!s(MISSING)"}, FormatCase{"%d", {}, "%!d(MISSING)"},
        FormatCase{"%s", {"x", 5, true, kList}, "x%!(EXTRA int=5, bool=true, []string=[a b c])"},
        FormatCase{"%z", {"x"}, "%!z(string=x)"}, FormatCase{"%z", {}, "%!z(MISSING)"},
        FormatCase{"%d", {"x"}, "%!d(string=x)"}, FormatCase{"%s", {5}, "%!s(int=5)"},
        FormatCase{"%d", {true}, "%!d(bool=true)"},
        FormatCase{"%s", {18446744073709551615ULL}, "%!s(uint=18446744073709551615)"},
        FormatCase{"%d", {kList}, "[%!d(string=a) %!d(string=b c)]"},
        FormatCase{"%5z", {"x"}, "%!z(string=    x)"},
        FormatCase{"%\xC3\xA9", {"x"}, "%!\xC3\xA9(string=x)"},
        FormatCase{"50%", {}, "50%!(NOVERB)"},
        FormatCase{"%-5", {"x"}, "%!(NOVERB)%!(EXTRA string=x)"},
        FormatCase{"%.", {"x"}, "%!.(string=x)"},
        FormatCase{"%100000000d", {1}, "%!(NOVERB)%!(EXTRA int=1)"}));

TEST(FormatFillsOnce, ArgumentTextIsNeverReadAsAFormat) {
  // The argument holds %d, %s and %%, yet it comes out unchanged.
  EXPECT_EQ(Sprintf("reply: %s", "100%d %s %%"), "reply: 100%d %s %%");
  EXPECT_EQ(Sprintf("%v", std::vector<std::string>{"%s"}), "[%s]");
}

TEST(GoQuote, QuotesLikeStrconv) {
  EXPECT_EQ(GoQuote(""), "\"\"");
  EXPECT_EQ(GoQuote("tab\there"), R"("tab\there")");
  // A non-printable character above U+FFFF is escaped in the eight-digit \U form.
  EXPECT_EQ(GoQuote("\xF3\xA0\x80\x81"), R"("\U000e0001")");  // a tag character
}

}  // namespace
}  // namespace kx
