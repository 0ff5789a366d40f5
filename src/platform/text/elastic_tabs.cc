// Follows text/tabwriter's algorithm step for step, so that lines with tabs,
// newlines or 0xFF bytes in unexpected places come out as they do from Go.
#include "platform/text/elastic_tabs.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text/utf8.h"

namespace kx {
namespace {

constexpr char kEscape = '\xff';

struct Cell {
  size_t size = 0;    // bytes of text in the buffer
  int64_t width = 0;  // code points; may drop below zero for a lone 0xFF at the end
};

class TabLayout {
 public:
  TabLayout(size_t min_width, size_t padding)
      : min_width_(static_cast<int64_t>(min_width)), padding_(static_cast<int64_t>(padding)) {
    Reset();
  }

  void Write(std::string_view text) {
    size_t start = 0;  // first byte of text not yet in the buffer
    for (size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      if (in_escape_) {
        if (ch == kEscape) {
          Append(text.substr(start, i + 1 - start));
          start = i + 1;
          EndEscape();
        }
        continue;
      }
      if (ch == '\t' || ch == '\v' || ch == '\n' || ch == '\f') {
        Append(text.substr(start, i - start));
        UpdateWidth();
        start = i + 1;
        const size_t cells = TerminateCell();
        if (ch == '\n' || ch == '\f') {
          lines_.emplace_back();
          // A line without tabs closes every column, so all above it can go out.
          if (ch == '\f' || cells == 1) Flush();
        }
      } else if (ch == kEscape) {
        Append(text.substr(start, i - start));
        UpdateWidth();
        start = i;  // the 0xFF itself stays in the text
        in_escape_ = true;
      }
    }
    Append(text.substr(start));
  }

  void Flush() {
    if (cell_.size > 0) {
      if (in_escape_) EndEscape();
      TerminateCell();
    }
    Format(0, 0, lines_.size());
    Reset();
  }

  std::string TakeOutput() { return std::move(out_); }

 private:
  void Reset() {
    buf_.clear();
    measured_ = 0;
    cell_ = Cell{};
    in_escape_ = false;
    lines_.assign(1, {});
    widths_.clear();
  }

  void Append(std::string_view text) {
    buf_.append(text);
    cell_.size += text.size();
  }

  void UpdateWidth() {
    cell_.width += static_cast<int64_t>(RuneCount(std::string_view(buf_).substr(measured_)));
    measured_ = buf_.size();
  }

  void EndEscape() {
    UpdateWidth();
    cell_.width -= 2;  // the two 0xFF bytes take no room
    in_escape_ = false;
  }

  size_t TerminateCell() {
    lines_.back().push_back(cell_);
    cell_ = Cell{};
    return lines_.back().size();
  }

  void WritePadding(int64_t text_width, int64_t cell_width) {
    if (cell_width > text_width) out_.append(static_cast<size_t>(cell_width - text_width), ' ');
  }

  // Writes lines [line0, line1) with the column widths known so far; pos is
  // the buffer offset of the first cell's text. Returns the offset after them.
  size_t WriteLines(size_t pos, size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const std::vector<Cell>& line = lines_[i];
      for (size_t j = 0; j < line.size(); ++j) {
        const Cell& cell = line[j];
        out_.append(buf_, pos, cell.size);
        pos += cell.size;
        if (j < widths_.size()) WritePadding(cell.width, widths_[j]);
      }
      if (i + 1 == lines_.size()) {
        out_.append(buf_, pos, cell_.size);
        pos += cell_.size;
      } else {
        out_.push_back('\n');
      }
    }
    return pos;
  }

  // Finds the blocks of adjacent lines that share column widths_.size(),
  // sizes each block's column and recurses into the columns to its right.
  size_t Format(size_t pos, size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t line = line0; line < line1; ++line) {
      if (column + 1 >= lines_[line].size()) continue;  // the last cell is in no column
      pos = WriteLines(pos, line0, line);
      line0 = line;
      int64_t width = min_width_;
      for (; line < line1 && column + 1 < lines_[line].size(); ++line) {
        width = std::max(width, lines_[line][column].width + padding_);
      }
      widths_.push_back(width);
      pos = Format(pos, line0, line);
      widths_.pop_back();
      line0 = line;
    }
    return WriteLines(pos, line0, line1);
  }

  const int64_t min_width_;
  const int64_t padding_;
  std::string buf_;      // text of all cells, tabs and line ends removed
  size_t measured_ = 0;  // buf_ offset up to which cell_.width is counted
  Cell cell_;            // the cell being written
  bool in_escape_ = false;
  std::vector<std::vector<Cell>> lines_;
  std::vector<int64_t> widths_;  // widths of the columns left of the one being formatted
  std::string out_;
};

}  // namespace

std::string ElasticTabs(std::string_view text, size_t min_width, size_t padding) {
  TabLayout layout(min_width, padding);
  layout.Write(text);
  layout.Flush();
  return layout.TakeOutput();
}

}  // namespace kx
