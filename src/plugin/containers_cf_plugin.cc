// Run: the dispatcher. Answers help, the verbose switch and update without the
// host, asks the host its seven questions, settles the service host and hands
// the words to exactly one handler.
#include "plugin/containers_cf_plugin.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/process/command_exit.h"
#include "platform/text/strings.h"
#include "plugin/cf_util.h"
#include "plugin/environments.h"
#include "plugin/plugin_metadata.h"
#include "terminal/color.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {
namespace {

constexpr char kCommandWord[] = "kx";
// The host runs every installed plugin with this one word before it removes
// or replaces it; a failure there would abort `cf install-plugin -f`.
constexpr char kUninstallWord[] = "CLI-MESSAGE-UNINSTALL";

void PrintHelpUsage(MultiCmd& plugin) {
  WriteStdout("\nUSAGE:\n    " + getUsageForCommand(plugin, kCommandWord) + "\n");
}

[[noreturn]] void Refuse(const std::string& line) { throw CommandExit(1, line + "\n"); }

[[noreturn]] void UsageError(const char* usage) { StdUI().FailedWithUsage(usage, kCommandLine); }

// How many words (the whole list, "kx" included) an action needs.
// kRemoval: exactly that many, or one more when the word after the action is an
// option, so that `group rm -f NAME` reaches the handler.
enum class Count { kAny, kExactly, kAtLeast, kRemoval };

struct Action {
  const char* word;
  Count count;
  size_t words;
  const char* usage;
  std::function<void(const Words& from_action)> handler;
};

struct Family {
  const char* word;
  const char* usage;
  std::vector<Action> actions;
};

bool CountHolds(Count count, size_t wanted, const Words& args) {
  switch (count) {
    case Count::kAny: return true;
    case Count::kExactly: return args.size() == wanted;
    case Count::kAtLeast: return args.size() >= wanted;
    case Count::kRemoval:
      return args.size() == wanted || (args.size() == wanted + 1 && args[3].size() > 1 && args[3][0] == '-');
  }
  return false;
}

void DispatchFamily(const Family& family, const Words& args) {
  if (args.size() < 3) UsageError(family.usage);
  for (const Action& action : family.actions) {
    if (args[2] != action.word) continue;
    if (!CountHolds(action.count, action.words, args)) UsageError(action.usage);
    action.handler(Words(args.begin() + 2, args.end()));
    return;
  }
  UsageError(family.usage);
}

}  // namespace

