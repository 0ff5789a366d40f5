/*
 * Finds the members of one top-level JSON object with a simple cursor. TopLevelMembers reads each
 * key through Scanner::ReadString, notes where the value starts after blanks, and lets SkipValue
 * move the cursor past it, so the span ends right after the value's last byte. Any failing cursor
 * step ends the whole scan with no result.
 */
#include "platform/json/object_members.h"

#include "platform/json/json_walk.h"
#include "platform/json/unicode_escape.h"

namespace kx::json {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  size_t position() const { return pos_; }
  bool AtEnd() const { return pos_ == text_.size(); }

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  bool Consume(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A string token at the cursor, decoded into *decoded as the reader
  // decodes its strings.
  bool ReadString(std::string* decoded) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const size_t begin = ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        *decoded = DecodeJsonString(text_.substr(begin, pos_ - 1 - begin));
        return true;
      }
      // Checking each escape here keeps an escaped quote from ending the string and rejects a
      // malformed escape; running out of text means no closing quote.
      if (c == '\\' && !SkipEscape()) return false;
    }
    return false;
  }

  // Any value at the cursor: a string, a nested object or array (followed
  // without recursion), or a literal or number up to its delimiter.
  bool SkipValue() {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    char first = text_[pos_];
    std::string ignored;
    if (first == '"') return ReadString(&ignored);
    // A number or literal is taken as the bytes up to the next blank or delimiter, with its
    // spelling unchecked, so tru passes; it must be at least one byte long.
    if (first != '{' && first != '[') {
      size_t start = pos_;
      while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsDelimiter(text_[pos_])) ++pos_;
      return pos_ > start;
    }
    std::vector<char> closers;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Strings inside a container are read whole so that brackets or braces within them are not
      // counted.
      if (c == '"') {
        if (!ReadString(&ignored)) return false;
        continue;
      }
      ++pos_;
      if (c == '{') closers.push_back('}');
      if (c == '[') closers.push_back(']');
      if (c == '}' || c == ']') {
        // Each closer must match the last opener; the value ends when the outermost one closes,
        // and running out of text first fails.
        if (closers.empty() || closers.back() != c) return false;
        closers.pop_back();
        if (closers.empty()) return true;
      }
    }
    return false;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool IsDelimiter(char c) { return c == ',' || c == '}' || c == ']' || c == ':'; }

  // The rest of the escape whose backslash was just read: one of JSON's
  // letters, or "u" and four hex digits.
  bool SkipEscape() {
    if (pos_ >= text_.size()) return false;
    const char escape = text_[pos_];
    if (escape == 'u') {
      // EscapedUnit gets the backslash position, one before pos_, and needs four hex digits after
      // the u; the u and its digits are then stepped over.
      if (EscapedUnit(text_, pos_ - 1) < 0) return false;
      pos_ += 5;
      return true;
    }
    ++pos_;
    return std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<ObjectMember>> TopLevelMembers(std::string_view text) {
  Scanner scanner(text);
  std::vector<ObjectMember> members;
  if (!scanner.Consume('{')) return std::nullopt;
  if (!scanner.Consume('}')) {
    do {
      std::string key;
      if (!scanner.ReadString(&key) || !scanner.Consume(':')) return std::nullopt;
      scanner.SkipSpace();
      // The span starts after the blanks that follow the colon: for {"a": 1} the value spans bytes
      // 6 to 7.
      size_t begin = scanner.position();
      if (!scanner.SkipValue()) return std::nullopt;
      // Every member is kept in text order, including a key that repeats.
      members.push_back({std::move(key), begin, scanner.position()});
    } while (scanner.Consume(','));
    if (!scanner.Consume('}')) return std::nullopt;
  }
  // Blanks may follow the closing brace; any other trailing byte rejects the whole text.
  scanner.SkipSpace();
  if (!scanner.AtEnd()) return std::nullopt;
  return members;
}

}  // namespace kx::json
