// Feeds arbitrary text to what lays out the terminal's lines: Decolorize, the
// printable table and the elastic tab stop of the info report. Cells and
// values come from the service's replies, so any bytes must lay out without a
// crash and with the promised shape:
//   - Decolorize removes exactly the matches of its pattern (checked against
//     std::regex, which matches leftmost-first as Go's regexp does here);
//   - the table, read without its colours, is every cell padded to the widest
//     visible cell of its column, whatever the cells hold and whether colours
//     are on;
//   - the tab stop only drops tabs and adds blanks, and one report line is
//     its title, blanks to 24 code points, " : " and its value.
//
// Input: byte 0 chooses colours and the number of headers; the rest is cells
// separated by 0x00, with 0x01 ending a row and 0x02 printing the rows so far.
// The same bytes also go whole to the tab stop and Decolorize.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/elastic_tabs.h"
#include "platform/text/utf8.h"
#include "plugin/info_report.h"
#include "terminal/color.h"
#include "terminal/streams.h"
#include "terminal/table.h"

namespace {

using Row = std::vector<std::string>;

class StringWriter : public kx::Writer {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

void SetColors(bool on) {
  setenv("NIMBARA_COLOR", on ? "true" : "false", 1);
  kx::InitColorSupport();
}

void CheckDecolorize(std::string_view text) {
  static const std::regex pattern("\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  const std::string input(text);
  if (kx::Decolorize(text) != std::regex_replace(input, pattern, "")) std::abort();
}

size_t VisibleWidth(const std::string& cell) { return kx::RuneCount(kx::Decolorize(cell)); }

// What the table must print for these batches, colours removed. Widths only
// grow from one batch to the next; the header prints with the first.
std::string ExpectedTable(const Row& headers, const std::vector<std::vector<Row>>& batches) {
  std::vector<size_t> widths(headers.size(), 0);
  auto measure = [&](const Row& row) {
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], VisibleWidth(row[c]));
  };
  auto line = [&](const Row& row) {
    std::string text;
    for (size_t c = 0; c < row.size(); ++c) {
      text += kx::Decolorize(row[c]);
      if (c + 1 < headers.size()) text.append(widths[c] - VisibleWidth(row[c]), ' ');
      text += "   ";
    }
    return text + "\n";
  };
  std::string expected;
  for (size_t b = 0; b < batches.size(); ++b) {
    for (const Row& row : batches[b]) measure(row);
    measure(headers);
    if (b == 0) expected += line(headers);
    for (const Row& row : batches[b]) expected += line(row);
  }
  return expected;
}

void CheckTable(std::string_view input, bool colors, size_t header_count) {
  std::vector<Row> rows(1);
  std::vector<std::vector<Row>> batches(1);
  std::string cell;
  for (char c : input) {
    if (c == '\0' || c == '\x01' || c == '\x02') {
      rows.back().push_back(cell);
      cell.clear();
      if (c == '\x01') rows.emplace_back();
      if (c == '\x02') {
        batches.back().insert(batches.back().end(), rows.begin(), rows.end());
        batches.emplace_back();
        rows.assign(1, Row());
      }
    } else {
      cell.push_back(c);
    }
  }
  rows.back().push_back(cell);
  batches.back().insert(batches.back().end(), rows.begin(), rows.end());

  // The first cells name the columns.
  Row headers;
  std::vector<Row>& first = batches.front();
  while (headers.size() < header_count && !first.empty()) {
    Row& row = first.front();
    while (headers.size() < header_count && !row.empty()) {
      headers.push_back(row.front());
      row.erase(row.begin());
    }
    if (row.empty()) first.erase(first.begin());
  }

  SetColors(colors);
  StringWriter out;
  auto table = kx::NewPrintableTable(out, headers);
  for (const std::vector<Row>& batch : batches) {
    for (const Row& row : batch) table->Add(row);
    table->Print();
  }
  if (kx::Decolorize(out.text()) != ExpectedTable(headers, batches)) std::abort();
  if (!colors && out.text().find("\x1B[1;") != std::string::npos &&
      std::string_view(input).find("\x1B[1;") == std::string_view::npos) {
    std::abort();  // colours off adds no escape sequences
  }
}

std::string Without(std::string_view text, std::string_view dropped) {
  std::string kept;
  for (char c : text) {
    if (dropped.find(c) == std::string_view::npos) kept.push_back(c);
  }
  return kept;
}

void CheckTabStops(std::string_view text, size_t min_width, size_t padding) {
  const std::string laid_out = kx::ElasticTabs(text, min_width, padding);
  if (text.find('\xff') != std::string_view::npos) return;  // 0xFF quotes tabs: no simple rule
  if (text.find_first_of("\t\v\f") == std::string_view::npos && laid_out != text) std::abort();
  std::string form_feeds_as_newlines(text);
  for (char& c : form_feeds_as_newlines) {
    if (c == '\f') c = '\n';
  }
  if (Without(laid_out, " ") != Without(form_feeds_as_newlines, " \t\v")) std::abort();
}

void CheckInfoLine(std::string_view input) {
  const size_t split = input.size() / 3;
  const std::string title(input.substr(0, split));
  const std::string value(input.substr(split));
  const std::string line = kx::InfoLine(title, value);
  constexpr std::string_view kLayoutBytes = "\t\v\n\f\xff";
  if (title.find_first_of(kLayoutBytes) != std::string::npos) return;
  if (line.compare(0, title.size(), title) != 0) std::abort();
  if (value.find_first_of(kLayoutBytes) != std::string::npos) return;
  const size_t title_width = kx::RuneCount(title);
  const size_t blanks = title_width + 1 > 24 ? 1 : 24 - title_width;
  if (line != title + std::string(blanks, ' ') + " : " + value + "\n") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  CheckDecolorize(text);
  CheckTable(text, (control & 0x80) != 0, control & 0x07);
  CheckTabStops(text, (control >> 3) & 0x0F, control & 0x03);
  CheckInfoLine(text);
  return 0;
}
