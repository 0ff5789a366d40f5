// MultiCmd: the plugin object. The host interface calls GetMetadata and Run on it;
// Run (the dispatcher) settles the service host in tkrHost and calls exactly one
// handler. Handlers receive plain texts and word lists, never the host connection.
// Every handler either returns (the process then exits 0) or ends the command
// through the failure conventions of cf_util.h.
#ifndef KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_
#define KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_

#include <string>
#include <tuple>
#include <vector>

#include "platform/cfplugin/plugin.h"

namespace kx {

using Words = std::vector<std::string>;

// The command as the user types it to the host; usage lines and advice name it.
inline constexpr char kCommandLine[] = "cf kx";

class MultiCmd : public Plugin {
 public:
  PluginMetadata GetMetadata() override;
  void Run(CliConnection& connection, const Words& args) override;

  // Container service URL, scheme included ("https://" + host). Set by Run.
  std::string tkrHost;

  // Configuration file (config_file.cc).
  std::tuple<std::string, std::string, std::string> getConfig();
  void setConfig(const std::string& tkr_host, const std::string& reg_host);

  // Version check and update advice (update_plugin.cc).
  bool PluginVersionCheck(const std::string& cf_api);
  bool isNewVersion(long long reqMajor, long long reqMinor, long long reqBuild);
  void Update(const std::string& cf_api);

  // init / login (shellinit_plugin.cc).
  void Shellinit(const std::string& tok, const std::string& space_id,
                 const std::string& org_id, const std::string& email,
                 const std::string& cf_api, const Words& args);

  // Hidden environment switch (switch_plugin.cc).
  void Switch(const Words& args);

  // Docker pass-through (wrapper_docker.cc).
  void Kx_docker(const Words& args);

  // Groups (group_plugin.cc, group_create.cc, group_update.cc).
  void Group_list(const std::string& tok, const std::string& space_id);
  void Group_inspect(const std::string& tok, const std::string& space_id, const Words& args);
  void Group_remove(const std::string& tok, const std::string& space_id, const Words& args);
  void Group_instances(const std::string& tok, const std::string& space_id, const Words& args);
  void Group_create(const std::string& tok, const std::string& space_id, const Words& args);
  void Group_update(const std::string& tok, const std::string& space_id, const Words& args);

  // Volumes (volume_plugin.cc).
  void Volume_list(const std::string& tok, const std::string& space_id);
  void Volume_inspect(const std::string& tok, const std::string& space_id, const Words& args);
  void Volume_create(const std::string& tok, const std::string& space_id, const Words& args);
  void Volume_remove(const std::string& tok, const std::string& space_id, const Words& args);

  // Public IP addresses (ip_plugin.cc).
  void IP_list(const std::string& tok, const std::string& space_id);
  void IP_request(const std::string& tok, const std::string& space_id);
  void IP_release(const std::string& tok, const std::string& space_id, const Words& args);
  void IP_bind(const std::string& tok, const std::string& space_id, const Words& args);
  void IP_unbind(const std::string& tok, const std::string& space_id, const Words& args);

  // Registry namespace (namespace_plugin.cc).
  void Get_namespace(const std::string& tok, const std::string& space_id);
  void Set_namespace(const std::string& tok, const std::string& space_id, const Words& args);

  // Routes (route_plugin.cc).
  void Route_map(const std::string& tok, const std::string& space_id, const Words& args);
  void Route_unmap(const std::string& tok, const std::string& space_id, const Words& args);

  // Logs (logs.cc).
  void Get_logs(const std::string& tok, const std::string& space_id, const Words& args);

  // Information report (info_plugin.cc).
  void Get_Info(const std::string& tok, const std::string& space_id,
                const std::string& space_name, const std::string& org_id,
                const std::string& org_name, const std::string& cf_api,
                const std::string& api_version);
};

}  // namespace kx

#endif  // KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_
