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
      return after.size() == wanted ||
             (after.size() == wanted + 1 && after[0].size() > 1 && after[0][0] == '-');
  }
  return false;
}

// args: the whole list, "kx" and the family word first.
void DispatchFamily(const Family& family, const Words& args) {
  if (args.size() < 3) UsageError(family.usage);
  const Words from_action(args.begin() + 2, args.end());
  for (const Action& action : family.actions) {
    if (from_action[0] != action.word) continue;
    if (!CountHolds(action.count, action.words_after,
                    Words(from_action.begin() + 1, from_action.end()))) {
      UsageError(action.usage);
    }
    action.handler(from_action);
    return;
  }
  UsageError(family.usage);
}

// A sub-command of its own, not of a family: handler runs when at least
// words_after words follow the sub-command's word; otherwise refuse, which
// does not return, ends the command.
struct SubCommand {
  const char* word;
  size_t words_after;
  std::function<void()> refuse;
  std::function<void()> handler;
};

Family GroupFamily(MultiCmd& kx) {
  return {
      "group",
      "%s group {list,create,update,rm,inspect,instances} [COMMAND OPTIONS] [ARGUMENTS...]",
      {
          {"list", Count::kAny, 0, "", [&kx](const Words&) { kx.Group_list(); }},
          {"rm", Count::kRemoval, 1, "%s group rm GROUP_NAME",
           [&kx](const Words& w) { kx.Group_remove(w); }},
          {"create", Count::kAtLeast, 1,
           "%s group create [--name GROUP_NAME] [--memory,-m MEMORY_SIZE] [-n,--hostname HOSTNAME]"
           "[-d,--domain DOMAIN][--env,-e ENVIRONMENT_VARIABLE] [--publish,-p PORT] "
           "[--volume,-v VOLUME_NAME] [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
           "[--desired DESIRED_INSTANCE_COUNT] [--auto] IMAGE_NAME [COMMAND [COMMAND ...]]",
           [&kx](const Words& w) { kx.Group_create(w); }},
          {"inspect", Count::kExactly, 1, "%s group inspect GROUP_NAME",
           [&kx](const Words& w) { kx.Group_inspect(w); }},
          {"update", Count::kAtLeast, 1, kGroupUpdateUsage,
           [&kx](const Words& w) { kx.Group_update(w); }},
          {"instances", Count::kAtLeast, 1, "%s group instances [--quiet] GROUP_NAME",
           [&kx](const Words& w) { kx.Group_instances(w); }},
      }};
}

Family VolumeFamily(MultiCmd& kx) {
  return {"volume",
          "%s volume {list,create,rm,inspect} [VOLUME_NAME]",
          {
              {"list", Count::kAny, 0, "", [&kx](const Words&) { kx.Volume_list(); }},
              {"rm", Count::kExactly, 1, "%s volume rm VOLUME_NAME",
               [&kx](const Words& w) { kx.Volume_remove(w); }},
              {"create", Count::kExactly, 1, "%s volume create VOLUME_NAME",
               [&kx](const Words& w) { kx.Volume_create(w); }},
              {"inspect", Count::kExactly, 1, "%s volume inspect VOLUME_NAME",
               [&kx](const Words& w) { kx.Volume_inspect(w); }},
          }};
}

Family IpFamily(MultiCmd& kx) {
  return {"ip",
          "%s ip {list,bind,unbind,request,release} [IP_ADDRESS] [CONTAINER_INSTANCE_ID]",
          {
              {"list", Count::kAny, 0, "", [&kx](const Words&) { kx.IP_list(); }},
              {"request", Count::kAny, 0, "", [&kx](const Words&) { kx.IP_request(); }},
              {"release", Count::kExactly, 1, "%s ip release IP_ADDRESS",
               [&kx](const Words& w) { kx.IP_release(w); }},
              {"bind", Count::kExactly, 2, "%s ip bind IP ADDRESS CONTAINER_INSTANCE_ID",
               [&kx](const Words& w) { kx.IP_bind(w); }},
              {"unbind", Count::kExactly, 2, "%s ip unbind IP_ADDRESS CONTAINER_INSTANCE_ID",
               [&kx](const Words& w) { kx.IP_unbind(w); }},
          }};
}

