// A small printf-style formatter that prints as Go's fmt does for the verbs
// %s %d %v %q %t and %%, with the flags '-', '+', ' ' and '0', a width and a
// precision (digits only). Arguments are texts, integers, booleans and lists
// of texts; a list prints as "[a b]", each element with the verb.
// Mistakes print as Go prints them: "%!s(MISSING)", "%!(EXTRA string=x)",
// "%!z(string=x)" for a verb the argument does not take, "%!(NOVERB)" for a
// lone '%' at the end. Argument indexes ("%[1]s"), '*' widths and the '#'
// flag are not supported: the first two print as bad verbs, '#' is ignored.
// A format is filled once: an argument's text is copied as it stands and is
// never read as a format.
#ifndef KX_PLATFORM_TEXT_FORMAT_H_
#define KX_PLATFORM_TEXT_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One argument: a text, an integer, a boolean or a list of texts.
class FormatArg {
 public:
  enum class Kind { kText, kInteger, kBool, kTextList };
  FormatArg(const char* text) : kind_(Kind::kText), text_(text) {}
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(bool value) : kind_(Kind::kBool), integer_(value) {}
  FormatArg(int value) : kind_(Kind::kInteger), integer_(value) {}
  FormatArg(long value) : kind_(Kind::kInteger), integer_(value) {}
  FormatArg(long long value) : kind_(Kind::kInteger), integer_(value) {}
  FormatArg(unsigned value) : kind_(Kind::kInteger), integer_(value) {}
  FormatArg(unsigned long value)
      : kind_(Kind::kInteger), integer_(static_cast<int64_t>(value)), unsigned_(true) {}
  FormatArg(unsigned long long value)
      : kind_(Kind::kInteger), integer_(static_cast<int64_t>(value)), unsigned_(true) {}
  FormatArg(const std::vector<std::string>& list) : kind_(Kind::kTextList), list_(list) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t integer() const { return integer_; }
  // True when integer() holds the bits of an unsigned 64-bit value.
  bool is_unsigned() const { return unsigned_; }
  const std::vector<std::string>& list() const { return list_; }

 private:
  Kind kind_;
  std::string text_;
  int64_t integer_ = 0;
  bool unsigned_ = false;
  std::vector<std::string> list_;
};

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

// Go's %q of a text (strconv.Quote): double-quoted with Go escapes; invalid
// UTF-8 bytes as \x escapes.
std::string GoQuote(std::string_view text);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_FORMAT_H_
