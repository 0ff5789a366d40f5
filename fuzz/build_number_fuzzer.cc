// Reads arbitrary bytes as the version document that curl fetched: the build
// number must be exactly what strtoll makes of a signed decimal text (which
// also saturates at the 64-bit limits), and 0 for anything else, so that a
// damaged document counts as "up to date" and never as a newer build.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/update_plugin.h"

namespace {

bool IsSignedDecimal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);

  const std::string text = kx::TrimLineFeeds(document);
  const size_t first = document.find_first_not_of('\n');
  const std::string_view expected_text =
      first == std::string_view::npos
          ? std::string_view()
          : document.substr(first, document.find_last_not_of('\n') + 1 - first);
  if (text != expected_text) std::abort();

  const int64_t build = kx::ParseBuildNumber(text);
  int64_t expected = 0;
  if (IsSignedDecimal(text)) {
    errno = 0;
    expected = std::strtoll(text.c_str(), nullptr, 10);
  }
  if (build != expected) std::abort();
  return 0;
}
