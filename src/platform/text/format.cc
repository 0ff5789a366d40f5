/*
 * Fills a format as Go's fmt does. FormatArgs copies the literal text and, at each '%', ParseSpec
 * reads the flags, width and precision into a Spec. AppendVerb then hands the next argument to
 * AppendValue, which chooses the output by argument kind and verb. Texts are cut by Truncate,
 * quoted through AppendEscapedRune and padded by AppendPadded, while integers go through
 * AppendInteger. A mismatch prints through AppendBadVerb, which formats the value again with 'v';
 * next_arg is the only state carried from verb to verb, and AppendExtra lists any arguments left
 * over.
 */
#include "platform/text/format.h"

#include <cstdio>

#include "platform/text/printable.h"
#include "platform/text/utf8.h"

namespace kx {

namespace {

// The flags, width and precision of one verb.
struct Spec {
  // Cleared again by a later '-' in ParseFlags, so minus and zero are never both set.
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  int width = -1;      // -1: none given
  int precision = -1;  // -1: none given
};

// Writes `digits` nibbles, most significant first; for example value 0x7F with digits 2 gives
// "7f".
void AppendHex(std::string* out, uint32_t value, int digits) {
  // Lower-case digits, so escapes read "\x7f" rather than "\x7F".
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kDigits[(value >> shift) & 0xF]);
}

// Go's strconv.appendEscapedRune.
void AppendEscapedRune(std::string* out, char32_t rune, char quote, bool ascii_only) {
  // Only the quote in use is escaped: Quote escapes '"' and leaves '\'' as it is, and QuoteRune
  // does the reverse.
  if (rune == static_cast<char32_t>(quote) || rune == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(rune));
    return;
  }
  // ascii_only comes from the '+' flag (%+q), so printable runes at or above 0x80 fall through to
  // the escapes below.
  if (ascii_only ? (rune < 0x80 && IsGoPrintable(rune)) : IsGoPrintable(rune)) {
    AppendRune(out, rune);
    return;
  }
  switch (rune) {
    case '\a': out->append("\\a"); return;
    case '\b': out->append("\\b"); return;
    case '\f': out->append("\\f"); return;
    case '\n': out->append("\\n"); return;
    case '\r': out->append("\\r"); return;
    case '\t': out->append("\\t"); return;
    case '\v': out->append("\\v"); return;
  }
  if (rune < ' ' || rune == 0x7F) {
    out->append("\\x");
    AppendHex(out, rune, 2);
  } else if (rune < 0x10000 || rune > 0x10FFFF) {
    out->append("\\u");
    AppendHex(out, rune > 0x10FFFF ? kRuneError : rune, 4);
  } else {
    out->append("\\U");
    AppendHex(out, rune, 8);
  }
}

std::string Quote(std::string_view text, bool ascii_only) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    DecodedRune r = DecodeRune(text, pos);
    // A RuneError of size 1 is an invalid byte, so the byte itself is shown as \x; a validly
    // encoded U+FFFD has size 3 and is escaped as a rune.
    if (r.rune == kRuneError && r.size == 1) {
      out.append("\\x");
      AppendHex(&out, static_cast<unsigned char>(text[pos]), 2);
    } else {
      AppendEscapedRune(&out, r.rune, '"', ascii_only);
    }
    pos += r.size;
  }
  out.push_back('"');
  return out;
}

// Go's strconv.QuoteRune, for %q of an integer.
std::string QuoteRune(const FormatArg& arg, bool ascii_only) {
  // A negative integer becomes a huge unsigned value here (-1 becomes 0xFFFFFFFFFFFFFFFF), so it
  // falls into the kRuneError case with the surrogates.
  uint64_t value = static_cast<uint64_t>(arg.integer());
  char32_t rune = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)
                      ? kRuneError
                      : static_cast<char32_t>(value);
  std::string out = "'";
  AppendEscapedRune(&out, rune, '\'', ascii_only);
  out.push_back('\'');
  return out;
}

// Pads to the width, counted in code points; zeros go on the left only.
void AppendPadded(std::string* out, std::string_view text, const Spec& spec,
                  bool zeros_allowed = true) {
  size_t length = RuneCount(text);
  // Width counts code points, so "%3s" of "é" adds two fill characters even though "é" is two
  // bytes.
  size_t fill =
      spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
  char pad = spec.zero && zeros_allowed ? '0' : ' ';
  if (spec.minus) {
    out->append(text);
    // With '-' the fill always goes on the right and is always blanks.
    out->append(fill, ' ');
  } else {
    out->append(fill, pad);
    out->append(text);
  }
}

