#include "platform/json/go_json_scan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/json/unicode_escape.h"
#include "platform/text/format.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace kx::json {

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Go quotes the byte as the code point of the same value.
std::string QuoteByte(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  AppendRune(&rune, c);
  // Go's strconv.Quote, with the double quotes turned into single ones.
  std::string quoted = GoQuote(rune);
  quoted.front() = '\'';
  quoted.back() = '\'';
  return quoted;
}

// Go's scanner as a state machine over bytes; only the error text is kept.
class Scanner {
 public:
  // False once an error is known.
  bool Step(unsigned char c) {
    switch (state_) {
      case State::kBeginValueOrEmpty:
        if (IsSpace(c)) return true;
        if (c == ']') return EndValue(c);
        return BeginValue(c);
      case State::kBeginValue: return BeginValue(c);
      case State::kBeginStringOrEmpty:
        if (IsSpace(c)) return true;
        if (c == '}') {
          stack_.back() = Context::kObjectValue;
          return EndValue(c);
        }
        return BeginString(c);
      case State::kBeginString: return BeginString(c);
      case State::kEndValue: return EndValue(c);
      case State::kEndTop: return IsSpace(c) || Fail(c, "after top-level value");
      case State::kInString:
        if (c == '"') return Go(State::kEndValue);
        if (c == '\\') return Go(State::kInStringEscape);
        return c >= 0x20 || Fail(c, "in string literal");
      case State::kInStringEscape:
        switch (c) {
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
          case '\\':
          case '/':
          case '"': return Go(State::kInString);
          case 'u': hex_digits_ = 0; return Go(State::kInStringEscapeU);
        }
        return Fail(c, "in string escape code");
      case State::kInStringEscapeU:
        if (HexDigitValue(c) < 0) return Fail(c, "in \\u hexadecimal character escape");
        if (++hex_digits_ == 4) state_ = State::kInString;
        return true;
      case State::kNegative:
        if (c == '0') return Go(State::kZero);
        if (c >= '1' && c <= '9') return Go(State::kDigits);
        return Fail(c, "in numeric literal");
      case State::kDigits:
        if (IsDigit(c)) return true;
        return AfterInteger(c);
      case State::kZero: return AfterInteger(c);
      case State::kDot:
        if (IsDigit(c)) return Go(State::kFraction);
        return Fail(c, "after decimal point in numeric literal");
      case State::kFraction:
        if (IsDigit(c)) return true;
        if (c == 'e' || c == 'E') return Go(State::kExponent);
        return EndValue(c);
      case State::kExponent:
        if (c == '+' || c == '-') return Go(State::kExponentSign);
        return ExponentSign(c);
      case State::kExponentSign: return ExponentSign(c);
      case State::kExponentDigits:
        if (IsDigit(c)) return true;
        return EndValue(c);
      case State::kLiteral:
        if (c != literal_[literal_pos_]) {
          return Fail(c, Sprintf("in literal %s (expecting %s)", literal_,
                                 QuoteByte(literal_[literal_pos_])));
        }
        if (literal_[++literal_pos_] == '\0') state_ = State::kEndValue;
        return true;
      case State::kError: return false;
    }
    return false;
  }

  // Go feeds a blank at the end so a number or literal can finish.
  Status Finish() {
    if (!error_.empty()) return Status::Error(error_);
    if (state_ == State::kEndTop) return Status::OK();
    Step(' ');
    if (!error_.empty()) return Status::Error(error_);
    if (state_ == State::kEndTop) return Status::OK();
    return Status::Error("unexpected end of JSON input");
  }

 private:
  enum class State {
    kBeginValueOrEmpty,
    kBeginValue,
    kBeginStringOrEmpty,
    kBeginString,
    kEndValue,
    kEndTop,
    kInString,
    kInStringEscape,
    kInStringEscapeU,
    kNegative,
    kDigits,
    kZero,
    kDot,
    kFraction,
    kExponent,
    kExponentSign,
    kExponentDigits,
    kLiteral,
    kError,
  };
  enum class Context { kObjectKey, kObjectValue, kArrayValue };

