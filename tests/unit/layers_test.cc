// The layers point one way: commands (plugin/) use the terminal library,
// the configuration helpers and the platform layers; the terminal library
// uses only the platform layers; nothing below plugin/ includes a plugin/
// header. Inside platform/, status/ and text/ are the ground floor: status/
// stands on nothing else of platform/, text/ on status/ alone. A header that
// points up would tie a lower layer to the ones built on it. The commands
// reach the network and TLS only through platform/: no socket, Asio/Beast or
// OpenSSL header is included under plugin/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

struct Include {
  std::string file;    // the including file
  std::string target;  // the path between the quotes or brackets, "platform/text/strings.h"
};

// Every `#include "..."` under src/<directory>, or with `opening` '<' every
// `#include <...>`.
std::vector<Include> IncludesUnder(const std::string& directory, char opening = '"') {
  std::vector<Include> found;
  const std::string prefix = std::string("#include ") + opening;
  const char closing = opening == '<' ? '>' : '"';
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::string(KX_SOURCE_DIR) + "/src/" + directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with(prefix)) continue;
      std::string target = line.substr(prefix.size());
      found.push_back({entry.path().string(), target.substr(0, target.find(closing))});
    }
  }
  return found;
}

// The includes of src/<directory> that reach into <layer>/, as "file: target".
std::vector<std::string> IncludesOf(const std::string& directory, const std::string& layer) {
  std::vector<std::string> found;
  for (const Include& include : IncludesUnder(directory)) {
    if (include.target.starts_with(layer + "/"))
      found.push_back(include.file + ": " + include.target);
  }
  return found;
}

TEST(Layers, NoIncludePointsUp) {
  const struct {
    const char* directory;
    const char* upper_layer;
  } rules[] = {
      {"terminal", "plugin"},   {"platform", "plugin"},        {"configuration", "plugin"},
      {"platform", "terminal"}, {"platform", "configuration"}, {"terminal", "configuration"},
  };
  for (const auto& rule : rules) {
    EXPECT_EQ(IncludesOf(rule.directory, rule.upper_layer), std::vector<std::string>{})
        << rule.directory << " must not include " << rule.upper_layer << "/";
  }
}

TEST(Layers, CommandsIncludeNoSocketAsioBeastOrOpenSslHeader) {
  const std::vector<std::string> network_headers = {
      "sys/socket.h", "netinet/",   "arpa/",       "netdb.h",
      "sys/un.h",     "boost/asio", "boost/beast", "openssl/",
  };
  std::vector<std::string> found;
  for (const Include& include : IncludesUnder("plugin", '<')) {
    for (const std::string& header : network_headers) {
      if (include.target.starts_with(header)) found.push_back(include.file + ": " + include.target);
    }
  }
  EXPECT_EQ(found, std::vector<std::string>{})
      << "plugin/ reaches the network only through platform/";
}

// "text" for "platform/text/strings.h"; empty outside platform/.
std::string PlatformLayerOf(const std::string& target) {
  const std::string platform = "platform/";
  if (!target.starts_with(platform)) return "";
  return target.substr(platform.size(), target.find('/', platform.size()) - platform.size());
}

TEST(Layers, PlatformLayersUseOnlyTheLayersBelowThem) {
  const struct {
    std::string layer;
    std::vector<std::string> may_use;  // of platform/, besides itself
  } rules[] = {
      {"status", {}},
      {"text", {"status"}},
  };
  for (const auto& rule : rules) {
    std::vector<std::string> allowed = rule.may_use;
    allowed.push_back(rule.layer);
    std::vector<std::string> beyond;
    for (const Include& include : IncludesUnder("platform/" + rule.layer)) {
      const std::string used = PlatformLayerOf(include.target);
      if (!used.empty() && std::find(allowed.begin(), allowed.end(), used) == allowed.end()) {
        beyond.push_back(include.file + ": " + include.target);
      }
    }
    EXPECT_EQ(beyond, std::vector<std::string>{})
        << "platform/" << rule.layer << " uses a layer not below it";
  }
}

}  // namespace
}  // namespace kx