// The first `precision` code points of text.
std::string_view Truncate(std::string_view text, int precision) {
  if (precision < 0) return text;
  size_t pos = 0;
  // Stops early at the end of a shorter text; "%.2s" of "héllo" keeps "hé", three bytes.
  for (int n = 0; n < precision && pos < text.size(); ++n) pos += DecodeRune(text, pos).size;
  return text.substr(0, pos);
}

// Go's fmt.fmtInteger in base 10.
void AppendInteger(std::string* out, const FormatArg& arg, const Spec& spec) {
  // Unsigned values are stored as int64 bits, so without this check UINT64_MAX would read as -1
  // instead of 18446744073709551615.
  bool negative = !arg.is_unsigned() && arg.integer() < 0;
  uint64_t magnitude = static_cast<uint64_t>(arg.integer());
  // Negating in unsigned arithmetic gives INT64_MIN its magnitude 9223372036854775808 without
  // signed overflow.
  if (negative) magnitude = 0 - magnitude;

  int min_digits = 0;
  if (spec.precision >= 0) {
    min_digits = spec.precision;
    if (min_digits == 0 && magnitude == 0) {
      // "%.0d" of 0 prints no digits, only `width` blanks.
      out->append(spec.width > 0 ? spec.width : 0, ' ');
      return;
    }
  } else if (spec.zero && spec.width >= 0) {
    min_digits = spec.width;
    if (negative || spec.plus || spec.space) --min_digits;
  }
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) < min_digits)
    digits.insert(0, min_digits - digits.size(), '0');
  if (negative) {
    digits.insert(0, 1, '-');
  } else if (spec.plus) {
    digits.insert(0, 1, '+');
  } else if (spec.space) {
    digits.insert(0, 1, ' ');
  }
  // The zeros are already in `digits`, so any fill still needed is blanks.
  AppendPadded(out, digits, spec, /*zeros_allowed=*/false);
}

const char* GoTypeName(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::kText: return "string";
    case FormatArg::Kind::kInteger: return arg.is_unsigned() ? "uint" : "int";
    case FormatArg::Kind::kBool: return "bool";
    case FormatArg::Kind::kTextList: return "[]string";
  }
  return "";
}

// Declared ahead because AppendBadVerb and AppendValue call each other.
void AppendValue(std::string* out, const FormatArg& arg, char32_t verb, const Spec& spec);

// "%!z(string=x)": the verb does not suit the argument.
void AppendBadVerb(std::string* out, const FormatArg& arg, char32_t verb, const Spec& spec) {
  out->append("%!");
  AppendRune(out, verb);
  out->push_back('(');
  out->append(GoTypeName(arg));
  out->push_back('=');
  // The same Spec applies, so a width also pads the value inside the parentheses.
  AppendValue(out, arg, 'v', spec);
  out->push_back(')');
}

void AppendText(std::string* out, const std::string& text, char32_t verb, const Spec& spec,
                const FormatArg& arg) {
  switch (verb) {
    case 's':
    case 'v': AppendPadded(out, Truncate(text, spec.precision), spec); return;
    // Truncation comes before quoting, so the precision counts code points of the source text, not
    // of its escapes.
    case 'q': AppendPadded(out, Quote(Truncate(text, spec.precision), spec.plus), spec); return;
    default: AppendBadVerb(out, arg, verb, spec);
  }
}

