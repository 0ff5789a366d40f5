// Run: the dispatcher. Answers help, the verbose switch and update without the
// host; otherwise asks the host its seven questions (the service host is
// settled after the first two, login and endpoint) and hands the words to
// exactly one handler.
#include "plugin/containers_cf_plugin.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/status/command_exit.h"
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

// How many words an action takes after its own word.
// kRemoval: exactly that many, or one more when the first of them is an
// option, so that `group rm -f NAME` reaches the handler.
enum class Count { kAny, kExactly, kAtLeast, kRemoval };

struct Action {
  const char* word;
  Count count;
  size_t words_after;
  const char* usage;
  std::function<void(const Words& from_action)> handler;
};

struct Family {
  const char* word;
  const char* usage;
  std::vector<Action> actions;
};

bool CountHolds(Count count, size_t wanted, const Words& after) {
  switch (count) {
    case Count::kAny: return true;
    case Count::kExactly: return after.size() == wanted;
    case Count::kAtLeast: return after.size() >= wanted;
    case Count::kRemoval:
      return after.size() == wanted || (after.size() == wanted + 1 && after[0].size() > 1 && after[0][0] == '-');
  }
  return false;
}

// args: the whole list, "kx" and the family word first.
void DispatchFamily(const Family& family, const Words& args) {
  if (args.size() < 3) UsageError(family.usage);
  const Words from_action(args.begin() + 2, args.end());
  for (const Action& action : family.actions) {
    if (from_action[0] != action.word) continue;
    if (!CountHolds(action.count, action.words_after, Words(from_action.begin() + 1, from_action.end()))) {
      UsageError(action.usage);
    }
    action.handler(from_action);
    return;
  }
  UsageError(family.usage);
}

// One answer from the host, or the command fails with the host's error.
template <typename T>
T Answer(HostAnswer<T> answer) {
  check(answer.status);
  return std::move(answer.value);
}

}  // namespace

void MultiCmd::Run(CliConnection& connection, const Words& original_args) {
  recoverAndExit([&] {
    Words args = original_args;
    if (AnswerWithoutHost(args)) return;
    const std::string cf_api = LoggedInApiEndpoint(connection);
    SettleServiceHost(args, cf_api);
    const UserContext user = AskUserContext(connection);
    if (args[0] != kCommandWord) return;
    Dispatch(args, cf_api, user);
  });
}

// Help, the verbose switch and update need nothing from the host. Takes the
// verbose switch out of args; true when the command is answered.
bool MultiCmd::AnswerWithoutHost(Words& args) {
  if (args.size() == 1 && args[0] == kUninstallWord) return true;
  if (args.empty()) StdUI().Failed("No command was given to the plug-in.");
  if (args[0] != kCommandWord) return false;

  if (args.size() == 1) {
    PrintHelpUsage(*this);
    return true;
  }
  if (args[1] == "-v" || args[1] == "--verbose") {
    if (args.size() == 2) StdUI().FailedWithUsageText(getUsageForCommand(*this, kCommandWord));
    args.erase(args.begin() + 1);
    debugValue = true;
  }
  if (args[1] == "help") {
    PrintHelpUsage(*this);
    return true;
  }
  if (args[1] == "update") {
    Update(kProductionApiEndpoint);
    return true;
  }
  return false;
}

// The first two questions: nothing goes on without a login and an endpoint.
std::string MultiCmd::LoggedInApiEndpoint(CliConnection& connection) {
  if (!Answer(connection.IsLoggedIn())) Refuse("Not logged in. Use \"cf login\" to log in.");
  std::string cf_api = Answer(connection.ApiEndpoint());
  if (cf_api.empty()) Refuse("No api endpoint set. Use \"cf api\" to set an endpoint.");
  if (cf_api.starts_with("http://api")) cf_api = "https://api" + cf_api.substr(10);
  return cf_api;
}

// init and login derive the service host from the endpoint; every other
// command reads it from the configuration file.
void MultiCmd::SettleServiceHost(const Words& args, const std::string& cf_api) {
  if (args[0] == kCommandWord && (args[1] == "init" || args[1] == "login")) {
    tkrHost = ReplaceFirst(cf_api, "://api.", std::string("://") + kServiceHostLabel + ".");
    return;
  }
  tkrHost = "https://" + getConfig().tkr_host;
  debugLog(debugValue, "tkrHost in not login cmd", tkrHost);
}

// The other five questions. All are asked, and a failed one fails the
// command, though no handler uses the user name or the API version.
MultiCmd::UserContext MultiCmd::AskUserContext(CliConnection& connection) {
  UserContext user;
  const std::string token = Answer(connection.AccessToken());
  if (token.size() < 7) {
    StdUI().Failed("The access token from cf is too short. Use \"%s\" to log in again.", CommandColor("cf login"));
  }
  user.tok = token.substr(7);
  user.space = Answer(connection.GetCurrentSpace());
  user.org = Answer(connection.GetCurrentOrg());
  Answer(connection.Username());
  Answer(connection.ApiVersion());
  return user;
}

