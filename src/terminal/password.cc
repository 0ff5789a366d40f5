// Password entry: the part of the terminal library that deals with the
// process's signals and the terminal's echo.
#include "terminal/password.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <thread>

#include "platform/process/process.h"
#include "platform/text/utf8.h"
#include "terminal/color.h"
#include "terminal/streams.h"

namespace kx {

namespace {

constexpr std::array<int, 4> kWatchedSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Runs stty on our own standard descriptors, with no environment, and waits.
bool RunStty(const std::string& stty_path, const char* mode) {
  ChildCommand stty;
  stty.program = stty_path;
  stty.args = {"stty", mode};
  stty.empty_environment = true;
  ChildResult result;
  (void)RunChild(stty, &result);  // that it ran matters, not how it ended
  return result.ending != ChildResult::Ending::kNotStarted;
}

void echoOn(const std::string& stty_path) { RunStty(stty_path, "echo"); }

// The write end of the pipe through which the signal handler wakes the
// watcher; a handler may only do async-signal-safe work such as write(2).
volatile sig_atomic_t g_signal_pipe = -1;

void ForwardSignal(int signal_number) {
  int saved_errno = errno;
  unsigned char byte = static_cast<unsigned char>(signal_number);
  if (write(g_signal_pipe, &byte, 1) < 0) {
    // Nothing to do: the pipe already holds a signal for the watcher.
  }
  errno = saved_errno;
}

// Watches for hang-up, interrupt, quit and terminate while a password is
// typed: the first one restores echo and ends the process with status 2.
// Destroying the watcher removes the registration and stops its thread, so
// a signal after that meets the handlers that were there before.
class SignalWatcher {
 public:
  explicit SignalWatcher(const std::string& stty_path) {
    if (pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0)
      return;
    thread_ = std::thread([this, stty_path] { Watch(stty_path); });
    g_signal_pipe = signal_pipe_[1];
    struct sigaction action = {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kWatchedSignals.size(); ++i)
      sigaction(kWatchedSignals[i], &action, &previous_[i]);
    registered_ = true;
  }

  ~SignalWatcher() {
    if (registered_) {
      for (size_t i = 0; i < kWatchedSignals.size(); ++i)
        sigaction(kWatchedSignals[i], &previous_[i], nullptr);
      g_signal_pipe = -1;
    }
    if (thread_.joinable()) {
      char stop = 0;
      if (write(stop_pipe_[1], &stop, 1) == 1)
        thread_.join();
      else
        thread_.detach();
    }
    for (int fd : {signal_pipe_[0], signal_pipe_[1], stop_pipe_[0], stop_pipe_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  // Waits for a signal or for the end of the call.
  void Watch(const std::string& stty_path) {
    pollfd fds[2] = {{signal_pipe_[0], POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0) {
        echoOn(stty_path);
        // This thread has no recovery above it, and the main thread sits in read(2): end here.
        _exit(2);
      }
    }
  }

  int signal_pipe_[2] = {-1, -1};
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  std::array<struct sigaction, kWatchedSignals.size()> previous_{};
  bool registered_ = false;
};

// Restores echo when the call ends, however it ends.
class EchoRestorer {
 public:
  explicit EchoRestorer(const std::string& stty_path) : stty_path_(stty_path) {}
  ~EchoRestorer() { echoOn(stty_path_); }
  EchoRestorer(const EchoRestorer&) = delete;
  EchoRestorer& operator=(const EchoRestorer&) = delete;

 private:
  const std::string& stty_path_;
};

// The handlers and the pipe are process-wide: one password prompt at a time.
std::mutex g_password_prompt;

}  // namespace

std::string AskPrompt(const std::string& prompt) { return "\n" + prompt + PromptColor(">") + " "; }

std::string AskForPasswordOnTerminal(const std::string& prompt, const std::string& stty_path) {
  std::lock_guard<std::mutex> one_at_a_time(g_password_prompt);
  WriteStdout(AskPrompt(prompt));
  SignalWatcher watcher(stty_path);
  EchoRestorer restorer(stty_path);
  if (!RunStty(stty_path, "-echo")) return "";

  std::optional<std::string> line = DescriptorLineSource(STDIN_FILENO).ReadLine();
  WriteStdout("\n");  // the Enter key was not echoed
  return line ? std::string(TrimSpace(*line)) : std::string();
}

}  // namespace kx
