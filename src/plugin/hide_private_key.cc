// The trace of the certificate reply must not show the private key, yet the
// rest of the body is worth seeing as the service sent it. So the body is not
// decoded and re-written: a small scanner follows the top-level object, and
// only the text of each "user_key" value is swapped out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/client_certs.h"
#include "plugin/header_trace.h"

namespace kx {

namespace {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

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

  bool Peek(char c) {
    SkipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  // A string token at the cursor. Its text is decoded as far as a key
  // comparison needs: escapes of ASCII characters become those characters,
  // anything beyond ASCII becomes a byte no ASCII key holds.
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
        case '"': case '\\': case '/': decoded->push_back(escape); break;
        case 'b': decoded->push_back('\b'); break;
        case 'f': decoded->push_back('\f'); break;
        case 'n': decoded->push_back('\n'); break;
        case 'r': decoded->push_back('\r'); break;
        case 't': decoded->push_back('\t'); break;
        case 'u': {
          std::optional<unsigned> code = ReadHex4();
          if (!code) return false;
          decoded->push_back(*code < 0x80 ? static_cast<char>(*code) : '\x80');
          break;
        }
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

  std::optional<unsigned> ReadHex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The decoder matches keys without regard to ASCII letter case.
bool IsPrivateKeyName(std::string_view key) {
  constexpr std::string_view kName = "user_key";
  if (key.size() != kName.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

struct Span {
  size_t start;
  size_t end;
};

// The spans of the values to hide, or nothing when the body is not one
// well-formed object.
std::optional<std::vector<Span>> PrivateKeyValues(std::string_view body) {
  JsonScanner scanner(body);
  std::vector<Span> spans;
  if (!scanner.Consume('{')) return std::nullopt;
  if (!scanner.Consume('}')) {
    do {
      std::string key;
      if (!scanner.ReadString(&key) || !scanner.Consume(':')) return std::nullopt;
      scanner.SkipSpace();
      size_t start = scanner.position();
      if (!scanner.SkipValue()) return std::nullopt;
      if (IsPrivateKeyName(key)) spans.push_back({start, scanner.position()});
    } while (scanner.Consume(','));
    if (!scanner.Consume('}')) return std::nullopt;
  }
  scanner.SkipSpace();
  if (!scanner.AtEnd()) return std::nullopt;
  return spans;
}

}  // namespace

std::string HidePrivateKey(std::string_view body) {
  std::optional<std::vector<Span>> spans = PrivateKeyValues(body);
  if (!spans) return kPrivateDataHidden;
  std::string shown;
  size_t copied = 0;
  for (const Span& span : *spans) {
    shown.append(body.substr(copied, span.start - copied));
    shown.append("\"").append(kPrivateDataHidden).append("\"");
    copied = span.end;
  }
  shown.append(body.substr(copied));
  return shown;
}

}  // namespace kx
