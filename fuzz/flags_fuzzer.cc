// Parses arbitrary words (separated by NUL bytes) with the options of
// `group create`: no crash, and the words left over are a tail of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/flags/flag_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }

  kx::FlagSet set("plugin_command");
  set.String("name", "", "Group Name");
  set.String("hostname", "n", "", "HostName", "HostName");
  set.Int("memory", "m", 256, "Memory", "Memory(shorthand)");
  set.Strings("env", "e", "Env Variables", "Env Variables(shorthand)");
  set.Bool("auto", false, "auto-recovery");

  kx::FlagParseResult result = set.Parse(words);
  switch (result.outcome) {
    case kx::FlagParseResult::Outcome::kParsed: {
      if (result.rest.size() > words.size()) abort();
      size_t offset = words.size() - result.rest.size();
      for (size_t i = 0; i < result.rest.size(); ++i) {
        if (result.rest[i] != words[offset + i]) abort();
      }
      break;
    }
    case kx::FlagParseResult::Outcome::kError:
      if (result.error.empty()) abort();
      break;
    case kx::FlagParseResult::Outcome::kHelp:
      break;
  }
  (void)set.Usage();
  return 0;
}
