// Elastic tab stops over one piece of text, laid out as Go's text/tabwriter
// lays it out with blanks as padding and no flags (the tab width then plays no
// part). A tab or vertical tab ends a cell; a line's last cell ends at its
// newline or form feed and belongs to no column. Tab-ended cells of adjacent
// lines form a column whose width is the widest cell, counted in code points
// (an invalid UTF-8 byte counts as one), plus padding, at least min_width;
// each cell is followed by blanks up to that width and the tab is not written.
// A line with no tab ends every column above it. Text between two 0xFF bytes
// is one piece of its cell: its tabs and newlines are plain text and the two
// 0xFF bytes are written but not counted. A form feed is written as a newline.
//
//   ElasticTabs("Date\t : now\n", 24, 1)  // "Date" + 20 blanks + " : now\n"
#ifndef KX_PLATFORM_TEXT_ELASTIC_TABS_H_
#define KX_PLATFORM_TEXT_ELASTIC_TABS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// The laid-out text, as a writer given `text` and then flushed would print it.
std::string ElasticTabs(std::string_view text, size_t min_width, size_t padding);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_ELASTIC_TABS_H_
