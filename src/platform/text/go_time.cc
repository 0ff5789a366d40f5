/*
 * Formats a Unix time as local time text in the layout of Go's time.Time.String(). GoTimeText does
 * the conversion and formatting, AppendOffset writes the numeric zone offset, and GoTimeTextNow
 * feeds in the current real-time clock.
 */
#include "platform/text/go_time.h"

#include <time.h>

#include <cstdio>

namespace kx {

namespace {

void AppendOffset(std::string* out, long offset_seconds) {
  // The offset is truncated to whole minutes before the sign is split off, so -19800 seconds
  // becomes -330 minutes and is written "-0530".
  long minutes = offset_seconds / 60;
  char sign = '+';
  if (minutes < 0) {
    sign = '-';
    minutes = -minutes;
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%c%02ld%02ld", sign, minutes / 60, minutes % 60);
  out->append(buffer);
}

}  // namespace

std::string GoTimeText(int64_t seconds, int32_t nanoseconds) {
  // localtime_r need not notice a changed TZ on its own; tzset makes it.
  tzset();
  time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  // A time that localtime_r cannot convert gives an empty text.
  if (localtime_r(&when, &local) == nullptr) return "";

  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string text = buffer;

  if (nanoseconds > 0 && nanoseconds < 1000000000) {
    std::snprintf(buffer, sizeof buffer, ".%09d", static_cast<int>(nanoseconds));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }

  text += ' ';
  AppendOffset(&text, local.tm_gmtoff);
  text += ' ';
  if (local.tm_zone != nullptr && local.tm_zone[0] != '\0') {
    text += local.tm_zone;
  } else {
    AppendOffset(&text, local.tm_gmtoff);
  }
  return text;
}

std::string GoTimeTextNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return GoTimeText(now.tv_sec, static_cast<int32_t>(now.tv_nsec));
}

}  // namespace kx