Family NamespaceFamily(MultiCmd& kx) {
  return {"namespace",
          "%s namespace {set,get} [NAMESPACE]",
          {
              {"set", Count::kExactly, 1, "%s namespace set NAMESPACE",
               [&kx](const Words& w) { kx.Set_namespace(w); }},
              {"get", Count::kAny, 0, "", [&kx](const Words&) { kx.Get_namespace(); }},
          }};
}

// Route requests carry the access token and the space.
Family RouteFamily(MultiCmd& kx, const std::string& tok, const std::string& space_id) {
  return {"route",
          "%s route {map,unmap} [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
          {
              {"map", Count::kAtLeast, 1,
               "%s route map [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
               [&](const Words& w) { kx.Route_map(tok, space_id, w); }},
              {"unmap", Count::kAtLeast, 1,
               "%s route unmap [--hostname,-n HOST_NAME] [--domain,-d DOMAIN] GROUP_NAME",
               [&](const Words& w) { kx.Route_unmap(tok, space_id, w); }},
          }};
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
    StdUI().Failed("The access token from cf is too short. Use \"%s\" to log in again.",
                   CommandColor("cf login"));
  }
  user.tok = token.substr(7);
  user.space = Answer(connection.GetCurrentSpace());
  user.org = Answer(connection.GetCurrentOrg());
  Answer(connection.Username());
  Answer(connection.ApiVersion());
  return user;
}

// args: the whole list, "kx" first, the verbose switch taken out. A word
// that names no sub-command goes to docker.
void MultiCmd::Dispatch(const Words& args, const std::string& cf_api, const UserContext& user) {
  const Words from_word(args.begin() + 1, args.end());
  const auto enrol = [&] {
    PluginVersionCheck(cf_api);
    Shellinit(user.tok, user.space.Guid, user.org.Guid, cf_api, args);
  };
  const auto report = [&] {
    PluginVersionCheck(cf_api);
    Get_Info(user.space.Guid, user.space.Name, user.org.Guid, user.org.Name, cf_api);
  };
  const std::vector<SubCommand> commands = {
      {"init", 0, nullptr, enrol},
      {"login", 0, nullptr, enrol},
      {"group", 0, nullptr, [&] { DispatchFamily(GroupFamily(*this), args); }},
      {"volume", 0, nullptr, [&] { DispatchFamily(VolumeFamily(*this), args); }},
      {"ip", 0, nullptr, [&] { DispatchFamily(IpFamily(*this), args); }},
      {"namespace", 0, nullptr, [&] { DispatchFamily(NamespaceFamily(*this), args); }},
      {"route", 0, nullptr,
       [&] { DispatchFamily(RouteFamily(*this, user.tok, user.space.Guid), args); }},
      {"info", 0, nullptr, report},
      {"build", 1,
       [] {
         UsageError(
             "%s build [--tag|-t TAG_NAME] [--no-cache] [--pull] [--quiet] DOCKER_FILE_PATH");
       },
       [&] { Kx_docker(args); }},
      {"logs", 1, [] { UsageError("%s logs [--stderr] CONTAINER_INSTANCE_ID"); },
       [&] { Get_logs(from_word); }},
      {"switch", 1,
       [] {
         StdUI().Failed("Invalid Input. Enter \"%s\" to switch env.\n",
                        CommandColor(Sprintf("%s switch HOST_NAME", kCommandLine)));
       },
       [&] { Switch(from_word); }},
  };
  for (const SubCommand& command : commands) {
    if (args[1] != command.word) continue;
    if (args.size() - 2 < command.words_after) command.refuse();
    return command.handler();
  }
  Kx_docker(args);
}

}  // namespace kx