void MultiCmd::Run(CliConnection& connection, const Words& original_args) {
  recoverAndExit([&] {
    Words args = original_args;
    if (args.size() == 1 && args[0] == kUninstallWord) return;
    if (args.empty()) StdUI().Failed("No command was given to the plug-in.");

    if (args[0] == kCommandWord) {
      if (args.size() == 1) return PrintHelpUsage(*this);
      if (args[1] == "-v" || args[1] == "--verbose") {
        if (args.size() == 2) StdUI().FailedWithUsageText(getUsageForCommand(*this, kCommandWord));
        args.erase(args.begin() + 1);
        debugValue = true;
      }
      if (args[1] == "help") return PrintHelpUsage(*this);
      if (args[1] == "update") return Update(kProductionApiEndpoint);
    }

    HostAnswer<bool> logged_in = connection.IsLoggedIn();
    check(logged_in.status);
    if (!logged_in.value) Refuse("Not logged in. Use \"cf login\" to log in.");

    HostAnswer<std::string> endpoint = connection.ApiEndpoint();
    check(endpoint.status);
    if (endpoint.value.empty()) Refuse("No api endpoint set. Use \"cf api\" to set an endpoint.");
    std::string cf_api = endpoint.value;
    if (cf_api.starts_with("http://api")) cf_api = "https://api" + cf_api.substr(10);

    const bool is_init = args[0] == kCommandWord && (args[1] == "init" || args[1] == "login");
    if (is_init) {
      tkrHost = ReplaceFirst(cf_api, "://api.", std::string("://") + kServiceHostLabel + ".");
    } else {
      tkrHost = "https://" + std::get<0>(getConfig());
      debugLog(debugValue, "tkrHost in not login cmd", tkrHost);
    }

    HostAnswer<std::string> token = connection.AccessToken();
    check(token.status);
    if (token.value.size() < 7) {
      StdUI().Failed("The access token from cf is too short. Use \"%s\" to log in again.", CommandColor("cf login"));
    }
    const std::string tok = token.value.substr(7);
    HostAnswer<Space> space = connection.GetCurrentSpace();
    check(space.status);
    HostAnswer<Organization> org = connection.GetCurrentOrg();
    check(org.status);
    HostAnswer<std::string> email = connection.Username();
    check(email.status);
    HostAnswer<std::string> api_version = connection.ApiVersion();
    check(api_version.status);

    if (args[0] != kCommandWord) return;

    const std::string& word = args[1];
    const std::string& space_id = space.value.Guid;
    const std::string none;
    const Words from_word(args.begin() + 1, args.end());

    if (is_init) {
      PluginVersionCheck(cf_api);
      return Shellinit(tok, space_id, org.value.Guid, email.value, cf_api, args);
    }

    const std::vector<Family> families = {
        {"group",
         "%s group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]",
         {
             {"list", Count::kAny, 0, "", [&](const Words&) { Group_list(none, none); }},
             {"rm", Count::kRemoval, 4, "%s group rm GROUP_NAME",
              [&](const Words& w) { Group_remove(none, none, w); }},
             {"create", Count::kAtLeast, 4,
              "%s group create [--name GROUP_NAME] [--memory,-m MEMORY_SIZE] [-n,--hostname HOSTNAME]"
              "[-d,--domain DOMAIN][--env,-e ENVIRONMENT_VARIABLE] [--publish,-p PORT] "
              "[--volume,-v VOLUME_NAME] [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
              "[--desired DESIRED_INSTANCE_COUNT] [--auto] IMAGE_NAME [COMMAND [COMMAND ...]]",
              [&](const Words& w) { Group_create(none, none, w); }},
             {"inspect", Count::kExactly, 4, "%s group inspect GROUP_NAME",
              [&](const Words& w) { Group_inspect(none, none, w); }},
             {"update", Count::kAtLeast, 4,
              "%s group update [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
              "[--desired DESIRED_INSTANCE_COUNT] [--auto true|false] GROUP_NAME",
              [&](const Words& w) { Group_update(none, none, w); }},
             {"instances", Count::kAtLeast, 4, "%s group instances [--quiet] GROUP_NAME",
              [&](const Words& w) { Group_instances(none, none, w); }},
         }},
        {"volume",
         "%s volume {list,create,rm,inspect} [VOLUME_NAME]",
         {
             {"list", Count::kAny, 0, "", [&](const Words&) { Volume_list(none, none); }},
             {"rm", Count::kExactly, 4, "%s volume rm VOLUME_NAME",
              [&](const Words& w) { Volume_remove(none, none, w); }},
             {"create", Count::kExactly, 4, "%s volume create VOLUME_NAME",
              [&](const Words& w) { Volume_create(none, none, w); }},
             {"inspect", Count::kExactly, 4, "%s volume inspect VOLUME_NAME",
              [&](const Words& w) { Volume_inspect(none, none, w); }},
         }},
        {"ip",
         "%s ip {list,bind,unbind,request,release} [IP_ADDRESS] [CONTAINER_INSTANCE_ID]",
         {
             {"list", Count::kAny, 0, "", [&](const Words&) { IP_list(none, none); }},
             {"request", Count::kAny, 0, "", [&](const Words&) { IP_request(none, none); }},
             {"release", Count::kExactly, 4, "%s ip release IP_ADDRESS",
              [&](const Words& w) { IP_release(none, none, w); }},
             {"bind", Count::kExactly, 5, "%s ip bind IP ADDRESS CONTAINER_INSTANCE_ID",
              [&](const Words& w) { IP_bind(none, none, w); }},
             {"unbind", Count::kExactly, 5, "%s ip unbind IP_ADDRESS CONTAINER_INSTANCE_ID",
              [&](const Words& w) { IP_unbind(none, none, w); }},
         }},
        {"namespace",
         "%s namespace {set,get} [NAMESPACE]",
         {
             {"set", Count::kExactly, 4, "%s namespace set NAMESPACE",
              [&](const Words& w) { Set_namespace(none, none, w); }},
             {"get", Count::kAny, 0, "", [&](const Words&) { Get_namespace(none, none); }},
         }},
        {"route",
         "%s route {map,unmap} [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
         {
             {"map", Count::kAtLeast, 4, "%s route map [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
              [&](const Words& w) { Route_map(tok, space_id, w); }},
             {"unmap", Count::kAtLeast, 4,
              "%s route unmap [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
              [&](const Words& w) { Route_unmap(tok, space_id, w); }},
         }},
    };
    for (const Family& family : families) {
      if (word == family.word) return DispatchFamily(family, args);
    }

    if (word == "info") {
      PluginVersionCheck(cf_api);
      return Get_Info(none, space_id, space.value.Name, org.value.Guid, org.value.Name, cf_api,
                      api_version.value);
    }
    if (word == "build") {
      if (args.size() < 3) UsageError("%s build [--tag|-t TAG_NAME] [--no-cache] [--pull] [--quiet] DOCKER_FILE_PATH");
      return Kx_docker(args);
    }
    if (word == "logs") {
      if (args.size() < 3) UsageError("%s logs [--stderr] CONTAINER_INSTANCE_ID");
      return Get_logs(none, none, from_word);
    }
    if (word == "switch") {
      if (args.size() < 3) {
        StdUI().Failed("Invalid Input. Enter \"%s\" to switch env.\n",
                       CommandColor(Sprintf("%s switch HOST_NAME", kCommandLine)));
      }
      return Switch(from_word);
    }
    Kx_docker(args);
  });
}

}  // namespace kx
