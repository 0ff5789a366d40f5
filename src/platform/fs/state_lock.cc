/*
 * Takes the lock file of a state directory and brings the directory's file set to a finished state
 * before the caller reads or writes. Take stores the disk and the journal paths, checks the
 * directory's owner, locks ".lock" in the requested mode, then checks the lock file's owner.
 * ForWriting adds recovery of an interrupted set. ForReading escalates to ForWriting only when a
 * journal is present. WriteFileSet reuses the disk and journal that Take stored.
 */
#include "platform/fs/state_lock.h"

#include <cerrno>

#include "platform/fs/posix_io.h"

namespace kx {

namespace {

// Whether anything is at path, a symbolic link or a FIFO included; nothing is
// opened, read or waited for.
bool Exists(Disk& disk, const std::string& path) {
  std::string target;
  // ReadLink serves as a probe because it neither follows nor opens the file. Any answer other
  // than not-found or ENOTDIR counts as present, including the error a plain file gives or a
  // refused look.
  Status looked = disk.ReadLink(path, &target);
  return !looked.IsNotFound() && looked.errno_value() != ENOTDIR;
}

}  // namespace

Status StateLock::CheckOwner(Disk& disk, const std::string& directory) {
  FileInfo info;
  // One that cannot be looked at is reported by the step that needs it.
  if (!disk.Stat(directory, &info).ok()) return Status::OK();
  return CheckOwnedByUser(directory, info.owner);
}

bool StateLock::HoldsUnfinishedSet(Disk& disk, const std::string& directory) {
  return Exists(disk, directory + "/.set.redo") || Exists(disk, directory + "/.set.undo");
}

Status StateLock::Take(Disk& disk, const std::string& directory, LockMode mode,
                       const JournalRules& rules) {
  disk_ = &disk;
  // These are set before any check, so they stay set even when Take returns a failure.
  journal_ = {directory + "/.set.redo", directory + "/.set.undo", rules};
  // The directory's owner is checked before the lock file is made or opened inside it.
  if (Status owned = CheckOwner(disk, directory); !owned.ok()) return owned;
  const std::string path = directory + "/.lock";
  if (Status taken = disk.Lock(path, mode, &lock_); !taken.ok()) return taken;
  FileInfo info;
  Status owned = disk.Stat(path, &info);
  if (owned.ok()) owned = CheckOwnedByUser(path, info.owner);
  // When the lock file cannot be looked at or belongs to another user, lock_ is replaced by an
  // empty FileLock.
  if (!owned.ok()) lock_ = FileLock();
  return owned;
}

Status StateLock::ForWriting(Disk& disk, const std::string& directory, StateLock* lock,
                             const JournalRules& rules) {
  Status taken = lock->Take(disk, directory, LockMode::kExclusive, rules);
  if (!taken.ok()) return taken;
  // Recovery runs with the exclusive lock held, and any line it leaves for the user lands in
  // notice_.
  return FinishInterruptedSet(disk, lock->journal_, &lock->notice_);
}

Status StateLock::ForReading(Disk& disk, const std::string& directory, StateLock* lock,
                             const JournalRules& rules) {
  Status taken = lock->Take(disk, directory, LockMode::kShared, rules);
  if (!taken.ok()) return taken;
  if (!HoldsUnfinishedSet(disk, directory)) return Status::OK();
  // Take runs again on the same object with kExclusive, replacing the shared lock_. The set is
  // then finished, and the lock stays exclusive for the reads that follow.
  return ForWriting(disk, directory, lock, rules);
}

Status StateLock::WriteFileSet(const std::vector<FileToWrite>& files) {
  // disk_ is set only by Take, so ForWriting must have run first.
  return kx::WriteFileSet(*disk_, files, journal_);
}

}  // namespace kx
