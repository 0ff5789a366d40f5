/*
 * Checks the table printer's column widths, padding, colouring and printing in steps. LineRecorder
 * keeps each write as one element, so the expected lines also show that each row is written once.
 */
#include "terminal/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_colors.h"
#include "terminal/streams.h"

namespace kx {
namespace {

using testing::ScopedColors;

class LineRecorder : public Writer {
 public:
  void Write(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class TableTest : public ::testing::Test {
 protected:
  // Adds all rows, then prints once. The recorder keeps its lines across calls, which is why the
  // first test clears them between two calls.
  std::vector<std::string> PrintAll(std::vector<std::string> headers,
                                    std::vector<std::vector<std::string>> rows) {
    auto table = NewPrintableTable(out_, std::move(headers));
    for (auto& row : rows) table->Add(std::move(row));
    table->Print();
    return out_.lines;
  }
  ScopedColors colors_off_{false};
  LineRecorder out_;
};

using Lines = std::vector<std::string>;

// Each cell is padded to its column's width, then followed by three blanks. Cells in the last
// header column get only the three blanks. For example, column Id is as wide as "b22" (3
// characters), so "Id" gets 1 + 3 = 4 blanks, while "web" in the last column gets 3.
TEST_F(TableTest, ColumnsTakeTheirWidestCellAndEveryCellIsFollowedByThreeBlanks) {
  EXPECT_EQ(PrintAll({"Id", "Name"}, {{"a1", "web"}, {"b22", "db"}}),
            (Lines{"Id    Name   \n", "a1    web   \n", "b22   db   \n"}));
  out_.lines.clear();
  EXPECT_EQ(PrintAll({"Group Id", "N"}, {{"g", "long name"}}),
            (Lines{"Group Id   N   \n", "g          long name   \n"}));
}

// Column A's visible width is 2, from "éé" and from "ab" once the colour codes are stripped. So
// "A" and "\xFF" each get 1 + 3 = 4 blanks, while "éé" and the coloured "ab" get 3.
TEST_F(TableTest, WidthsCountCodePointsOfTheVisibleText) {
  // Two-byte characters count once; an invalid byte counts once; colour
  // sequences count nothing.
  EXPECT_EQ(PrintAll({"A", "B"},
                     {{"\xC3\xA9\xC3\xA9", "x"}, {"\xFF", "y"}, {"\x1B[1;33mab\x1B[0m", "z"}}),
            (Lines{"A    B   \n", "\xC3\xA9\xC3\xA9   x   \n", "\xFF    y   \n",
                   "\x1B[1;33mab\x1B[0m   z   \n"}));
}

// Print writes only what has not been printed yet, so the header appears once. "s" is padded to
// the width of "long", the row before it, with 3 + 3 = 6 blanks.
TEST_F(TableTest, HeaderPrintsOnceAndLaterRowsKeepEarlierWidths) {
  auto table = NewPrintableTable(out_, {"K", "V"});
  table->Print();
  table->Print();
  EXPECT_EQ(out_.lines, (Lines{"K   V   \n"}));
  table->Add({"long", "1"});
  table->Print();
  table->Add({"s", "2"});
  table->Print();
  EXPECT_EQ(out_.lines, (Lines{"K   V   \n", "long   1   \n", "s      2   \n"}));
}

// The eight-cell row just ends after "h" and its padding. "9" is in the last header column, so
// like the extra cell it gets only the three blanks.
TEST_F(TableTest, ShortRowsFillEveryCellAndExtraCellsPrintUnpadded) {
  std::vector<std::string> headers = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "longest9"};
  std::vector<std::string> eight = {"a", "b", "c", "d", "e", "f", "g", "h"};
  Lines lines = PrintAll(headers, {eight, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "extra"}});
  EXPECT_EQ(lines[1], "a    b    c    d    e    f    g    h    \n");
  EXPECT_EQ(lines[2], "1    2    3    4    5    6    7    8    9   extra   \n");
}

// Padding is measured on the visible text. "Id" is padded to the width of "a12" (1 + 3 blanks)
// after its closing colour code.
TEST(TableColors, HeaderAndFirstCellAreColouredWithoutChangingTheLayout) {
  ScopedColors on(true);
  LineRecorder out;
  auto table = NewPrintableTable(out, {"Id", "Name"});
  table->Add({"a12", "web"});
  table->Print();
  EXPECT_EQ(out.lines, (Lines{"\x1B[1;38mId\x1B[0m    \x1B[1;38mName\x1B[0m   \n",
                              "\x1B[1;36ma12\x1B[0m   web   \n"}));
}

}  // namespace
}  // namespace kx
