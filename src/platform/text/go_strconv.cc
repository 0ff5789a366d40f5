/*
 * Reads integers and booleans the way Go's strconv does with base 0, and decimals with every error
 * turned into a value. ParseGoInt strips one sign and hands the rest to ParseUnsigned.
 * ParseUnsigned picks the base from the prefix and accumulates digits with overflow checks.
 * ParseGoInt then maps the unsigned magnitude onto the int64 range. Every error is one of the two
 * fixed messages built here, and ParseGoInt compares against RangeError() to tell them apart.
 */
#include "platform/text/go_strconv.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text/strings.h"

namespace kx {

namespace {

constexpr char kParseError[] = "parse error";
constexpr char kRangeError[] = "value out of range";

Status ParseError() { return Status::Error(kParseError); }
Status RangeError() { return Status::Error(kRangeError); }

// ParseUint with base 0 as Go read it before binary, "0o" octal and digit
// separators were added: decimal, "0x" hexadecimal, leading-"0" octal. On
// overflow *value is the largest uint64.
Status ParseUnsigned(std::string_view text, uint64_t* value) {
  *value = 0;
  if (text.empty()) return ParseError();
  unsigned base = 10;
  if (text[0] == '0') {
    // The size test keeps "0x" with no digits out of base 16. It falls to octal, where 'x' is then
    // rejected as a digit. "0" alone is octal with no digits and reads as 0.
    if (text.size() >= 3 && AsciiLower(text[1]) == 'x') {
      base = 16;
      text.remove_prefix(2);
    } else {
      base = 8;
      text.remove_prefix(1);
    }
  }

  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Any n at or above cutoff would overflow when multiplied by base; for base 10 the cutoff is
  // 1844674407370955162. The sum check below catches a last digit that pushes past the maximum.
  const uint64_t cutoff = kMax / base + 1;
  uint64_t n = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') {
      // Letters give 10 to 35 in either case, so the one test against base rejects both letters
      // past f and digits such as 8 in octal.
      digit = static_cast<unsigned>(AsciiLower(c) - 'a') + 10;
    } else {
      return ParseError();
    }
    if (digit >= base) return ParseError();
    if (n >= cutoff) {
      *value = kMax;
      return RangeError();
    }
    n *= base;
    uint64_t sum = n + digit;
    if (sum < n) {
      *value = kMax;
      return RangeError();
    }
    n = sum;
  }
  *value = n;
  return Status::OK();
}

}  // namespace

Status ParseGoInt(std::string_view text, int64_t* value) {
  *value = 0;
  if (text.empty()) return ParseError();
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t magnitude;
  Status unsigned_status = ParseUnsigned(text, &magnitude);
  // A range error still leaves magnitude at the largest uint64, so it falls through to the limit
  // checks, which set the limit that matches the sign.
  if (!unsigned_status.ok() && unsigned_status != RangeError()) return unsigned_status;

  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (!negative && magnitude >= kLimit) {
    *value = std::numeric_limits<int64_t>::max();
    return RangeError();
  }
  // A negative magnitude may be one more than the positive limit: "-9223372036854775808" has
  // magnitude 2^63 and is accepted.
  if (negative && magnitude > kLimit) {
    *value = std::numeric_limits<int64_t>::min();
    return RangeError();
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return Status::OK();
}

Status ParseGoBool(std::string_view text, bool* value) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) {
      *value = true;
      return Status::OK();
    }
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) {
      *value = false;
      return Status::OK();
    }
  }
  return ParseError();
}

int64_t DecimalOrZero(std::string_view text) {
  std::string_view digits = text;
  // Only one sign is stripped. "+-5" leaves "-5", which fails the digit test and gives 0, as does
  // a lone "+" or "-".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return 0;
  // from_chars takes the minus sign itself but no plus sign.
  const bool negative = text.front() == '-';
  // A negative number is handed over with its minus sign so from_chars can reach the int64
  // minimum, which has no positive counterpart.
  const std::string_view number = negative ? text : digits;
  int64_t value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
      std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return value;
}

}  // namespace kx
