// Child processes: runs a program with an explicit argument vector (never
// through a shell), connects each standard stream as asked, waits for it and
// reports how it ended. Errors read as Go's os/exec words them, since the
// commands print them: "exit status 1", "signal: killed",
// `exec: "docker": executable file not found in $PATH`,
// "fork/exec /bin/stty: no such file or directory".
// The child gets only descriptors 0, 1 and 2, an empty signal mask and the
// default action for SIGPIPE. No time limit: the call returns when the child
// has ended and its captured output is read to the end.
#ifndef KX_PLATFORM_PROCESS_PROCESS_H_
#define KX_PLATFORM_PROCESS_PROCESS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status/status.h"

namespace kx {

enum class ChildInput {
  kInherit,  // our standard input
  kNull,     // /dev/null
  kText,     // ChildCommand::input_text, then end of input
};

enum class ChildOutput {
  kInherit,    // the same stream of ours (stdout to stdout, stderr to stderr)
  kNull,       // /dev/null
  kCapture,    // into ChildResult::captured; stdout and stderr may share it
  kOurStdout,  // our standard output (for a child's standard error)
};

struct ChildCommand {
  // A path (holding a '/') is run as it stands; a bare name is looked up on
  // PATH as Go's exec.LookPath does (see LookPath).
  std::string program;
  // The argument vector, argv[0] first; empty means just {program}.
  std::vector<std::string> args;
  ChildInput input = ChildInput::kInherit;
  std::string input_text;
  ChildOutput output = ChildOutput::kInherit;
  ChildOutput error_output = ChildOutput::kInherit;
  // Captured bytes kept; the rest is read and dropped (and `truncated` set).
  size_t capture_limit = 4 << 20;
  // True: the child starts with no environment variables; false: ours.
  bool empty_environment = false;
};

// How the child ended, and what it wrote when its output was captured.
struct ChildResult {
  enum class Ending { kExited, kSignaled, kNotStarted };
  Ending ending = Ending::kNotStarted;
  int exit_status = 0;       // kExited
  int signal = 0;            // kSignaled
  bool core_dumped = false;  // kSignaled
  std::string captured;
  bool truncated = false;
};

// OK when the child exited with status 0; otherwise Go's error for the run
// ("exit status 1", "signal: killed", or why it did not start). *result is
// filled either way.
Status RunChild(const ChildCommand& command, ChildResult* result);

// Go 1.19's exec.LookPath over the PATH given: the first regular file with an
// execute bit; an empty element means the current directory, and a match
// found through a relative element is refused (Go's ErrDot) rather than run.
// Sets *path on success.
Status LookPath(const std::string& name, const std::string& path_variable, std::string* path);

// Go's name of a signal ("interrupt", "killed", ..., "signal 40").
std::string GoSignalName(int signal);

}  // namespace kx

#endif  // KX_PLATFORM_PROCESS_PROCESS_H_
