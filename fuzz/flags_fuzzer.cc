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

  std::vector<std::string> rest;
  kx::Status parsed = set.Parse(words, &rest);
  if (parsed.ok()) {
    if (rest.size() > words.size()) abort();
    size_t offset = words.size() - rest.size();
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != words[offset + i]) abort();
    }
  } else if (parsed.message().empty()) {
    abort();
  }
  (void)set.Usage();
  return 0;
}
