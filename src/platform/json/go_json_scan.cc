/*
 * Checks JSON syntax one byte at a time, keeping an explicit state and a stack of open containers,
 * so memory grows only with nesting depth and nothing recurses. Step moves between states and
 * records the first failure as "invalid character X context". Finish then feeds a trailing blank
 * so that a pending number or literal can end. CheckGoSyntax feeds bytes until Step returns false,
 * then asks Finish for the verdict.
 */
#include "platform/json/go_json_scan.h"

#include <string>
#include <vector>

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
  // The byte goes in as the code point of the same value, so a byte of 0x80 or above is quoted as
  // that code point rather than as a raw byte.
  std::string rune;
  AppendRune(&rune, c);
  // Go's strconv.Quote, with the double quotes turned into single ones.
  std::string quoted = GoQuote(rune);
  // GoQuote's text starts and ends with a double quote; those two characters are overwritten in
  // place.
  quoted.front() = '\'';
  quoted.back() = '\'';
  return quoted;
}

// Go's scanner as a state machine over bytes; only the error text is kept.
class Scanner {
 public:
  // False once an error is known.
  bool Step(unsigned char c) {
    // After a false return, state_ stays kError and every later call returns false, so error_
    // keeps the first failure.
    switch (state_) {
      case State::kBeginValueOrEmpty:
        if (IsSpace(c)) return true;
        // For "[]" the stack top is already kArrayValue, so EndValue pops on ']'.
        if (c == ']') return EndValue(c);
        return BeginValue(c);
      case State::kBeginValue: return BeginValue(c);
      case State::kBeginStringOrEmpty:
        if (IsSpace(c)) return true;
        if (c == '}') {
          // For "{}" the context becomes kObjectValue so that EndValue takes '}' as the closing
          // brace and pops.
          stack_.back() = Context::kObjectValue;
          return EndValue(c);
        }
        return BeginString(c);
      case State::kBeginString: return BeginString(c);
      case State::kEndValue: return EndValue(c);
      // Only whitespace may follow the top-level value: "1 2" fails at '2' with "after top-level
      // value".
      case State::kEndTop: return IsSpace(c) || Fail(c, "after top-level value");
      case State::kInString:
        if (c == '"') return Go(State::kEndValue);
        if (c == '\\') return Go(State::kInStringEscape);
        // Control bytes below 0x20 are refused; bytes of 0x80 and above pass with no UTF-8 check.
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
        // After exactly four hex digits the string resumes.
        if (++hex_digits_ == 4) state_ = State::kInString;
        return true;
      case State::kNegative:
        if (c == '0') return Go(State::kZero);
        if (c >= '1' && c <= '9') return Go(State::kDigits);
        return Fail(c, "in numeric literal");
      case State::kDigits:
        if (IsDigit(c)) return true;
        return AfterInteger(c);
      // After a leading zero only '.', 'e', 'E' or the end of the value may follow: "01" ends the
      // value at '1', which then fails after top-level value.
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
        // The sign is optional, so a digit here is handled as if it followed a sign.
        return ExponentSign(c);
      case State::kExponentSign: return ExponentSign(c);
      case State::kExponentDigits:
        if (IsDigit(c)) return true;
        return EndValue(c);
      case State::kLiteral:
        // literal_pos_ is the next letter expected; BeginValue matched the first. Example: "nul"
        // plus Finish's blank fails with "invalid character ' ' in literal null (expecting 'l')".
        if (c != literal_[literal_pos_]) {
          return Fail(c, Sprintf("in literal %s (expecting %s)", literal_,
                                 QuoteByte(literal_[literal_pos_])));
        }
        // Reaching the terminating NUL completes the literal; the byte after it goes to EndValue.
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
    // A top-level number ends here: "12" plus the blank reaches kEndTop through EndValue.
    Step(' ');
    if (!error_.empty()) return Status::Error(error_);
    if (state_ == State::kEndTop) return Status::OK();
    // Empty input, or an unclosed string or container, is still waiting after the blank.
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
    // The context is pushed before the check, so a depth of exactly kMaxNestingDepth passes and
    // one more level fails.
    return stack_.size() <= kMaxNestingDepth || Fail(c, "exceeded max depth");
  }

  bool StartLiteral(const char* word) {
    literal_ = word;
    // Position 1, because the first letter of the word was the byte that chose it.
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
    // After the outermost container closes, only whitespace is accepted.
    return Go(stack_.empty() ? State::kEndTop : State::kEndValue);
  }

  bool EndValue(unsigned char c) {
    if (stack_.empty()) {
      // With no open container, the value just ended was the top-level one; the state moves to
      // kEndTop even when c then fails.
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
          // A key must follow the comma, so "{\"a\":1,}" fails at '}' looking for beginning of
          // object key string.
          return Go(State::kBeginString);
        }
        if (c == '}') return Pop();
        return Fail(c, "after object key:value pair");
      case Context::kArrayValue:
        // kBeginValue refuses ']', so "[1,]" fails looking for beginning of value.
        if (c == ',') return Go(State::kBeginValue);
        if (c == ']') return Pop();
        return Fail(c, "after array element");
    }
    return false;
  }

  // Starting here lets leading whitespace pass before the single top-level value.
  State state_ = State::kBeginValue;
  std::vector<Context> stack_;
  std::string error_;  // empty until the first error
  // Points at one of the three string literals; literal_pos_ indexes into it.
  const char* literal_ = "";
  size_t literal_pos_ = 0;
  int hex_digits_ = 0;
};

}  // namespace

Status CheckGoSyntax(std::string_view json) {
  Scanner scanner;
  for (char c : json) {
    // Stops at the first failure; Finish reports the recorded message.
    if (!scanner.Step(static_cast<unsigned char>(c))) break;
  }
  return scanner.Finish();
}

}  // namespace kx::json
