/*
 * Builds what the host is told about the plugin and the help text of its one command, "kx". The
 * help text is put together once from the entry table and kept in a function-local static, so
 * every GetMetadata call reuses the same text. InitPlugin sets debugValue from CF_TRACE and builds
 * that text ahead of first use. getUsageForCommand builds fresh metadata on each call and looks up
 * a command by exact name.
 */
#include "plugin/plugin_metadata.h"

#include <cstdlib>
#include <string_view>

#include "platform/text/go_strconv.h"
#include "plugin/cf_util.h"

namespace kx {

namespace {

// The words of `cf kx` as the help lists them. The Docker mark tells the
// reader that the word is docker's own command run against the service.
struct HelpEntry {
  std::string_view word;
  bool docker;
  std::string_view description;
};

// The rows print in this order. "help" has an empty description, so its row is the bare word with
// no padding.
constexpr HelpEntry kHelpEntries[] = {
    {"build", true, "Build an image from a Dockerfile."},
    {"group", false, "Manage scaling groups."},
    {"images", true, "List images."},
    {"inspect", true, "Return low-level information on a container or image."},
    {"info", false, "Display information about Ostrel Containers."},
    {"login", false, "Initialize Ostrel Containers CLI."},
    {"init", false, "Initialize Ostrel Containers CLI."},
    {"ip", false, "Manage public IP addresses for single container."},
    {"logs", false, "Retrieve container logs."},
    {"namespace", false, "Manage your Ostrel Containers private registry."},
    {"pause", true, "Pause all processes within a container."},
    {"ps", true, "List containers."},
    {"restart", true, "Restart a running container."},
    {"rm", true, "Remove one or more containers."},
    {"rmi", false, "Remove one or more images."},
    {"run", true, "Run a command in a new container."},
    {"route", false, "Manage hostname routing to groups."},
    {"search", true, "Search for an image on Docker Hub."},
    {"start", true, "Start a stopped container."},
    {"stop", true, "Stop a running container."},
    {"unpause", true, "Unpause a paused container."},
    {"update", false, "Update Ostrel Containers plug-in."},
    {"volume", false, "Manage persistent volume storage."},
    {"cpi", false, "Copy image."},
    {"help", false, ""},
};

constexpr std::string_view kDocumentation = "https://docs.ostrel.example/containers/index.html";
// Words shorter than this are padded with blanks to 20 characters. Longer words get no padding, so
// the description follows them directly. For example, "build(Docker)" has 13 characters and gets 7
// blanks, so after the four-blank indent its description starts at column 24.
constexpr size_t kWordColumn = 20;

std::string HelpEntryLine(const HelpEntry& entry) {
  std::string word(entry.word);
  if (entry.docker) word += "(Docker)";
  // A row without a description gets no padding, so it ends with no trailing blanks.
  if (entry.description.empty()) return "    " + word + "\n";
  if (word.size() < kWordColumn) word.resize(kWordColumn, ' ');
  return "    " + word + std::string(entry.description) + "\n";
}

std::string BuildHelpContent() {
  std::string text;
  text += std::string(kCommandLine) + " COMMAND [COMMAND OPTIONS] [ARGUMENTS...]\n";
  text += "\n";
  text += "Ostrel Containers commands:\n";
  text += "\n";
  for (const HelpEntry& entry : kHelpEntries) text += HelpEntryLine(entry);
  text += "\n";
  text +=
      "You can run \"docker COMMAND --help\" for more information on commands that are followed by "
      "(Docker).\n";
  text += "Use \"export CF_TRACE=true\" or \"" + std::string(kCommandLine) +
          " [-v,--verbose] COMMAND [COMMAND OPTIONS] [ARGUMENTS...]\" to enable debug mode.\n";
  text += "\n";
  text += "For a full list of CLI commands, see the Ostrel Containers documentation at\n";
  text += std::string(kDocumentation) + "\n";
  text += "\n";
  return text;
}

}  // namespace

// Builds new metadata on each call, with one command whose usage is the cached help text.
PluginMetadata MultiCmd::GetMetadata() {
  PluginMetadata metadata;
  metadata.Name = kPluginName;
  metadata.Version = kPluginVersion;
  metadata.MinCliVersion = kMinCliVersion;
  Command command;
  command.Name = "kx";
  command.HelpText = "Ostrel Containers plug-in\n";
  command.UsageDetails.Usage = helpContent();
  metadata.Commands.push_back(command);
  return metadata;
}

// A function-local static is built on the first call, and the language guarantees that build
// happens once even if several threads call at the same time; later calls return the same text.
const std::string& helpContent() {
  static const std::string text = BuildHelpContent();
  return text;
}

void InitPlugin() {
  debugValue = GetDefaultDebugValue();
  // The result is thrown away; the call only builds the help text now rather than on first use.
  helpContent();
}

// Go's strconv.ParseBool spellings, exactly: no trimming, no case folding.
bool GetDefaultDebugValue() {
  // An unset variable gives null and so false. A text that fails to parse also gives false. For
  // example, "TRUE" and "1" give true, while "yes" and " true" give false.
  const char* text = std::getenv("CF_TRACE");
  bool value = false;
  return text != nullptr && ParseGoBool(text, &value).ok() && value;
}

// A name other than "kx" matches no command and gives the empty text.
std::string getUsageForCommand(MultiCmd& plugin, const std::string& name) {
  for (const Command& command : plugin.GetMetadata().Commands) {
    if (command.Name == name) return command.UsageDetails.Usage;
  }
  return "";
}

}  // namespace kx
