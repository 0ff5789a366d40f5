// The pure parts of the version check and update advice (MultiCmd's
// PluginVersionCheck, isNewVersion and Update): the addresses derived from the
// API endpoint and the reading of the version document.
#ifndef KX_PLUGIN_UPDATE_PLUGIN_H_
#define KX_PLUGIN_UPDATE_PLUGIN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The version document's address: the static download host of the endpoint's
// domain over plain HTTP ("https://api.X" -> "http://<staticLabel>.X"), or the
// endpoint itself when it names no "api." host; then "/kx_version".
std::string VersionDocumentAddress(const std::string& cf_api);

// Where the plugin's builds are downloaded from: the endpoint with every "api"
// replaced by staticLabel, scheme kept, then "/ostrel-containers-".
std::string DownloadLocation(const std::string& cf_api);

// The document with its leading and trailing line feeds removed; carriage
// returns and blanks stay, so "764\r\n" is not a number.
std::string TrimLineFeeds(std::string_view document);

// The build number of the trimmed document, read by DecimalOrZero: a damaged
// document is build 0, which never counts as newer.
int64_t ParseBuildNumber(std::string_view text);

}  // namespace kx

#endif  // KX_PLUGIN_UPDATE_PLUGIN_H_