void AppendValue(std::string* out, const FormatArg& arg, char32_t verb, const Spec& spec) {
  switch (arg.kind()) {
    case FormatArg::Kind::kText: AppendText(out, arg.text(), verb, spec, arg); return;
    case FormatArg::Kind::kInteger:
      if (verb == 'd' || verb == 'v') {
        AppendInteger(out, arg, spec);
      } else if (verb == 'q') {
        AppendPadded(out, QuoteRune(arg, spec.plus), spec);
      } else {
        AppendBadVerb(out, arg, verb, spec);
      }
      return;
    case FormatArg::Kind::kBool:
      if (verb == 't' || verb == 'v') {
        // For a kBool argument, integer() holds 0 or 1.
        AppendPadded(out, arg.integer() ? "true" : "false", spec);
      } else {
        AppendBadVerb(out, arg, verb, spec);
      }
      return;
    case FormatArg::Kind::kTextList:
      out->push_back('[');
      for (size_t i = 0; i < arg.list().size(); ++i) {
        if (i > 0) out->push_back(' ');
        // Each element goes in as a text argument, so a bad verb on a list prints "[%!d(string=a)
        // %!d(string=b)]", with the width applied to each element.
        AppendText(out, arg.list()[i], verb, spec, FormatArg(arg.list()[i]));
      }
      out->push_back(']');
      return;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Go's parsenum: a width or precision above a million counts as absent and
// ends the format.
int ParseNumber(std::string_view format, size_t* pos, bool* too_large) {
  // -1 when no digit follows, which Spec reads as "none given".
  int number = -1;
  while (*pos < format.size() && IsDigit(format[*pos])) {
    // Checked before each further digit: 100000000 is refused, because its ninth digit follows
    // 10000000, while an eight-digit width is accepted.
    if (number > 1000000) {
      *too_large = true;
      *pos = format.size();
      return -1;
    }
    number = (number < 0 ? 0 : number) * 10 + (format[*pos] - '0');
    ++*pos;
  }
  return number;
}

// The flags after a '%': '-' cancels '0'; '#' is skipped.
Spec ParseFlags(std::string_view format, size_t* pos) {
  Spec spec;
  for (; *pos < format.size(); ++*pos) {
    char c = format[*pos];
    if (c == '-') {
      spec.minus = true;
      spec.zero = false;
    } else if (c == '0') {
      // A '0' after '-' is ignored.
      spec.zero = !spec.minus;
    } else if (c == '+') {
      spec.plus = true;
    } else if (c == ' ') {
      spec.space = true;
    } else if (c != '#') {
      break;
    }
  }
  return spec;
}

// The flags, width and precision after a '%'; *pos moves past them, to the
// end of the format when a number is too large.
Spec ParseSpec(std::string_view format, size_t* pos) {
  Spec spec = ParseFlags(format, pos);
  bool too_large = false;
  spec.width = ParseNumber(format, pos, &too_large);
  // After too large a width, *pos is already at the end. A '.' that is the last byte is not taken
  // as a precision and is left to be read as the verb.
  if (!too_large && *pos + 1 < format.size() && format[*pos] == '.') {
    ++*pos;
    spec.precision = ParseNumber(format, pos, &too_large);
    // A '.' with no digits after it means precision 0, so "%.s" prints nothing.
    if (spec.precision < 0) spec.precision = 0;
    // Too large a precision counts as absent; *pos is at the end, so the caller prints
    // "%!(NOVERB)".
    if (too_large) spec.precision = -1;
  }
  return spec;
}

// One verb: "%%", the next argument, or Go's mark of a missing one.
void AppendVerb(std::string* out, char32_t verb, Spec spec, const std::vector<FormatArg>& args,
                size_t* next_arg) {
  // "%%" uses no argument, and its flags and width are ignored.
  if (verb == '%') {
    out->push_back('%');
  } else if (*next_arg >= args.size()) {
    out->append("%!");
    AppendRune(out, verb);
    out->append("(MISSING)");
  } else {
    // Go reads '+' with %v as a request for field names, not for a sign.
    if (verb == 'v') spec.plus = false;
    AppendValue(out, args[(*next_arg)++], verb, spec);
  }
}

// Go's "%!(EXTRA type=value, ...)" for the arguments no verb used.
void AppendExtra(std::string* out, const std::vector<FormatArg>& args, size_t first_unused) {
  out->append("%!(EXTRA ");
  for (size_t i = first_unused; i < args.size(); ++i) {
    if (i > first_unused) out->append(", ");
    out->append(GoTypeName(args[i]));
    out->push_back('=');
    AppendValue(out, args[i], 'v', Spec());
  }
  out->push_back(')');
}

}  // namespace

std::string GoQuote(std::string_view text) { return Quote(text, /*ascii_only=*/false); }

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  // A size guess of 16 bytes per argument, to save reallocations; the output may still grow past
  // it.
  out.reserve(format.size() + 16 * args.size());
  size_t next_arg = 0;
  size_t pos = 0;
  while (pos < format.size()) {
    size_t percent = format.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(format.substr(pos));
      break;
    }
    out.append(format.substr(pos, percent - pos));
    pos = percent + 1;
    const Spec spec = ParseSpec(format, &pos);
    // This also catches a width or precision that was too large, since ParseNumber moved pos to
    // the end.
    if (pos >= format.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    // The verb is a whole code point, so a verb such as 'é' reads as "%!é(...)" and not as a
    // broken byte.
    DecodedRune verb = DecodeRune(format, pos);
    pos += verb.size;
    AppendVerb(&out, verb.rune, spec, args, &next_arg);
  }
  // Arguments that no verb used are listed once, at the end: "%s" with "a" and "b" gives
  // "a%!(EXTRA string=b)".
  if (next_arg < args.size()) AppendExtra(&out, args, next_arg);
  return out;
}

}  // namespace kx
