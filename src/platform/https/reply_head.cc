#include "platform/https/reply_head.h"

#include <vector>

#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

// One header field: its line and the lines that continue it (those that
// begin with a blank), each without its line end.
struct Field {
  std::vector<std::string_view> lines;

  bool Named(std::string_view name) const {
    const size_t colon = lines.front().find(':');
    return colon != std::string_view::npos && EqualFold(lines.front().substr(0, colon), name);
  }

  // As Go's textproto joins a folded value: the pieces trimmed, one space
  // between them.
  std::string Value() const {
    const std::string_view first = lines.front();
    const size_t colon = first.find(':');
    std::string value(
        TrimAsciiSpace(colon == std::string_view::npos ? "" : first.substr(colon + 1)));
    for (size_t i = 1; i < lines.size(); ++i) value += " " + std::string(TrimAsciiSpace(lines[i]));
    return value;
  }
};

// The status line and the fields of a head, line ends removed.
void SplitHead(std::string_view head, std::string_view* status_line, std::vector<Field>* fields) {
  std::vector<std::string_view> lines = Split(head, '\n');
  // The empty line that closes the head, and the nothing after its end.
  lines.resize(lines.size() >= 2 ? lines.size() - 2 : 0);
  for (std::string_view& line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  *status_line = lines.empty() ? std::string_view() : lines.front();
  for (size_t i = 1; i < lines.size(); ++i) {
    const bool continued = lines[i].starts_with(' ') || lines[i].starts_with('\t');
    if (continued && !fields->empty()) {
      fields->back().lines.push_back(lines[i]);
    } else {
      fields->push_back({{lines[i]}});
    }
  }
}

// Go 1.19's parseTransferEncoding, for a reply: which field Beast must not
// see, or why the reply is refused.
Status JudgeTransferCoding(std::string_view status_line, const std::vector<Field>& fields,
                           std::string_view* dropped) {
  std::vector<std::string> codings;
  for (const Field& field : fields) {
    if (field.Named("Transfer-Encoding")) codings.push_back(field.Value());
  }
  if (codings.empty()) return Status::OK();
  if (status_line.starts_with("HTTP/1.0")) {
    *dropped = "Transfer-Encoding";
    return Status::OK();
  }
  if (codings.size() > 1) {
    std::string quoted;
    for (const std::string& coding : codings)
      quoted += (quoted.empty() ? "" : " ") + GoQuote(coding);
    return Status::Error("too many transfer encodings: [" + quoted + "]");
  }
  if (!EqualFold(codings.front(), "chunked")) {
    return Status::Error("unsupported transfer encoding: " + GoQuote(codings.front()));
  }
  *dropped = "Content-Length";
  return Status::OK();
}

}  // namespace

std::optional<size_t> FindHeadEnd(std::string_view bytes, size_t* scanned) {
  for (size_t end = bytes.find('\n', *scanned); end != std::string_view::npos;
       end = bytes.find('\n', end + 1)) {
    // A line ends here; the head ends when the next line is empty.
    const std::string_view next = bytes.substr(end + 1);
    if (next.starts_with('\n')) return end + 2;
    if (next.starts_with("\r\n")) return end + 3;
    if (next.empty() || next == "\r") {
      *scanned = end;  // undecided until more bytes come
      return std::nullopt;
    }
  }
  *scanned = bytes.size();
  return std::nullopt;
}

Status PrepareHead(std::string_view head, std::string* prepared) {
  std::string_view status_line;
  std::vector<Field> fields;
  SplitHead(head, &status_line, &fields);
  std::string_view dropped;
  if (Status judged = JudgeTransferCoding(status_line, fields, &dropped); !judged.ok()) {
    return judged;
  }
  prepared->assign(status_line);
  prepared->append("\r\n");
  for (const Field& field : fields) {
    if (!dropped.empty() && field.Named(dropped)) continue;
    for (std::string_view line : field.lines) {
      prepared->append(line);
      prepared->append("\r\n");
    }
  }
  prepared->append("\r\n");
  return Status::OK();
}

}  // namespace kx