  bool Go(State next) {
    state_ = next;
    return true;
  }

  bool Fail(unsigned char c, const std::string& context) {
    state_ = State::kError;
    error_ = "invalid character " + QuoteByte(c) + " " + context;
    return false;
  }

  bool Push(unsigned char c, Context context, State next) {
    stack_.push_back(context);
    state_ = next;
    return stack_.size() <= kMaxNestingDepth || Fail(c, "exceeded max depth");
  }

  bool StartLiteral(const char* word) {
    literal_ = word;
    literal_pos_ = 1;
    return Go(State::kLiteral);
  }

  bool BeginValue(unsigned char c) {
    if (IsSpace(c)) return Go(State::kBeginValue);
    switch (c) {
      case '{': return Push(c, Context::kObjectKey, State::kBeginStringOrEmpty);
      case '[': return Push(c, Context::kArrayValue, State::kBeginValueOrEmpty);
      case '"': return Go(State::kInString);
      case '-': return Go(State::kNegative);
      case '0': return Go(State::kZero);
      case 't': return StartLiteral("true");
      case 'f': return StartLiteral("false");
      case 'n': return StartLiteral("null");
    }
    if (c >= '1' && c <= '9') return Go(State::kDigits);
    return Fail(c, "looking for beginning of value");
  }

  bool BeginString(unsigned char c) {
    if (IsSpace(c)) return Go(State::kBeginString);
    if (c == '"') return Go(State::kInString);
    return Fail(c, "looking for beginning of object key string");
  }

  bool AfterInteger(unsigned char c) {
    if (c == '.') return Go(State::kDot);
    if (c == 'e' || c == 'E') return Go(State::kExponent);
    return EndValue(c);
  }

  bool ExponentSign(unsigned char c) {
    if (IsDigit(c)) return Go(State::kExponentDigits);
    return Fail(c, "in exponent of numeric literal");
  }

  bool Pop() {
    stack_.pop_back();
    return Go(stack_.empty() ? State::kEndTop : State::kEndValue);
  }

  bool EndValue(unsigned char c) {
    if (stack_.empty()) {
      state_ = State::kEndTop;
      return IsSpace(c) || Fail(c, "after top-level value");
    }
    if (IsSpace(c)) return Go(State::kEndValue);
    switch (stack_.back()) {
      case Context::kObjectKey:
        if (c != ':') return Fail(c, "after object key");
        stack_.back() = Context::kObjectValue;
        return Go(State::kBeginValue);
      case Context::kObjectValue:
        if (c == ',') {
          stack_.back() = Context::kObjectKey;
          return Go(State::kBeginString);
        }
        if (c == '}') return Pop();
        return Fail(c, "after object key:value pair");
      case Context::kArrayValue:
        if (c == ',') return Go(State::kBeginValue);
        if (c == ']') return Pop();
        return Fail(c, "after array element");
    }
    return false;
  }

  State state_ = State::kBeginValue;
  std::vector<Context> stack_;
  std::string error_;  // empty until the first error
  const char* literal_ = "";
  size_t literal_pos_ = 0;
  int hex_digits_ = 0;
};

// The length of the number token at json[start] of valid JSON: sign, digits,
// fraction and exponent as far as they go.
size_t NumberLength(std::string_view json, size_t start) {
  size_t i = start;
  auto digits = [&] {
    while (i < json.size() && IsDigit(static_cast<unsigned char>(json[i]))) ++i;
  };
  if (i < json.size() && json[i] == '-') ++i;
  digits();
  if (i < json.size() && json[i] == '.') {
    ++i;
    digits();
  }
  if (i < json.size() && (json[i] == 'e' || json[i] == 'E')) {
    ++i;
    if (i < json.size() && (json[i] == '+' || json[i] == '-')) ++i;
    digits();
  }
  return i - start;
}

