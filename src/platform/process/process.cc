#include "platform/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/status/errno_text.h"
#include "platform/text/strings.h"

extern char** environ;

namespace kx {

namespace {

// 0 when path names a regular file with an execute bit, else an errno value.
int CheckExecutable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode) && (info.st_mode & 0111) != 0) return 0;
  return EACCES;
}

// A pipe whose ends are close-on-exec and above the standard descriptors, so
// that placing them on 0, 1 or 2 in the child never clobbers one another.
bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > STDERR_FILENO) continue;
    int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fds[i]);
    fds[i] = moved;
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  return false;
}

void CloseIfOpen(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    sigset_t none, pipe_only;
    sigemptyset(&none);
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &pipe_only);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void OpenNull(int target, int flags) {
    posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0);
  }
  void Duplicate(int from, int target) {
    posix_spawn_file_actions_adddup2(&actions_, from, target);
  }
  // Our other descriptors (sockets, files) are not the child's business.
  void CloseTheRest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
  }

  int Spawn(pid_t* pid, const std::string& path, char* const argv[], char* const envp[]) {
    return posix_spawn(pid, path.c_str(), &actions_, &attributes_, argv, envp);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Writes what remains of the input without blocking; drops it once the child
// has closed its end. SIGPIPE is blocked around the write so that a child
// that stops reading costs us an EPIPE rather than our life.
void FeedInput(int* fd, std::string_view* remaining) {
  sigset_t pipe_only, old_mask, pending_before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  sigpending(&pending_before);
  ssize_t written = write(*fd, remaining->data(), remaining->size());
  int write_error = written < 0 ? errno : 0;
  if (written > 0) remaining->remove_prefix(static_cast<size_t>(written));
  bool broken = write_error == EPIPE;
  if (broken && !sigismember(&pending_before, SIGPIPE)) {
    timespec no_wait = {0, 0};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  bool retry = write_error == 0 || write_error == EINTR || write_error == EAGAIN;
  if (remaining->empty() || !retry) CloseIfOpen(fd);
}

void ReadCapture(int* fd, const ChildCommand& command, ChildResult* result) {
  char buffer[16384];
  ssize_t n = read(*fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    CloseIfOpen(fd);
    return;
  }
  size_t room = command.capture_limit - std::min(command.capture_limit, result->captured.size());
  size_t kept = std::min(room, static_cast<size_t>(n));
  result->captured.append(buffer, kept);
  if (kept < static_cast<size_t>(n)) result->truncated = true;
}

// Feeds the input and drains the capture together, so that neither side can
// stall the other on a full pipe.
void Exchange(int input_fd, int capture_fd, const ChildCommand& command, ChildResult* result) {
  std::string_view remaining = command.input_text;
  if (input_fd >= 0 && remaining.empty()) CloseIfOpen(&input_fd);
  if (input_fd >= 0) fcntl(input_fd, F_SETFL, fcntl(input_fd, F_GETFL) | O_NONBLOCK);
  while (input_fd >= 0 || capture_fd >= 0) {
    pollfd fds[2] = {{input_fd, POLLOUT, 0}, {capture_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (input_fd >= 0 && fds[0].revents != 0) FeedInput(&input_fd, &remaining);
    if (capture_fd >= 0 && fds[1].revents != 0) ReadCapture(&capture_fd, command, result);
  }
  CloseIfOpen(&input_fd);
  CloseIfOpen(&capture_fd);
}

Status ResolveError(const std::string& name, const std::string& why) {
  return Status::Error("exec: \"" + name + "\": " + why);
}

// The program's path: as given when it holds a '/', else found on PATH.
Status ResolveProgram(const std::string& program, std::string* path) {
  *path = program;
  if (program.find('/') != std::string::npos) return Status::OK();
  const char* path_variable = std::getenv("PATH");
  return LookPath(program, path_variable ? path_variable : "", path);
}

// The pipes the command needs: for its input text and for its captured
// output. On failure none is left open.
Status OpenPipes(const ChildCommand& command, int input_pipe[2], int capture_pipe[2]) {
  bool capturing =
      command.output == ChildOutput::kCapture || command.error_output == ChildOutput::kCapture;
  if ((command.input == ChildInput::kText && !MakePipe(input_pipe)) ||
      (capturing && !MakePipe(capture_pipe))) {
    int error = errno;
    CloseIfOpen(&input_pipe[0]), CloseIfOpen(&input_pipe[1]);
    return Status::Error("pipe: " + ErrnoText(error));
  }
  return Status::OK();
}

// Places /dev/null, our streams or the pipe ends on the child's standard
// descriptors as the command asks.
void ConnectStandardStreams(const ChildCommand& command, int input_end, int capture_end,
                            SpawnSetup* setup) {
  // Standard error first: "our stdout" means descriptor 1 before the
  // child's own standard output is redirected.
  switch (command.error_output) {
    case ChildOutput::kInherit: break;
    case ChildOutput::kNull: setup->OpenNull(STDERR_FILENO, O_WRONLY); break;
    case ChildOutput::kCapture: setup->Duplicate(capture_end, STDERR_FILENO); break;
    case ChildOutput::kOurStdout: setup->Duplicate(STDOUT_FILENO, STDERR_FILENO); break;
  }
  switch (command.output) {
    case ChildOutput::kInherit:
    case ChildOutput::kOurStdout: break;
    case ChildOutput::kNull: setup->OpenNull(STDOUT_FILENO, O_WRONLY); break;
    case ChildOutput::kCapture: setup->Duplicate(capture_end, STDOUT_FILENO); break;
  }
  switch (command.input) {
    case ChildInput::kInherit: break;
    case ChildInput::kNull: setup->OpenNull(STDIN_FILENO, O_RDONLY); break;
    case ChildInput::kText: setup->Duplicate(input_end, STDIN_FILENO); break;
  }
  setup->CloseTheRest();
}

// Go's error for a child that ran: none for exit status 0.
Status EndingStatus(const ChildResult& result) {
  if (result.ending == ChildResult::Ending::kSignaled) {
    return Status::Error("signal: " + GoSignalName(result.signal) +
                         (result.core_dumped ? " (core dumped)" : ""));
  }
  if (result.exit_status == 0) return Status::OK();
  return Status::Error("exit status " + std::to_string(result.exit_status));
}

// Waits for the child to end and records how it did.
Status AwaitEnding(pid_t pid, ChildResult* result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Status::Error("wait: " + ErrnoText(errno));
  }
  if (WIFSIGNALED(status)) {
    result->ending = ChildResult::Ending::kSignaled;
    result->signal = WTERMSIG(status);
    result->core_dumped = WCOREDUMP(status);
  } else {
    result->ending = ChildResult::Ending::kExited;
    result->exit_status = WEXITSTATUS(status);
  }
  return EndingStatus(*result);
}

}  // namespace

std::string GoSignalName(int signal) {
  static const char* const kNames[] = {
      nullptr,
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  if (signal > 0 && signal < static_cast<int>(std::size(kNames))) return kNames[signal];
  return "signal " + std::to_string(signal);
}

Status LookPath(const std::string& name, const std::string& path_variable, std::string* path) {
  if (name.find('/') != std::string::npos) {
    int problem = CheckExecutable(name);
    if (problem != 0) return ResolveError(name, ErrnoText(problem));
    *path = name;
    return Status::OK();
  }
  if (!path_variable.empty()) {
    for (std::string_view entry : Split(path_variable, ':')) {
      const std::string dir = entry.empty() ? "." : std::string(entry);
      std::string candidate = dir + "/" + name;
      if (CheckExecutable(candidate) == 0) {
        if (dir[0] != '/')
          return ResolveError(name, "cannot run executable found relative to current directory");
        *path = candidate;
        return Status::OK();
      }
    }
  }
  return ResolveError(name, "executable file not found in $PATH");
}

Status RunChild(const ChildCommand& command, ChildResult* result) {
  *result = ChildResult();
  std::string path;
  if (Status found = ResolveProgram(command.program, &path); !found.ok()) return found;

  std::vector<std::string> args =
      command.args.empty() ? std::vector<std::string>{command.program} : command.args;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};

  int input_pipe[2] = {-1, -1};
  int capture_pipe[2] = {-1, -1};
  if (Status opened = OpenPipes(command, input_pipe, capture_pipe); !opened.ok()) return opened;
  SpawnSetup setup;
  ConnectStandardStreams(command, input_pipe[0], capture_pipe[1], &setup);

  pid_t pid;
  int spawn_error =
      setup.Spawn(&pid, path, argv.data(), command.empty_environment ? no_environment : environ);
  CloseIfOpen(&input_pipe[0]);
  CloseIfOpen(&capture_pipe[1]);
  if (spawn_error != 0) {
    CloseIfOpen(&input_pipe[1]);
    CloseIfOpen(&capture_pipe[0]);
    return Status::Error("fork/exec " + path + ": " + ErrnoText(spawn_error));
  }

  Exchange(input_pipe[1], capture_pipe[0], command, result);
  return AwaitEnding(pid, result);
}

}  // namespace kx
