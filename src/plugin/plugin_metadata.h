// What the host sees of the plugin: its name and version, its metadata, the
// help text of `cf kx`, and the debug default read from CF_TRACE.
#ifndef KX_PLUGIN_PLUGIN_METADATA_H_
#define KX_PLUGIN_PLUGIN_METADATA_H_

#include <string>

#include "plugin/containers_cf_plugin.h"

namespace kx {

// The plugin as the host installs it and as its update advice names it.
inline constexpr char kPluginName[] = "Ostrel-Containers";
inline constexpr VersionType kPluginVersion = {0, 8, 763};
// The oldest host that runs it.
inline constexpr VersionType kMinCliVersion = {6, 11, 763};

// The help text of the host command: built on first use (InitPlugin does so
// at start-up) and the same for the rest of the process.
const std::string& helpContent();

// Run once at start-up, before Start: sets debugValue from CF_TRACE and builds helpContent.
void InitPlugin();

// The debug default: CF_TRACE parsed with Go's boolean spellings; anything else is false.
bool GetDefaultDebugValue();

// The usage text of the first command in the metadata with exactly this name, or "".
std::string getUsageForCommand(MultiCmd& plugin, const std::string& name);

}  // namespace kx

#endif  // KX_PLUGIN_PLUGIN_METADATA_H_