// Cheap test that lets ordinary replies skip the copy: no byte beyond ASCII,
// no escaped surrogate, no exponent of three digits, no run of 300 digits.
bool MayNeedRepair(std::string_view json) {
  size_t digit_run = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(json[i]);
    digit_run = IsDigit(c) ? digit_run + 1 : 0;
    if (c >= 0x80 || digit_run >= 300) return true;
    if (c == '\\' && i + 2 < json.size() && json[i + 1] == 'u' &&
        (json[i + 2] == 'd' || json[i + 2] == 'D')) {
      return true;
    }
    if ((c == 'e' || c == 'E') && i > 0 && IsDigit(static_cast<unsigned char>(json[i - 1]))) {
      size_t exponent = i + 1;
      if (exponent < json.size() && (json[exponent] == '+' || json[exponent] == '-')) ++exponent;
      if (NumberLength(json, exponent) >= 3) return true;
    }
  }
  return false;
}

// The pieces of RepairForParser's copy. Each copies the token at json[*i],
// moves *i past it and returns true when what it wrote differs from the input.

// A number; one beyond a double's range stands as 0 and is recorded by its
// place among the numbers of the input.
bool CopyNumber(std::string_view json, size_t* i, size_t place, Repaired* repaired) {
  size_t length = NumberLength(json, *i);
  std::string number(json.substr(*i, length));
  *i += length;
  if (!std::isinf(std::strtod(number.c_str(), nullptr))) {
    repaired->text += number;
    return false;
  }
  repaired->overflowing_numbers.emplace_back(place, number);
  // The blank keeps what follows a token of its own, as it was.
  repaired->text += "0 ";
  return true;
}

// An escape inside a string; a lone surrogate becomes "\ufffd".
bool CopyEscape(std::string_view json, size_t* i, std::string* out) {
  int32_t unit = EscapedUnit(json, *i);
  size_t length = 6;
  if (unit < 0) {
    // Any other escape is two bytes; a bad one is the parser's to report.
    length = 2;
  } else if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(json, *i + 6))) {
    length = 12;
  } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
    out->append("\\ufffd");
    *i += 6;
    return true;
  }
  out->append(json.substr(*i, length));
  *i += length;
  return false;
}

// A character beyond ASCII inside a string; a byte that is not UTF-8 becomes
// U+FFFD.
bool CopyRune(std::string_view json, size_t* i, std::string* out) {
  DecodedRune rune = DecodeRune(json, *i);
  bool invalid = rune.rune == kRuneError && rune.size == 1;
  if (invalid) {
    AppendRune(out, kRuneError);
  } else {
    out->append(json.substr(*i, rune.size));
  }
  *i += rune.size;
  return invalid;
}

}  // namespace

Status CheckGoSyntax(std::string_view json) {
  Scanner scanner;
  for (char c : json) {
    if (!scanner.Step(static_cast<unsigned char>(c))) break;
  }
  return scanner.Finish();
}

std::optional<Repaired> RepairForParser(std::string_view json) {
  // Only in valid JSON is every '-' or digit outside a string the start of a
  // whole number token; a repair of anything else could make invalid text
  // valid ("--1e999" into "-0").
  if (!MayNeedRepair(json) || !CheckGoSyntax(json).ok()) return std::nullopt;
  Repaired repaired;
  std::string& out = repaired.text;
  out.reserve(json.size() + 16);
  bool changed = false;
  bool in_string = false;
  size_t numbers = 0;
  size_t i = 0;
  while (i < json.size()) {
    unsigned char c = static_cast<unsigned char>(json[i]);
    if (!in_string && (c == '-' || IsDigit(c))) {
      changed |= CopyNumber(json, &i, numbers++, &repaired);
    } else if (in_string && c == '\\') {
      changed |= CopyEscape(json, &i, &out);
    } else if (in_string && c >= 0x80) {
      changed |= CopyRune(json, &i, &out);
    } else {
      if (c == '"') in_string = !in_string;
      out += json[i++];
    }
  }
  if (!changed) return std::nullopt;
  return repaired;
}

}  // namespace kx::json
