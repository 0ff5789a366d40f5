// The layers point one way: commands (plugin/) use the terminal library,
// the configuration helpers and the platform layers; the terminal library
// uses only the platform layers; nothing below plugin/ includes a plugin/
// header. A header that points up would tie a lower layer to the commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

// Every `#include "<layer>/..."` line under src/<directory>, as "file: line".
std::vector<std::string> IncludesOf(const std::string& directory, const std::string& layer) {
  std::vector<std::string> found;
  const std::string wanted = "#include \"" + layer + "/";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KX_SOURCE_DIR) + "/src/" + directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(wanted)) found.push_back(entry.path().string() + ": " + line);
    }
  }
  return found;
}

TEST(Layers, NoIncludePointsUp) {
  const struct {
    const char* directory;
    const char* upper_layer;
  } rules[] = {
      {"terminal", "plugin"},      {"platform", "plugin"},   {"configuration", "plugin"},
      {"platform", "terminal"},    {"platform", "configuration"}, {"terminal", "configuration"},
  };
  for (const auto& rule : rules) {
    EXPECT_EQ(IncludesOf(rule.directory, rule.upper_layer), std::vector<std::string>{})
        << rule.directory << " must not include " << rule.upper_layer << "/";
  }
}

}  // namespace
}  // namespace kx
