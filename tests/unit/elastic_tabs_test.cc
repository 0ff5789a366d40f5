#include "platform/text/elastic_tabs.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

std::string Lay(const std::string& text) { return ElasticTabs(text, 24, 1); }

// Expected texts are Go's text/tabwriter output for the same input and settings.
TEST(ElasticTabsTest, PadsTheFirstCellToTheMinimumWidthOrOneBlankPastIt) {
  EXPECT_EQ(Lay("Date/Time\t : now\n"), "Date/Time" + Blanks(15) + " : now\n");
  EXPECT_EQ(Lay("abcdefghijklmnopqrstuvwx\t : v\n"),
            "abcdefghijklmnopqrstuvwx" + Blanks(1) + " : v\n");
  EXPECT_EQ(Lay("abcdefghijklmnopqrstuvwxyz\t : v\n"),
            "abcdefghijklmnopqrstuvwxyz" + Blanks(1) + " : v\n");
  EXPECT_EQ(Lay("T\t : 100%\n"), "T" + Blanks(23) + " : 100%\n");
}

TEST(ElasticTabsTest, CountsCodePointsAndEachInvalidByteAsOne) {
  EXPECT_EQ(Lay("Größe\t : x\n"), "Größe" + Blanks(19) + " : x\n");
  EXPECT_EQ(Lay("\xc3\xc3\t|\n"), "\xc3\xc3" + Blanks(22) + "|\n");
}

TEST(ElasticTabsTest, ATabOrVerticalTabInTheLastCellStartsAnotherCell) {
  const std::string expected = "T" + Blanks(23) + " : a" + Blanks(20) + "b\n";
  EXPECT_EQ(Lay("T\t : a\tb\n"), expected);
  EXPECT_EQ(Lay("T\t : a\vb\n"), expected);
}

TEST(ElasticTabsTest, AdjacentLinesWithTabsShareTheirColumn) {
  EXPECT_EQ(Lay("T\t : a\nb\tc\n"), "T" + Blanks(23) + " : a\nb" + Blanks(23) + "c\n");
  EXPECT_EQ(Lay("a\tb\n" + std::string(30, 'c') + "\td\n"),
            "a" + Blanks(30) + "b\n" + std::string(30, 'c') + " d\n");
  // A line without a tab ends the column; so does a form feed, written as a newline.
  EXPECT_EQ(Lay("a\tb\n\n" + std::string(30, 'c') + "\td\n"),
            "a" + Blanks(23) + "b\n\n" + std::string(30, 'c') + " d\n");
  EXPECT_EQ(Lay("a\tb\f" + std::string(30, 'c') + "\td\n"),
            "a" + Blanks(23) + "b\n" + std::string(30, 'c') + " d\n");
  EXPECT_EQ(Lay("T\t : a\nb\n"), "T" + Blanks(23) + " : a\nb\n");
}

TEST(ElasticTabsTest, TextWithoutATerminatedCellIsWrittenAsItIs) {
  EXPECT_EQ(Lay("plain\n"), "plain\n");
  EXPECT_EQ(Lay("plain"), "plain");
  EXPECT_EQ(Lay(""), "");
  EXPECT_EQ(Lay("a\t"), "a");  // a trailing tab's cell belongs to no column
}

TEST(ElasticTabsTest, TextBetweenTwoEscapeBytesIsOnePieceWhoseEscapesTakeNoRoom) {
  EXPECT_EQ(Lay("T\xff"
                "a\tb\xff\t : x\n"),
            "T\xff"
            "a\tb\xff" +
                Blanks(20) + " : x\n");
  // A lone escape byte at the end is written as it is.
  EXPECT_EQ(Lay("T\t : a\xff"
                "b\n"),
            "T" + Blanks(23) +
                " : a\xff"
                "b\n");
}

}  // namespace
}  // namespace kx