// args: the whole list, "kx" first, the verbose switch taken out.
void MultiCmd::Dispatch(const Words& args, const std::string& cf_api, const UserContext& user) {
  const std::string& word = args[1];
  const std::string& space_id = user.space.Guid;
  const Words from_word(args.begin() + 1, args.end());

  if (word == "init" || word == "login") {
    PluginVersionCheck(cf_api);
    return Shellinit(user.tok, space_id, user.org.Guid, cf_api, args);
  }

  const std::vector<Family> families = {
      {"group",
       "%s group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]",
       {
           {"list", Count::kAny, 0, "", [&](const Words&) { Group_list(); }},
           {"rm", Count::kRemoval, 1, "%s group rm GROUP_NAME", [&](const Words& w) { Group_remove(w); }},
           {"create", Count::kAtLeast, 1,
            "%s group create [--name GROUP_NAME] [--memory,-m MEMORY_SIZE] [-n,--hostname HOSTNAME]"
            "[-d,--domain DOMAIN][--env,-e ENVIRONMENT_VARIABLE] [--publish,-p PORT] "
            "[--volume,-v VOLUME_NAME] [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
            "[--desired DESIRED_INSTANCE_COUNT] [--auto] IMAGE_NAME [COMMAND [COMMAND ...]]",
            [&](const Words& w) { Group_create(w); }},
           {"inspect", Count::kExactly, 1, "%s group inspect GROUP_NAME", [&](const Words& w) { Group_inspect(w); }},
           {"update", Count::kAtLeast, 1, kGroupUpdateUsage, [&](const Words& w) { Group_update(w); }},
           {"instances", Count::kAtLeast, 1, "%s group instances [--quiet] GROUP_NAME",
            [&](const Words& w) { Group_instances(w); }},
       }},
      {"volume",
       "%s volume {list,create,rm,inspect} [VOLUME_NAME]",
       {
           {"list", Count::kAny, 0, "", [&](const Words&) { Volume_list(); }},
           {"rm", Count::kExactly, 1, "%s volume rm VOLUME_NAME", [&](const Words& w) { Volume_remove(w); }},
           {"create", Count::kExactly, 1, "%s volume create VOLUME_NAME", [&](const Words& w) { Volume_create(w); }},
           {"inspect", Count::kExactly, 1, "%s volume inspect VOLUME_NAME", [&](const Words& w) { Volume_inspect(w); }},
       }},
      {"ip",
       "%s ip {list,bind,unbind,request,release} [IP_ADDRESS] [CONTAINER_INSTANCE_ID]",
       {
           {"list", Count::kAny, 0, "", [&](const Words&) { IP_list(); }},
           {"request", Count::kAny, 0, "", [&](const Words&) { IP_request(); }},
           {"release", Count::kExactly, 1, "%s ip release IP_ADDRESS", [&](const Words& w) { IP_release(w); }},
           {"bind", Count::kExactly, 2, "%s ip bind IP ADDRESS CONTAINER_INSTANCE_ID",
            [&](const Words& w) { IP_bind(w); }},
           {"unbind", Count::kExactly, 2, "%s ip unbind IP_ADDRESS CONTAINER_INSTANCE_ID",
            [&](const Words& w) { IP_unbind(w); }},
       }},
      {"namespace",
       "%s namespace {set,get} [NAMESPACE]",
       {
           {"set", Count::kExactly, 1, "%s namespace set NAMESPACE", [&](const Words& w) { Set_namespace(w); }},
           {"get", Count::kAny, 0, "", [&](const Words&) { Get_namespace(); }},
       }},
      {"route",
       "%s route {map,unmap} [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
       {
           {"map", Count::kAtLeast, 1, "%s route map [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
            [&](const Words& w) { Route_map(user.tok, space_id, w); }},
           {"unmap", Count::kAtLeast, 1,
            "%s route unmap [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
            [&](const Words& w) { Route_unmap(user.tok, space_id, w); }},
       }},
  };
  for (const Family& family : families) {
    if (word == family.word) return DispatchFamily(family, args);
  }

  if (word == "info") {
    PluginVersionCheck(cf_api);
    return Get_Info(space_id, user.space.Name, user.org.Guid, user.org.Name, cf_api);
  }
  if (word == "build") {
    if (args.size() < 3) UsageError("%s build [--tag|-t TAG_NAME] [--no-cache] [--pull] [--quiet] DOCKER_FILE_PATH");
    return Kx_docker(args);
  }
  if (word == "logs") {
    if (args.size() < 3) UsageError("%s logs [--stderr] CONTAINER_INSTANCE_ID");
    return Get_logs(from_word);
  }
  if (word == "switch") {
    if (args.size() < 3) {
      StdUI().Failed("Invalid Input. Enter \"%s\" to switch env.\n",
                     CommandColor(Sprintf("%s switch HOST_NAME", kCommandLine)));
    }
    return Switch(from_word);
  }
  Kx_docker(args);
}

}  // namespace kx
