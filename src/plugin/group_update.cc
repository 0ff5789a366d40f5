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
namespace {

constexpr char kUpdateUsage[] =
    "%s group update [--min MIN_INSTANCE_COUNT] [--max MAX_INSTANCE_COUNT] "
    "[--desired DESIRED_INSTANCE_COUNT] [--auto true|false] GROUP_NAME";

}  // namespace

void MultiCmd::Group_update(const std::string& tok, const std::string& space_id, const Words& args) {
  FlagSet options("plugin_command");
  const std::string& min = options.String("min", "", "Minimum Instances");
  const std::string& max = options.String("max", "", "Maximum Instances");
  const std::string& desired = options.String("desired", "", "Desired Instances");
  const std::string& autorecovery = options.String("auto", "", "auto-recovery");
  options.ParseOrExit(Words(args.begin() + 1, args.end()));

  // An option written with "=" and nothing after it counts as not given.
  int given = 0;
  for (const std::string* value : {&min, &max, &desired, &autorecovery}) given += !value->empty();
  if (given == 0) StdUI().FailedWithUsage(kUpdateUsage, kCommandLine);
  if (given > 1) StdUI().Failed("Only one update parameter can be set at a time. Try again.");

  // The group is the last word, wherever the options stopped.
  const std::string& group = args.back();
  std::string autorecovery_value;
  if (!autorecovery.empty()) {
    StdUI().Say(
        "Auto recovery can only be enabled/disabled with the group update command if the --auto "
        "flag was included when the container group was created.");
    autorecovery_value = AsciiLower(autorecovery);
    if (autorecovery_value != "true" && autorecovery_value != "false") {
      StdUI().Failed("The '--auto' option must be true or false. Try again.");
    }
  }

  JsonBodyRequest request;
  request.method = "PATCH";
  request.url = GroupUrl(tkrHost, group);
  request.body = GroupUpdateBody({desired, max, min}, autorecovery_value);
  request.tok = tok;
  request.space_id = space_id;
  request.token_headers = TokenHeaders::kWhenTokenSet;
  request.traces = JsonBodyTraces::kGroupWithBody;
  ServiceReply reply = SendJsonBody(tkrHost, request);
  ExpectStatus(reply, "204");
  StdUI().Ok();
  StdUI().Say("Group update was requested.");
}

}  // namespace kx
