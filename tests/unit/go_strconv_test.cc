#include "platform/text/go_strconv.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kx {
namespace {

TEST(GoStrconv, ParseIntSetsTheNearestLimitOutOfRange) {
  int64_t value = 0;
  EXPECT_EQ(ParseGoInt("99999999999999999999", &value).message(), "value out of range");
  EXPECT_EQ(value, INT64_MAX);
  EXPECT_EQ(ParseGoInt("-0x8000000000000001", &value).message(), "value out of range");
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_EQ(ParseGoInt("0x7fffFFFFffffFFFF", &value), Status::OK());
  EXPECT_EQ(value, INT64_MAX);
  EXPECT_EQ(ParseGoInt("0", &value), Status::OK());
  EXPECT_EQ(value, 0);
}

TEST(GoStrconv, DecimalOrZeroReadsLikeAtoiWithItsErrorIgnored) {
  const struct {
    const char* text;
    int64_t want;
  } cases[] = {
      {"764", 764},
      {"8080", 8080},
      {"+764", 764},
      {"+7", 7},
      {"-5", -5},
      {"-3", -3},
      {"0", 0},
      {"000764", 764},
      {"007", 7},
      // Anything but one optional sign and decimal digits.
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"++764", 0},
      {"764\r", 0},
      {" 764", 0},
      {" 1", 0},
      {"764 ", 0},
      {"7_64", 0},
      {"1_000", 0},
      {"0x10", 0},  // decimal only, unlike an integer option
      {"76.4", 0},
      {"8080/tcp", 0},
      {"abc", 0},
      // Beyond the int64 range: the nearest limit.
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"99999999999999999999999", INT64_MAX},
      {"99999999999999999999999999", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"-99999999999999999999999999", INT64_MIN},
      // Not a number at all, however large its digits are.
      {"99999999999999999999999999x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalOrZero(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kx
