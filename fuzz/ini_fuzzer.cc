// Reads arbitrary bytes as a configuration file. What parses must write out as
// text that parses again to the same keys and values, and references resolve
// within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini/ini_file.h"

namespace {

// Sections with their keys and raw values, in order. An empty DEFAULT is left
// out: written without a header it leaves nothing to read back.
std::string Contents(const kx::IniFile& file) {
  std::string dump;
  for (const std::string& section : file.SectionNames()) {
    std::vector<std::string> keys = file.KeysOf(section);
    if (section == kx::kDefaultSection && keys.empty()) continue;
    dump += "[" + section + "]\n";
    for (const std::string& key : keys) dump += key + "\n=" + *file.GetRaw(section, key) + "\n";
  }
  return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kx::IniFile file;
  if (!file.Parse(text).ok()) return 0;

  // DEFAULT after another section is written without a header and so joins
  // that section on the next read (the writer refuses it when that section's
  // name is empty); everything else reads back unchanged. Whatever the writer
  // writes, the reader reads.
  std::vector<std::string> sections = file.SectionNames();
  bool default_leads = true;
  for (size_t i = 1; i < sections.size(); ++i) default_leads &= sections[i] != kx::kDefaultSection;
  std::string written;
  bool wrote = file.Serialize(&written).ok();
  kx::IniFile again;
  bool read_back = wrote && again.Parse(written).ok();
  if (wrote && !read_back) abort();
  if (default_leads && (!read_back || Contents(again) != Contents(file))) abort();

  for (const std::string& section : sections) {
    for (const std::string& key : file.KeysOf(section)) {
      if (file.Get(section, key).size() > (size_t{1} << 16) + size) abort();
    }
  }
  return 0;
}
