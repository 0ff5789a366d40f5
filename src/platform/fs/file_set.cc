#include "platform/fs/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>

#include "platform/fs/posix_io.h"
#include "platform/io/write_all.h"

namespace kx {

namespace {

// Linux's own bound on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name next to the target that nothing uses yet: ".<base>.<kind>-<pid>-<n>".
std::string SiblingName(const std::string& target, const char* kind) {
  static std::atomic<unsigned> counter{0};
  return DirectoryOf(target) + "/." + BaseOf(target) + "." + kind + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// The file a path finally names: a symbolic link is followed to its target
// (relative targets from the link's directory), as a write through the link
// would, so that the link itself stays. A path that names nothing is its own
// target.
Status ResolveLinks(const std::string& path, std::string* target) {
  *target = path;
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat st;
    if (lstat(target->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Status::OK();
    std::string link(PATH_MAX, '\0');
    ssize_t length = readlink(target->c_str(), link.data(), link.size());
    if (length < 0) return PathError("readlink", *target, errno);
    if (static_cast<size_t>(length) >= link.size()) return PathError("readlink", *target, ENAMETOOLONG);
    link.resize(static_cast<size_t>(length));
    *target = link.starts_with('/') ? link : DirectoryOf(*target) + "/" + link;
  }
  return PathError("open", path, ELOOP);
}

// Whether name is ".<base>.tmp-<pid>-<n>" or ".<base>.old-<pid>-<n>"; sets *pid.
bool IsSiblingOf(std::string_view name, const std::string& base, pid_t* pid) {
  const std::string prefix = "." + base + ".";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (!name.starts_with("tmp-") && !name.starts_with("old-")) return false;
  name.remove_prefix(4);
  size_t dash = name.find('-');
  std::string_view digits = name.substr(0, dash);
  std::string_view counter = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
  auto all_digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(digits) || !all_digits(counter)) return false;
  *pid = static_cast<pid_t>(std::stoll(std::string(digits)));
  return *pid > 0;
}

// Removes the temporary files and backups of target that a process left when
// it was killed in the middle of a save (a backup may be a copy of a private
// key). Those of a process that still runs are its own business.
void RemoveLeftoversOfEndedProcesses(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string base = BaseOf(target);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid;
    if (!IsSiblingOf(entry->d_name, base, &pid) || pid == getpid()) continue;
    if (kill(pid, 0) != 0 && errno == ESRCH) unlink((directory + "/" + entry->d_name).c_str());
  }
  closedir(dir);
}

// Keeps the signals that end a process by default (Ctrl-C, Ctrl-\, a closed
// terminal, kill) pending while it lives: they are delivered when it ends,
// once the whole set is in place or put back.
class DeferredEndingSignals {
 public:
  DeferredEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &saved_);
  }
  ~DeferredEndingSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  DeferredEndingSignals(const DeferredEndingSignals&) = delete;
  DeferredEndingSignals& operator=(const DeferredEndingSignals&) = delete;

 private:
  sigset_t saved_;
};

// One file of the set on its way to its target.
struct StagedFile {
  const FileToWrite* file;
  std::string target;  // file->path with its links followed
  std::string temp;    // empty once renamed or removed
  std::string backup;  // a hard link to the old target, when one could be made
  bool had_old = false;
};

// Writes and syncs the temporary file of one target.
Status Stage(const FileToWrite& file, StagedFile* staged) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    staged->temp = SiblingName(staged->target, "tmp");
    fd = OpenRetryingOnInterrupt(staged->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                 static_cast<mode_t>(file.mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int code = errno;
    staged->temp.clear();
    return PathError("open", staged->target, code);
  }
  const char* failed_op = nullptr;
  int code = 0;
  if (file.exact_mode && fchmod(fd, static_cast<mode_t>(file.mode)) != 0) {
    failed_op = "chmod";
    code = errno;
  } else if (Status written = WriteAll(fd, file.contents); !written.ok()) {
    failed_op = "write";
    code = written.errno_value();
  } else if (fsync(fd) != 0) {
    failed_op = "sync";
    code = errno;
  }
  if (close(fd) != 0 && !failed_op) {
    failed_op = "close";
    code = errno;
  }
  if (failed_op) return PathError(failed_op, staged->target, code);
  return Status::OK();
}

// Keeps the old target reachable until the whole set is in place. A file
// system without hard links keeps no backup; the renames still go ahead.
void KeepOld(StagedFile* staged) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string backup = SiblingName(staged->target, "old");
    if (link(staged->target.c_str(), backup.c_str()) == 0) {
      staged->had_old = true;
      staged->backup = backup;
      return;
    }
    if (errno != EEXIST) {
      staged->had_old = errno != ENOENT;
      return;
    }
  }
}

void RemoveLeftovers(std::vector<StagedFile>& staged) {
  for (StagedFile& s : staged) {
    if (!s.temp.empty()) unlink(s.temp.c_str());
    if (!s.backup.empty()) unlink(s.backup.c_str());
  }
}

// Renames every temporary file over its target; on a failure puts back the
// targets already replaced.
Status Commit(std::vector<StagedFile>& staged) {
  DeferredEndingSignals deferred;
  for (StagedFile& s : staged) KeepOld(&s);
  for (size_t i = 0; i < staged.size(); ++i) {
    if (rename(staged[i].temp.c_str(), staged[i].target.c_str()) == 0) {
      staged[i].temp.clear();
      continue;
    }
    Status error = RenameError(staged[i].temp, staged[i].target, errno);
    for (size_t j = 0; j < i; ++j) {
      const std::string& target = staged[j].target;
      if (!staged[j].had_old) {
        unlink(target.c_str());
      } else if (!staged[j].backup.empty() && rename(staged[j].backup.c_str(), target.c_str()) == 0) {
        staged[j].backup.clear();
      }
    }
    RemoveLeftovers(staged);
    return error;
  }
  RemoveLeftovers(staged);
  return Status::OK();
}

}  // namespace

Status WriteFileSet(const std::vector<FileToWrite>& files) {
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (const FileToWrite& file : files) {
    staged.push_back({&file, {}, {}, {}});
    StagedFile& s = staged.back();
    Status status = ResolveLinks(file.path, &s.target);
    if (status.ok()) {
      RemoveLeftoversOfEndedProcesses(s.target);
      status = Stage(file, &s);
    }
    if (!status.ok()) {
      RemoveLeftovers(staged);
      return status;
    }
  }
  if (Status status = Commit(staged); !status.ok()) return status;

  std::vector<std::string> synced;
  for (const StagedFile& s : staged) {
    std::string directory = DirectoryOf(s.target);
    if (std::find(synced.begin(), synced.end(), directory) != synced.end()) continue;
    synced.push_back(directory);
    int fd = OpenRetryingOnInterrupt(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    fsync(fd);
    close(fd);
  }
  return Status::OK();
}

}  // namespace kx
