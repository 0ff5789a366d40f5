#include "platform/json/object_members.h"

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

  // A string token at the cursor, its escapes decoded into *decoded.
  bool ReadString(std::string* decoded) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        decoded->push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char escape = text_[pos_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/': decoded->push_back(escape); break;
        case 'b': decoded->push_back('\b'); break;
        case 'f': decoded->push_back('\f'); break;
        case 'n': decoded->push_back('\n'); break;
        case 'r': decoded->push_back('\r'); break;
        case 't': decoded->push_back('\t'); break;
        case 'u':
          if (!ReadEscapedRune(decoded)) return false;
          break;
        default: return false;
      }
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
    if (first != '{' && first != '[') {
      size_t start = pos_;
      while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsDelimiter(text_[pos_])) ++pos_;
      return pos_ > start;
    }
    std::vector<char> closers;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '"') {
        if (!ReadString(&ignored)) return false;
        continue;
      }
      ++pos_;
      if (c == '{') closers.push_back('}');
      if (c == '[') closers.push_back(']');
      if (c == '}' || c == ']') {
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

  // The escape that began two bytes back, at its "\u" (see AppendEscapedRune).
  bool ReadEscapedRune(std::string* decoded) {
    const size_t read = AppendEscapedRune(text_, pos_ - 2, decoded);
    if (read == 0) return false;
    pos_ += read - 2;
    return true;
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
      size_t begin = scanner.position();
      if (!scanner.SkipValue()) return std::nullopt;
      members.push_back({std::move(key), begin, scanner.position()});
    } while (scanner.Consume(','));
    if (!scanner.Consume('}')) return std::nullopt;
  }
  scanner.SkipSpace();
  if (!scanner.AtEnd()) return std::nullopt;
  return members;
}

}  // namespace kx::json
