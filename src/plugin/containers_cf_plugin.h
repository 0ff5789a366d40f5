// MultiCmd: the plugin object. The host interface calls GetMetadata and Run on it;
// Run (the dispatcher) settles the service host in tkrHost and calls exactly one
// handler. Handlers receive plain texts and word lists, never the host connection.
// Every handler either returns (the process then exits 0) or ends the command
// through the failure conventions of cf_util.h.
//
// Of the service commands only route map and unmap send the access token and
// the space on their requests (init sends them to enrol, info shows the
// space); every other handler's requests carry neither, so it takes neither.
#ifndef KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_
#define KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_

#include <string>
#include <vector>

#include "platform/cfplugin/plugin.h"
#include "platform/fs/disk.h"
#include "plugin/config_file.h"

namespace kx {

using Words = std::vector<std::string>;

// The command as the user types it to the host; usage lines and advice name it.
inline constexpr char kCommandLine[] = "cf kx";

// Usage lines that both the dispatcher and a handler show; "%s" is kCommandLine.
inline constexpr char kGroupUpdateUsage[] =
    "%s group update [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
    "[--desired DESIRED_INSTANCE_COUNT] [--auto true|false] GROUP_NAME";

class MultiCmd : public Plugin {
 public:
  // Every file the plugin reads or writes goes through disk.
  explicit MultiCmd(Disk& disk) : disk_(disk) {}

  PluginMetadata GetMetadata() override;
  void Run(CliConnection& connection, const Words& args) override;

  // Configuration file (config_file.cc).
  StoredConfig getConfig();
  void setConfig(const std::string& tkr_host, const std::string& reg_host);

  // Version check and update advice (update_plugin.cc).
  bool PluginVersionCheck(const std::string& cf_api);
  bool isNewVersion(long long reqMajor, long long reqMinor, long long reqBuild);
  void Update(const std::string& cf_api);

  // init / login (shellinit_plugin.cc).
  void Shellinit(const std::string& tok, const std::string& space_id, const std::string& org_id,
                 const std::string& cf_api, const Words& args);

  // Hidden environment switch (switch_plugin.cc).
  void Switch(const Words& args);

  // Docker pass-through (wrapper_docker.cc).
  void Kx_docker(const Words& args);

  // Groups (group_plugin.cc, group_create.cc, group_update.cc).
  void Group_list();
  void Group_inspect(const Words& args);
  void Group_remove(const Words& args);
  void Group_instances(const Words& args);
  void Group_create(const Words& args);
  void Group_update(const Words& args);

  // Volumes (volume_plugin.cc).
  void Volume_list();
  void Volume_inspect(const Words& args);
  void Volume_create(const Words& args);
  void Volume_remove(const Words& args);

  // Public IP addresses (ip_plugin.cc).
  void IP_list();
  void IP_request();
  void IP_release(const Words& args);
  void IP_bind(const Words& args);
  void IP_unbind(const Words& args);

  // Registry namespace (namespace_plugin.cc).
  void Get_namespace();
  void Set_namespace(const Words& args);

  // Routes (route_plugin.cc).
  void Route_map(const std::string& tok, const std::string& space_id, const Words& args);
  void Route_unmap(const std::string& tok, const std::string& space_id, const Words& args);

  // Logs (logs.cc).
  void Get_logs(const Words& args);

  // Information report (info_plugin.cc).
  void Get_Info(const std::string& space_id, const std::string& space_name,
                const std::string& org_id, const std::string& org_name, const std::string& cf_api);

 private:
  // What the host says about the user, asked after the service host is settled.
  struct UserContext {
    std::string tok;  // the access token without its type
    Space space;
    Organization org;
  };

  // Run's steps, in their order (containers_cf_plugin.cc).
  bool AnswerWithoutHost(Words& args);
  std::string LoggedInApiEndpoint(CliConnection& connection);
  void SettleServiceHost(const Words& args, const std::string& cf_api);
  UserContext AskUserContext(CliConnection& connection);
  void Dispatch(const Words& args, const std::string& cf_api, const UserContext& user);

  Disk& disk_;
  // The container service URL, scheme included ("https://" + host): empty
  // until Run settles it, before any handler runs; init's --host replaces it.
  std::string tkrHost;
};

}  // namespace kx

#endif  // KX_PLUGIN_CONTAINERS_CF_PLUGIN_H_
