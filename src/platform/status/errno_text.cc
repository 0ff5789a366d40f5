#include "platform/status/errno_text.h"

#include <string.h>

namespace kx {

namespace {

// ASCII by hand: the status layer stands on nothing else of the platform's.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// strerror_r comes in two forms: GNU's returns the text (in the buffer or in
// static storage), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* Description(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* Description(int, const char* buffer) { return buffer; }

}  // namespace

std::string ErrnoText(int errno_value) {
  char buffer[256];
  buffer[0] = '\0';
  std::string text = Description(strerror_r(errno_value, buffer, sizeof buffer), buffer);
  if (!text.empty() && IsUpper(text[0]) && !(text.size() > 1 && IsUpper(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace kx
