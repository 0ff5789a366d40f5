#include "terminal/table.h"

#include <algorithm>

#include "platform/text/utf8.h"
#include "terminal/color.h"

namespace kx {

namespace {

constexpr std::string_view kCellGap = "   ";

size_t VisibleWidth(std::string_view cell) { return RuneCount(Decolorize(cell)); }

class PrintableTable : public Table {
 public:
  PrintableTable(Writer& out, std::vector<std::string> headers)
      : out_(out), headers_(std::move(headers)), max_sizes_(headers_.size(), 0) {}

  void Add(std::vector<std::string> row) override { rows_.push_back(std::move(row)); }

  void Print() override {
    for (const auto& row : rows_) Measure(row);
    Measure(headers_);

    if (!header_printed_) {
      std::vector<std::string> cells;
      for (const auto& header : headers_) cells.push_back(HeaderColor(header));
      out_.Write(Line(cells));
      header_printed_ = true;
    }
    for (auto& row : rows_) {
      if (!row.empty()) row[0] = TableContentHeaderColor(row[0]);
      out_.Write(Line(row));
    }
    rows_.clear();
  }

 private:
  void Measure(const std::vector<std::string>& row) {
    size_t columns = std::min(row.size(), max_sizes_.size());
    for (size_t i = 0; i < columns; ++i)
      max_sizes_[i] = std::max(max_sizes_[i], VisibleWidth(row[i]));
  }

  // Every cell but one in the last header column is filled to its column's
  // width; every cell, the last included, is followed by the gap.
  std::string Line(const std::vector<std::string>& cells) const {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) {
      line.append(cells[c]);
      if (c + 1 < headers_.size()) line.append(max_sizes_[c] - VisibleWidth(cells[c]), ' ');
      line.append(kCellGap);
    }
    line.push_back('\n');
    return line;
  }

  Writer& out_;
  const std::vector<std::string> headers_;
  std::vector<size_t> max_sizes_;
  bool header_printed_ = false;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::unique_ptr<Table> NewPrintableTable(Writer& out, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(out, std::move(headers));
}

}  // namespace kx
