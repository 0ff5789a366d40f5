// group create: options, the checks in their order, the body, one POST, and
// the summary of what the service accepted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/flags/flag_set.h"
#include "platform/json/json_reader.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/group_body.h"
#include "plugin/json_body_request.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// Holds the decoded create reply: the new group's Id and any warnings, kept as values of any JSON
// type.
struct CreateInfo {
  std::string Id;
  std::vector<json::AnyValue> Warnings;
};

// Built once on first use and then reused; DecodeStrict in ReportCreated reads the reply against
// it.
const json::Record<CreateInfo>& CreateInfoRecord() {
  static const json::Record<CreateInfo> record = json::Record<CreateInfo>("CreateInfo")
                                                     .Text("Id", &CreateInfo::Id)
                                                     .AnyList("Warnings", &CreateInfo::Warnings);
  return record;
}

// Lists the allowed sizes as texts for the memory error message, from "64" up to "16384".
std::vector<std::string> MemoryFlavorTexts() {
  std::vector<std::string> texts;
  for (int64_t size : MEM_FLAVORS()) texts.push_back(std::to_string(size));
  return texts;
}

// A warning that is not a text is shown as its JSON.
std::vector<std::string> WarningTexts(const std::vector<json::AnyValue>& warnings) {
  std::vector<std::string> texts;
  for (const json::AnyValue& warning : warnings) texts.push_back(warning.text);
  return texts;
}

// A list option given at least once is sent as a list; never given, as null.
std::optional<std::vector<std::string>> ListOrNull(const std::vector<std::string>& values) {
  if (values.empty()) return std::nullopt;
  return values;
}

// The checks in their order; the first that fails ends the command.
void CheckCreateOptions(const std::string& name, const std::vector<std::string>& volumes,
                        int64_t memory, const Words& plain) {
  if (name.empty()) {
    StdUI().Failed("Specify a name for your group by using the '--name' option and try again.");
  }
  for (const std::string& volume : volumes) {
    if (!IsValidVolume(volume))
      StdUI().Failed("Invalid '--volume' or '-v' option syntax. Try again.");
  }
  // The memory must equal one of the flavors exactly: 300 fails and 256 passes.
  if (!intInSlice(memory, MEM_FLAVORS())) {
    StdUI().Failed(
        "The configuration request was not valid. Allowed memory configurations in MB "
        "are:\n%v\nTry again.",
        MemoryFlavorTexts());
  }
  // This check comes last, but it is what guarantees that plain[0] exists in Group_create.
  if (plain.empty()) StdUI().Failed("Specify an image for your group and try again.");
}

// The service has accepted the group by now; a reply that cannot be read
// still fails the command, after saying so.
void ReportCreated(const ServiceReply& reply, const std::string& name,
                   const InstanceCounts& counts) {
  StdUI().Ok();
  StdUI().Say("Group creation was requested.");
  CreateInfo created;
  // check turns a failed strict decode into a command failure, after the two lines above have
  // already printed.
  check(json::DecodeStrict(reply.body, CreateInfoRecord(), &created));
  if (!created.Warnings.empty()) StdUI().Warn("%v", WarningTexts(created.Warnings));
  StdUI().Say("Created group %s (id: %s).", name, created.Id);
  // These are the adjusted counts, so an empty --max shows the desired value here.
  StdUI().Say("Minimum container instances: %s", counts.min);
  StdUI().Say("Maximum container instances: %s", counts.max);
  StdUI().Say("Desired container instances: %s", counts.desired);
}

}  // namespace

// Reads the options after the action word, checks them, fills GroupSettings, POSTs the body to
// /containers/groups and expects 201.
void MultiCmd::Group_create(const Words& args) {
  FlagSet options("plugin_command");
  const std::string& name = options.String("name", "", "Group Name");
  const std::string& hostname = options.String("hostname", "n", "", "HostName", "HostName");
  const std::string& domain = options.String("domain", "d", "", "Domain", "Domain");
  const int64_t& memory = options.Int("memory", "m", 256, "Memory", "Memory(shorthand)");
  const std::vector<std::string>& env =
      options.Strings("env", "e", "Env Variables", "Env Variables(shorthand)");
  const std::string& env_file = options.String("env-file", "", "Env Variables File");
  const std::string& publish =
      options.String("publish", "p", "", "publish port", "publish port(shorthand)");
  const std::vector<std::string>& volumes = options.Strings("volume", "v", "Vol", "Vol(shorthand)");
  // With the defaults, min is "0", desired is "2" and max is empty, which AdjustInstanceCounts
  // turns into "2".
  const std::string& min = options.String("min", "0", "Minimum Instances");
  const std::string& max = options.String("max", "", "Maximum Instances");
  const std::string& desired = options.String("desired", "2", "Desired Instances");
  const bool& autorecovery = options.Bool("auto", false, "auto-recovery");
  const std::string& bind = options.String("bind", "", "App");
  // args[0] is the action word and is skipped; what is left after the options is the image
  // followed by its command words.
  const Words plain = options.ParseOrExit(Words(args.begin() + 1, args.end()));

  // The option is announced but no file is read: its value is only echoed.
  if (!env_file.empty()) StdUI().Say("%s", env_file);
  // The checks take no counts, so adjusting the counts first changes nothing they see.
  const InstanceCounts counts = AdjustInstanceCounts({desired, max, min});
  const std::string reg_host = getConfig().reg_host;
  CheckCreateOptions(name, volumes, memory, plain);

  // Reached only when plain is not empty, so plain[0] exists; an image with no further words gives
  // an empty cmd list.
  const GroupSettings group{.name = name,
                            .image = CompleteImage(plain[0], reg_host),
                            .cmd = Words(plain.begin() + 1, plain.end()),
                            .env = ListOrNull(env),
                            .volumes = ListOrNull(volumes),
                            .memory = memory,
                            .autorecovery = autorecovery,
                            .counts = counts,
                            .publish = publish,
                            .hostname = hostname,
                            .domain = domain,
                            .bind = bind};

  // These trace lines are written whatever the route options hold; "True" is a fixed text.
  debugLog(debugValue, "Requesting route map:", "True");
  debugLog(debugValue, "HostName:", hostname);
  debugLog(debugValue, "Domain:", domain);

  JsonBodyRequest request{.method = "POST",
                          .url = serviceBaseUrl(tkrHost) + "/containers/groups",
                          .body = GroupCreateBody(group)};
  // Sent with the kGroupCreate profile; ExpectStatus then accepts only 201 before any output about
  // the group.
  ServiceReply reply = SendJsonBody(disk_, tkrHost, JsonBodyProfile::kGroupCreate, request);
  ExpectStatus(reply, "201");
  ReportCreated(reply, name, counts);
}

}  // namespace kx
