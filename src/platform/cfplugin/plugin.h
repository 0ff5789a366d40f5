// The plugin contract of the cf host's plugin interface, as the plugin sees it.
// Start speaks the host's RPC protocol (Go net/rpc with gob encoding over TCP on
// 127.0.0.1) and calls the plugin: GetMetadata for a metadata request, otherwise
// Run once with a CliConnection and the words after the port.
#ifndef KX_PLATFORM_CFPLUGIN_PLUGIN_H_
#define KX_PLATFORM_CFPLUGIN_PLUGIN_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/status/status.h"

namespace kx {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;
  bool operator==(const VersionType&) const = default;
};

// "Major.Minor.Build", as the host writes a version.
inline std::string VersionText(const VersionType& version) {
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
         std::to_string(version.Build);
}

struct Usage {
  std::string Usage;
  std::map<std::string, std::string> Options;
  bool operator==(const struct Usage&) const = default;
};

struct Command {
  std::string Name;
  std::string Alias;
  std::string HelpText;
  struct Usage UsageDetails;
  bool operator==(const Command&) const = default;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<Command> Commands;
  bool operator==(const PluginMetadata&) const = default;
};

struct Space {
  std::string Guid;
  std::string Name;
};

struct Organization {
  std::string Guid;
  std::string Name;
};

// One answer from the host: a value, or the error of a failed call.
template <typename T>
struct HostAnswer {
  T value{};
  Status status;
};

// The host connection handed to Run. Each operation is one RPC call.
class CliConnection {
 public:
  virtual ~CliConnection() = default;
  virtual HostAnswer<bool> IsLoggedIn() = 0;
  virtual HostAnswer<std::string> ApiEndpoint() = 0;
  virtual HostAnswer<std::string> AccessToken() = 0;
  virtual HostAnswer<Space> GetCurrentSpace() = 0;
  virtual HostAnswer<Organization> GetCurrentOrg() = 0;
  virtual HostAnswer<std::string> Username() = 0;
  virtual HostAnswer<std::string> ApiVersion() = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  virtual void Run(CliConnection& connection, const std::vector<std::string>& args) = 0;
};

// Runs the plugin under the host. argv is the whole process argument vector
// (program path, port, words...). Returns the process exit status.
int Start(Plugin& plugin, const std::vector<std::string>& argv);

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_PLUGIN_H_
