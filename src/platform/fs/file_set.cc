#include "platform/fs/file_set.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/fs/posix_io.h"
#include "platform/fs/set_paths.h"

namespace kx {

namespace {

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
  entry->path = file.path;
  entry->written = IdentityOf(file.contents);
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

// Names the backup of each old target before the journal records it, and
// makes none yet: a backup (of a private key, maybe) never exists without a
// record that will remove it. A name that something holds already is passed
// over.
void NameBackups(Disk& disk, std::vector<SetEntry>* entries) {
  for (SetEntry& entry : *entries) {
    entry.had_old = !disk.Stat(entry.target, nullptr).IsNotFound();
    for (int attempt = 0; entry.had_old && entry.backup.empty() && attempt < 100; ++attempt) {
      std::string name = SiblingName(entry.target, "old");
      std::string link;
      if (disk.ReadLink(name, &link).IsNotFound()) entry.backup = name;
    }
  }
}

// The backups named by NameBackups. One that cannot be made (no hard links
// here) is missing, and its old target cannot be put back.
void MakeBackups(Disk& disk, const std::vector<SetEntry>& entries) {
  for (const SetEntry& entry : entries) {
    if (!entry.backup.empty()) (void)disk.Link(entry.target, entry.backup);
  }
}

// Renames every temporary file over its target; on a failure puts back the
// targets already replaced, after turning the journal into an undo record.
// When the journal cannot become one, nothing is put back: a rollback under a
// redo record, stopped half way, would be completed forward by the next
// holder into a mix of old and new. The redo record and the temporary files
// are then left for the next holder to complete the set.
Status Commit(Disk& disk, const std::vector<SetEntry>& entries, const std::string& redo,
              const std::string& undo) {
  for (const SetEntry& entry : entries) {
    Status moved = disk.Rename(entry.temp, entry.target);
    if (moved.ok()) continue;
    if (!redo.empty()) {
      if (!disk.Rename(redo, undo).ok()) return moved;
      (void)disk.SyncDirectory(DirectoryOf(undo));
    }
    const std::string record = redo.empty() ? "" : undo;
    // A rollback that stopped keeps its record for the next holder.
    if (RollBack(disk, entries).ok() || record.empty()) CloseJournal(disk, entries, record);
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
  // One rename is whole by itself; more need a record of the set on the disk,
  // written after every file it names is.
  const bool recorded = !journal.redo.empty() && entries.size() > 1;
  if (!recorded) {
    for (SetEntry& entry : entries) KeepOld(disk, &entry);
    return Commit(disk, entries, "", "");
  }
  NameBackups(disk, &entries);
  const std::string record = EncodeJournal(entries);
  Status written = record.size() <= kMaxJournalBytes
                       ? Status::OK()
                       : Status::Error("journal " + journal.redo + " would be too large");
  if (written.ok()) {
    SyncTargetDirectories(disk, entries);
    written = disk.WriteFileAtomic(journal.redo, record, 0600);
  }
  if (!written.ok()) {
    CloseJournal(disk, entries, "");
    return written;
  }
  MakeBackups(disk, entries);
  SyncTargetDirectories(disk, entries);
  return Commit(disk, entries, journal.redo, journal.undo);
}

}  // namespace kx
