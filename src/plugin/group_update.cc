// group update: one setting of a group per request, sent as a PATCH.
#include <string>

#include "platform/flags/flag_set.h"
#include "platform/text/strings.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/group_body.h"
#include "plugin/json_body_request.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {

// Sends one changed setting per PATCH to the group's URL and expects 204.
void MultiCmd::Group_update(const Words& args) {
  FlagSet options("plugin_command");
  const std::string& min = options.String("min", "", "Minimum Instances");
  const std::string& max = options.String("max", "", "Maximum Instances");
  const std::string& desired = options.String("desired", "", "Desired Instances");
  const std::string& autorecovery = options.String("auto", "", "auto-recovery");
  // The plain words are not kept; the group is taken from args instead.
  options.ParseOrExit(Words(args.begin() + 1, args.end()));

  // An option written with "=" and nothing after it counts as not given.
  int given = 0;
  // Counts the options that have a non-empty value; exactly one must be given.
  for (const std::string* value : {&min, &max, &desired, &autorecovery}) given += !value->empty();
  if (given == 0) StdUI().FailedWithUsage(kGroupUpdateUsage, kCommandLine);
  if (given > 1) StdUI().Failed("Only one update parameter can be set at a time. Try again.");

  // The group is the last word, wherever the options stopped.
  const std::string& group = args.back();
  std::string autorecovery_value;
  if (!autorecovery.empty()) {
    StdUI().Say(
        "Auto recovery can only be enabled/disabled with the group update command if the --auto "
        "flag was included when the container group was created.");
    // Compared in lower case, so "TRUE" passes and is sent as "true".
    autorecovery_value = AsciiLower(autorecovery);
    if (autorecovery_value != "true" && autorecovery_value != "false") {
      StdUI().Failed("The '--auto' option must be true or false. Try again.");
    }
  }

  // The counts are not adjusted here; with one option given, the body holds that key, and
  // NumberInstances is {} when the option was --auto.
  JsonBodyRequest request{.method = "PATCH",
                          .url = GroupUrl(tkrHost, group),
                          .body = GroupUpdateBody({desired, max, min}, autorecovery_value)};
  ServiceReply reply = SendJsonBody(disk_, tkrHost, JsonBodyProfile::kGroupUpdate, request);
  ExpectStatus(reply, "204");
  StdUI().Ok();
  StdUI().Say("Group update was requested.");
}

}  // namespace kx
