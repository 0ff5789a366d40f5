#include "plugin/cf_util.h"

#include <unistd.h>

#include "terminal/color.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {

bool debugValue = false;

void check(const std::optional<std::string>& error) {
  if (error) StdUI().Failed("%s", *error);
}

void authErr() {
  StdUI().Failed(
      "A problem occurred with your login state. Your session might have expired, or there might be a "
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
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line.append(FormatArgs("%v", {values[i]}));
  }
  line.append("]\n");
  WriteStdout(line);
}

void recoverAndExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const CommandAbort& abort) {
    WriteStdout(abort.message() + "\n");
    exitProcess(1);
  } catch (const std::exception& fault) {
    WriteStdout(std::string(fault.what()) + "\n");
    exitProcess(1);
  } catch (...) {
    WriteStdout("unexpected error\n");
    exitProcess(1);
  }
}

void exitProcess(int status) { _exit(status); }

}  // namespace kx
