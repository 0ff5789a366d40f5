/*
 * Implements the ASCII-only text helpers declared in strings.h. TrimPrefix, TrimAsciiSpace and
 * Split return views into their input; the others build new strings.
 */
#include "platform/text/strings.h"

namespace kx {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Different lengths can never match, since folding maps each byte to exactly one byte.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view TrimAsciiSpace(std::string_view text) {
  constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kAsciiSpace);
  // An empty or all-blank text has no non-blank byte and gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kAsciiSpace) - first + 1);
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced(text);
  size_t at = replaced.find(from);
  if (at != std::string::npos) replaced.replace(at, from.size(), to);
  return replaced;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced;
  size_t done = 0;
  // done marks the end of the last match and each search resumes there, so matches never overlap:
  // in "aaa", replacing "aa" by "b" gives "ba".
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    replaced.append(text.substr(done, at - done)).append(to);
    done = at + from.size();
  }
  replaced.append(text.substr(done));
  return replaced;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  // A trailing separator yields a final empty field: "a:" gives "a" and "".
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
    fields.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.push_back(text);
  return fields;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kx
