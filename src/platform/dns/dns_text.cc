/*
 * Helpers for names and line-based files: names are compared without regard to ASCII case after
 * one final dot is dropped, and text is split into lines of blank-separated fields that point into
 * the caller's text, which must outlive them.
 */
#include "platform/dns/dns_text.h"

#include <algorithm>

#include "platform/text/strings.h"

namespace kx {

// Only one dot is dropped: "a.." becomes "a.".
std::string_view WithoutFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

bool SameDomainName(std::string_view a, std::string_view b) {
  return EqualFold(WithoutFinalDot(a), WithoutFinalDot(b));
}

std::vector<std::vector<std::string_view>> FieldsOfLines(std::string_view text,
                                                         std::string_view comment_starts) {
  constexpr std::string_view kBlanks = " \t\r\v\f";
  std::vector<std::vector<std::string_view>> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // When comment_starts is empty, as the resolv.conf reader passes it, the whole line is kept.
    line = line.substr(0, line.find_first_of(comment_starts));
    std::vector<std::string_view> fields;
    for (size_t start; (start = line.find_first_not_of(kBlanks)) != std::string_view::npos;) {
      line.remove_prefix(start);
      const size_t field_end = std::min(line.find_first_of(kBlanks), line.size());
      fields.push_back(line.substr(0, field_end));
      line.remove_prefix(field_end);
    }
    // A blank or comment-only line adds nothing, so every entry has at least one field.
    if (!fields.empty()) lines.push_back(std::move(fields));
  }
  return lines;
}

}  // namespace kx
