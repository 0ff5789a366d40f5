// Test helper: runs a piece of code in a forked child whose standard output
// (and optionally standard input) is a pipe, and reports what it printed and
// how it ended. For code that writes to descriptor 1 or ends the process.
#ifndef KX_TESTS_UNIT_CHILD_PROCESS_H_
#define KX_TESTS_UNIT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kx::testing {

struct ChildRun {
  std::string output;    // everything the child wrote to descriptor 1
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;
};

// The child's exit status when an exception escapes body.
inline constexpr int kEscapedException = 99;

// Runs body in a child with `input` on its standard input and standard error
// sent to /dev/null; the child exits 0 when body returns. Gives up on a child
// that is still running after ten seconds (and kills it).
inline ChildRun RunInChild(const std::function<void()>& body, const std::string& input = "") {
  std::fflush(nullptr);
  int out_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(in_pipe[0]), close(in_pipe[1]), close(out_pipe[0]), close(out_pipe[1]);
    try {
      body();
    } catch (...) {
      _exit(kEscapedException);  // never run the rest of the suite in the child
    }
    _exit(0);
  }
  close(out_pipe[1]);
  close(in_pipe[0]);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) perror("write");
  close(in_pipe[1]);

  ChildRun run;
  char buffer[4096];
  for (int waited_ms = 0; waited_ms < 10000;) {  // reads until end of output
    pollfd readable = {out_pipe[0], POLLIN, 0};
    int ready = poll(&readable, 1, 100);
    if (ready == 0) {
      waited_ms += 100;
      continue;
    }
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  int status = 0;
  for (int waited_ms = 0; waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms >= 10000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_CHILD_PROCESS_H_
