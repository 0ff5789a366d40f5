// Failure and trace conventions shared by every command.
// A failure prints "FAILED", aborts the command with its message (CommandAbort),
// and the dispatcher's recovery prints the message and exits 1. Every other
// ending is a CommandExit too: the recovery is the one place the process ends.
#ifndef KX_PLUGIN_CF_UTIL_H_
#define KX_PLUGIN_CF_UTIL_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/status/status.h"
#include "platform/text/format.h"

namespace kx {

// Debug mode: set from CF_TRACE at start-up, turned on by the verbose switch.
extern bool debugValue;

// Fails the command with the status's own message unless it is ok.
void check(const Status& status);
// Fails the command with the login-state message.
[[noreturn]] void authErr();
// Fails the command with the "Command was not supported" message.
[[noreturn]] void printErr();

// Prints "title [v1 v2 ...]" on standard output when debug is true.
void debugLogValues(bool debug, const std::string& title, const std::vector<FormatArg>& values);
template <typename... A>
void debugLog(bool debug, const std::string& title, const A&... values) {
  if (debug) debugLogValues(debug, title, std::vector<FormatArg>{FormatArg(values)...});
}

// The dispatcher's recovery: runs body and returns when it returns. An ending
// (a CommandExit; a CommandAbort prints its message and a newline) prints what
// it carries and ends the process with its status; any other exception prints
// its description and a newline and ends it with status 1.
void recoverAndExit(const std::function<void()>& body);

}  // namespace kx

#endif  // KX_PLUGIN_CF_UTIL_H_
