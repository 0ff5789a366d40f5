// Feeds arbitrary bytes, as reply bodies, to the decoders of the information
// report and of the registry namespace. A reply never fails these commands:
// whatever arrives must come out as the report's fixed shape, with figures
// that are decimal or "Unlimited", without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/info_report.h"
#include "plugin/namespace_info.h"

namespace {

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return text == "0" || text.front() != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  (void)kx::NamespaceFromReply(body);
  (void)kx::VersionFromReply(body);

  const std::vector<std::string> figures = kx::UsageFromReply(body);
  if (figures.size() != kx::kUsageTitles.size()) std::abort();
  for (const std::string& figure : figures) {
    if (figure != "Unlimited" && !IsDecimal(figure)) std::abort();
  }

  if (!IsDecimal(kx::BoundCountFromReply(body))) std::abort();

  const std::string messages = kx::MessagesFromReply(body);
  if ((body == "[]") != messages.empty()) std::abort();
  if (!messages.empty() && (messages.rfind("\n******************\n* SYSTEM MESSAGE *\n", 0) != 0 ||
                            messages.compare(messages.size() - 2, 2, "\n\n") != 0)) {
    std::abort();
  }
  return 0;
}
