// A small printf-style formatter with Go's verbs %s %d %v %q %%.
// A format is filled once: an argument's text is copied as it stands and is
// never read as a format.
#ifndef KX_PLATFORM_TEXT_FORMAT_H_
#define KX_PLATFORM_TEXT_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One argument: a text, a signed integer or a list of texts.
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
  FormatArg(const std::vector<std::string>& list) : kind_(Kind::kTextList), list_(list) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t integer() const { return integer_; }
  const std::vector<std::string>& list() const { return list_; }

 private:
  Kind kind_;
  std::string text_;
  int64_t integer_ = 0;
  std::vector<std::string> list_;
};

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

// Go's %q of a text: double-quoted with Go escapes.
std::string GoQuote(std::string_view text);

}  // namespace kx

#endif  // KX_PLATFORM_TEXT_FORMAT_H_
