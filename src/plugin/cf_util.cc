/*
 * Holds the debug switch and the helpers each command uses to fail, trace values and end the
 * process. recoverAndExit wraps a command body and turns each exception that escapes it into
 * printed output and an exit status.
 */
#include "plugin/cf_util.h"

#include <unistd.h>

#include "platform/status/command_exit.h"
#include "terminal/color.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {

bool debugValue = false;

void check(const Status& status) {
  if (!status.ok()) StdUI().Failed("%s", status.message());
}

void authErr() {
  StdUI().Failed(
      "A problem occurred with your login state. Your session might have expired, or there might "
      "be a "
      "different problem. Use \"%s\" to log in again.",
      CommandColor("cf login"));
}

void printErr() {
  StdUI().Failed("Command was not supported. See '%s' for a list of supported commands.\n",
                 CommandColor("cf kx help"));
}

void debugLogValues(bool debug, const std::string& title, const std::vector<FormatArg>& values) {
  if (!debug) return;
  std::string line = title + " [";
  // Values are joined by single spaces, each formatted with %v.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line.append(FormatArgs("%v", {values[i]}));
  }
  line.append("]\n");
  WriteStdout(line);
}

void recoverAndExit(const std::function<void()>& body) {
  // The status stays 1 for every exception but a CommandExit.
  int status = 1;
  std::string last_words;
  try {
    body();
    return;
  } catch (const CommandExit& ending) {
    status = ending.status();
    last_words = ending.output();
  } catch (const std::exception& fault) {
    last_words = std::string(fault.what()) + "\n";
  } catch (...) {
    last_words = "unexpected error\n";
  }
  WriteStdout(last_words);
  // _exit rather than exit: the info report's task threads may still run, and
  // the static objects they use must not be destroyed under them.
  _exit(status);
}

}  // namespace kx
