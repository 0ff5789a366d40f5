// Version check and update advice: the latest build number comes from a small
// document fetched with the local curl; nothing here ever fails the command.
#include "plugin/update_plugin.h"

#include "platform/process/process.h"
#include "platform/status/command_exit.h"
#include "platform/text/go_strconv.h"
#include "platform/text/strings.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/environments.h"
#include "plugin/plugin_metadata.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

namespace {

// A build number is a few digits: a document longer than this is no version
// document, and keeping no more of it bounds what a misbehaving server costs.
constexpr size_t kVersionDocumentLimit = 4096;

// What curl wrote for the address; how it ended does not matter, but a
// document over the limit counts as none.
std::string FetchVersionDocument(const std::string& address) {
  // An address that curl would read as an option is no address.
  if (address.starts_with("-")) return "";
  ChildCommand curl;
  curl.program = "curl";
  curl.args = {"curl", address};
  curl.input = ChildInput::kNull;
  curl.output = ChildOutput::kCapture;
  curl.error_output = ChildOutput::kNull;
  curl.capture_limit = kVersionDocumentLimit;
  ChildResult result;
  (void)RunChild(curl, &result);  // curl's output alone decides, whatever its ending
  return result.truncated ? "" : result.captured;
}

}  // namespace

std::string VersionDocumentAddress(const std::string& cf_api) {
  std::string address = ReplaceFirst(cf_api, "http://api", "https://api");
  address = ReplaceFirst(address, "https://api.", std::string("http://") + staticLabel + ".");
  return address + "/kx_version";
}

std::string DownloadLocation(const std::string& cf_api) {
  return ReplaceAll(cf_api, "api", staticLabel) + "/ostrel-containers-";
}

std::string TrimLineFeeds(std::string_view document) {
  size_t first = document.find_first_not_of('\n');
  if (first == std::string_view::npos) return "";
  size_t last = document.find_last_not_of('\n');
  return std::string(document.substr(first, last - first + 1));
}

int64_t ParseBuildNumber(std::string_view text) { return DecimalOrZero(text); }

bool MultiCmd::PluginVersionCheck(const std::string& cf_api) {
  std::string address = VersionDocumentAddress(cf_api);
  debugLog(debugValue, "url", address);
  std::string text = TrimLineFeeds(FetchVersionDocument(address));
  debugLog(debugValue, "Build Num(str)", text);
  int64_t build = ParseBuildNumber(text);
  debugLog(debugValue, "Build Num(int)", build);
  if (isNewVersion(kPluginVersion.Major, kPluginVersion.Minor, build)) return true;
  // The build is shown as the document wrote it.
  StdUI().Prompt(
      "Version %d.%d.%s of the plug-in is available for you to install.\n"
      "Run the \"%s update\" command to update your plug-in to the current version.\n"
      "You can review the documentation to see the changes that are included in the new version.",
      kPluginVersion.Major, kPluginVersion.Minor, text, kCommandLine);
  StdUI().Say("%s\n", kPluginVersionsPage);
  return false;
}

bool MultiCmd::isNewVersion(long long reqMajor, long long reqMinor, long long reqBuild) {
  VersionType own = GetMetadata().Version;
  // Three separate tests, not an ordered comparison: a lower own build is
  // older whatever the minor versions say.
  if (own.Major < reqMajor || own.Minor < reqMinor || own.Build < reqBuild) {
    StdUI().Prompt("You are using version %s of the Ostrel Containers plug-in.", VersionText(own));
    return false;
  }
  return true;
}

void MultiCmd::Update(const std::string& cf_api) {
  if (PluginVersionCheck(cf_api)) {
    StdUI().Prompt("You are using the latest version of the plug-in.");
    throw CommandExit(0);
  }
  StdUI().Say("\nTo update the Ostrel Containers plug-in, run the following commands:\n");
  StdUI().Say("%s", CommandColor(std::string("cf uninstall-plugin ") + kPluginName));
  StdUI().Say(CommandColor("%s %s%s\n"), "cf install-plugin", DownloadLocation(cf_api),
              "linux_x64");
}

}  // namespace kx
