// How a command ends before its work is done: by throwing a CommandExit with
// the exit status. The one recovery at the top of the command (MultiCmd's
// Run, through recoverAndExit) catches it, prints the text it carries on
// standard output and ends the process with its status. So a call returns
// unless it throws, and a test sees an ending as an exception, without a
// child process.
//
// Whatever the ending had to say goes out either before the throw (through
// the writer it already uses) or as `output`, printed by the recovery.
//
//   if (!config_exists) {
//     StdUI().Say("The Ostrel Containers CLI must be initialized. ...");
//     throw CommandExit(1);
//   }
#ifndef KX_PLATFORM_STATUS_COMMAND_EXIT_H_
#define KX_PLATFORM_STATUS_COMMAND_EXIT_H_

#include <exception>
#include <string>
#include <utility>

namespace kx {

class CommandExit : public std::exception {
 public:
  explicit CommandExit(int status, std::string output = "")
      : status_(status),
        output_(std::move(output)),
        what_("exit status " + std::to_string(status)) {}

  int status() const { return status_; }
  // Printed on standard output by the recovery, unchanged, before the exit.
  const std::string& output() const { return output_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int status_;
  std::string output_;
  std::string what_;
};

}  // namespace kx

#endif  // KX_PLATFORM_STATUS_COMMAND_EXIT_H_
