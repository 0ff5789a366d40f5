#include "platform/fs/file_set.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/fs/posix_io.h"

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
  return DirectoryOf(target) + "/." + BaseOf(target) + "." + kind + "-" + std::to_string(getpid()) +
         "-" + std::to_string(counter++);
}

// The file a path finally names: a symbolic link is followed to its target
// (relative targets from the link's directory), as a write through the link
// would, so that the link itself stays. A path that is no link, or names
// nothing, is its own target.
Status ResolveLinks(Disk& disk, const std::string& path, std::string* target) {
  *target = path;
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    std::string link;
    if (!disk.ReadLink(*target, &link).ok()) return Status::OK();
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
  std::string_view counter =
      dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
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
void RemoveLeftoversOfEndedProcesses(Disk& disk, const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string base = BaseOf(target);
  std::vector<std::string> names;
  if (!disk.ListDirectory(directory, &names).ok()) return;
  for (const std::string& name : names) {
    pid_t pid;
    if (!IsSiblingOf(name, base, &pid) || pid == getpid()) continue;
    if (kill(pid, 0) != 0 && errno == ESRCH) (void)disk.Remove(directory + "/" + name);
  }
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

// A step on the temporary file, reported as a step on the target: the user
// knows the file, not its temporary name.
Status OnTarget(const char* op, const Status& status, const std::string& target) {
  return status.ok() ? status : PathError(op, target, status.errno_value());
}

// Writes and syncs the temporary file of one target.
Status Stage(Disk& disk, const FileToWrite& file, SetEntry* entry) {
  std::unique_ptr<WritableFile> out;
  Status opened;
  for (int attempt = 0; attempt < 100; ++attempt) {
    entry->temp = SiblingName(entry->target, "tmp");
    opened = disk.NewFile(entry->temp, file.mode, &out);
    if (opened.errno_value() != EEXIST) break;
  }
  if (!opened.ok()) {
    entry->temp.clear();
    return OnTarget("open", opened, entry->target);
  }
  Status status;
  if (file.exact_mode) {
    status = OnTarget("chmod", disk.SetPermissions(entry->temp, file.mode), entry->target);
  }
  if (status.ok()) status = OnTarget("write", out->Append(file.contents), entry->target);
  if (status.ok()) status = OnTarget("sync", out->Sync(), entry->target);
  Status closed = OnTarget("close", out->Close(), entry->target);
  return status.ok() ? closed : status;
}

// Resolves, cleans up beside and stages every target; on a failure removes
// what it staged.
Status StageAll(Disk& disk, const std::vector<FileToWrite>& files, std::vector<SetEntry>* entries) {
  for (const FileToWrite& file : files) {
    SetEntry& entry = entries->emplace_back();
    Status status = ResolveLinks(disk, file.path, &entry.target);
    if (status.ok()) {
      RemoveLeftoversOfEndedProcesses(disk, entry.target);
      status = Stage(disk, file, &entry);
    }
    if (!status.ok()) {
      for (const SetEntry& staged : *entries) {
        if (!staged.temp.empty()) (void)disk.Remove(staged.temp);
      }
      return status;
    }
  }
  return Status::OK();
}

// Keeps the old target reachable until the whole set is in place. A file
// system without hard links keeps no backup; the renames still go ahead.
void KeepOld(Disk& disk, SetEntry* entry) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string backup = SiblingName(entry->target, "old");
    Status linked = disk.Link(entry->target, backup);
    if (linked.ok()) {
      entry->had_old = true;
      entry->backup = backup;
      return;
    }
    if (linked.errno_value() != EEXIST) {
      entry->had_old = !linked.IsNotFound();
      return;
    }
  }
}

// Renames every temporary file over its target; on a failure puts back the
// targets already replaced, after turning the journal into an undo record.
Status Commit(Disk& disk, const std::vector<SetEntry>& entries, const std::string& redo,
              const std::string& undo) {
  for (const SetEntry& entry : entries) {
    Status moved = disk.Rename(entry.temp, entry.target);
    if (moved.ok()) continue;
    std::string record;
    if (!redo.empty()) {
      record = disk.Rename(redo, undo).ok() ? undo : redo;
      (void)disk.SyncDirectory(DirectoryOf(undo));
    }
    RollBack(disk, entries);
    CloseJournal(disk, entries, record);
    return moved;
  }
  CloseJournal(disk, entries, redo);
  return Status::OK();
}

}  // namespace

Status WriteFileSet(Disk& disk, const std::vector<FileToWrite>& files, const SetJournal& journal) {
  std::vector<SetEntry> entries;
  entries.reserve(files.size());
  if (Status staged = StageAll(disk, files, &entries); !staged.ok()) return staged;

  DeferredEndingSignals deferred;
  for (SetEntry& entry : entries) KeepOld(disk, &entry);
  // One rename is whole by itself; more need a record of the set on the disk,
  // written after every file it names is.
  const bool recorded = !journal.redo.empty() && entries.size() > 1;
  if (recorded) {
    SyncTargetDirectories(disk, entries);
    Status written = disk.WriteFileAtomic(journal.redo, EncodeJournal(entries), 0600);
    if (!written.ok()) {
      CloseJournal(disk, entries, "");
      return written;
    }
  }
  return Commit(disk, entries, recorded ? journal.redo : "", journal.undo);
}

}  // namespace kx
