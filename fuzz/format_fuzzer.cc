// Fills arbitrary formats with arbitrary arguments, as messages are filled with
// texts from replies and errors. Beyond "no crash": a text argument comes out
// of %s and %v exactly as it went in (it is never read as a format), %q reads
// back as the same bytes, %d prints an integer as std::to_string does, and a
// format without verbs prints unchanged.
//
// Input: the format, then arguments, separated by 0x00. An argument's first
// byte chooses its kind (text, signed or unsigned integer, boolean, list of
// texts split at 0x01); the rest is its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/format.h"
#include "platform/text/utf8.h"

namespace {

// Widths and precisions reach ten million, as in Go; a few of them are worth
// trying, hundreds would only exhaust memory.
bool TooManyHugeWidths(std::string_view format) {
  int huge = 0;
  int digits = 0;
  for (char c : format) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits == 6) ++huge;
  }
  return huge > 2;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::abort();
}

// Go's strconv.Unquote for the escapes that Go's Quote writes.
std::string Unquote(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      if (quoted[i] == '"' || quoted[i] == '\n') std::abort();  // must have been escaped
      out.push_back(quoted[i]);
      continue;
    }
    if (++i >= quoted.size()) std::abort();
    auto hex = [&](size_t digits) {
      if (i + digits >= quoted.size()) std::abort();
      uint32_t value = 0;
      for (size_t d = 1; d <= digits; ++d) value = value * 16 + HexDigit(quoted[i + d]);
      i += digits;
      return value;
    };
    switch (quoted[i]) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': out.push_back(static_cast<char>(hex(2))); break;
      case 'u': kx::AppendRune(&out, hex(4)); break;
      case 'U': kx::AppendRune(&out, hex(8)); break;
      default: std::abort();
    }
  }
  return out;
}

int64_t Integer(std::string_view bytes) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return static_cast<int64_t>(value);
}

kx::FormatArg Argument(std::string_view piece) {
  if (piece.empty()) return kx::FormatArg("");
  const std::string_view value = piece.substr(1);
  switch (static_cast<unsigned char>(piece.front()) % 5) {
    case 0: return kx::FormatArg(value);
    case 1: return kx::FormatArg(static_cast<long long>(Integer(value)));
    case 2: return kx::FormatArg(static_cast<unsigned long long>(Integer(value)));
    case 3: return kx::FormatArg(!value.empty() && (value.front() & 1));
    default: {
      std::vector<std::string> list(1);
      for (char c : value) {
        if (c == '\x01') {
          list.emplace_back();
        } else {
          list.back().push_back(c);
        }
      }
      return kx::FormatArg(list);
    }
  }
}

void CheckArgumentAlone(const kx::FormatArg& arg) {
  using Kind = kx::FormatArg::Kind;
  if (arg.kind() == Kind::kText) {
    const std::string& text = arg.text();
    if (kx::Sprintf("%s", text) != text || kx::Sprintf("%v", text) != text) std::abort();
    const std::string quoted = kx::Sprintf("%q", text);
    if (quoted != kx::GoQuote(text) || Unquote(quoted) != text) std::abort();
  } else if (arg.kind() == Kind::kInteger) {
    const std::string decimal = arg.is_unsigned()
                                    ? std::to_string(static_cast<uint64_t>(arg.integer()))
                                    : std::to_string(arg.integer());
    if (kx::FormatArgs("%d", {arg}) != decimal) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t format_end = std::min(input.find('\0'), input.size());
  const std::string_view format = input.substr(0, format_end);
  if (TooManyHugeWidths(format)) return 0;

  std::vector<kx::FormatArg> args;
  for (size_t pos = format_end; pos < input.size();) {
    const size_t next = std::min(input.find('\0', pos + 1), input.size());
    args.push_back(Argument(input.substr(pos + 1, next - pos - 1)));
    pos = next;
  }

  (void)kx::FormatArgs(format, args);
  if (format.find('%') == std::string_view::npos && kx::FormatArgs(format, {}) != format)
    std::abort();
  for (const kx::FormatArg& arg : args) CheckArgumentAlone(arg);
  return 0;
}
