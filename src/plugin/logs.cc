// logs: one container's output log, or its error log with -stderr. A log may
// be large, so it goes to standard output as it arrives rather than being
// held whole; an empty line closes it.
#include <string>
#include <string_view>

#include "platform/flags/flag_set.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/service_request.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {

void MultiCmd::Get_logs(const Words& args) {
  FlagSet options("log_command");
  const bool& error_log = options.Bool("stderr", false, "get error log");
  // Accepted for symmetry: the output log is fetched whenever -stderr is off.
  options.Bool("stdout", true, "get output log, default");
  Words rest = options.ParseOrExit(Words(args.begin() + 1, args.end()));
  if (rest.empty()) StdUI().Failed("Missing the id of the container whose log to show.");

  std::string url = serviceBaseUrl(tkrHost) + "/containers/" + PathSegment(rest[0]) + "/logs";
  if (error_log) url += "?stderr";
  // Once standard output has gone nobody can see the rest, so the log stops
  // there and the command ends as if it had been shown whole.
  ServiceReply reply = RequestStreaming(disk_, url, "GET", "200",
                                        [](std::string_view chunk) { return WriteStdout(chunk); });
  ExpectStatus(reply, "200");
  WriteStdout("\n\n");
}

}  // namespace kx
