#include "platform/fs/state_lock.h"

namespace kx {

Status StateLock::Take(Disk& disk, const std::string& directory, LockMode mode) {
  disk_ = &disk;
  journal_ = {directory + "/.set.redo", directory + "/.set.undo"};
  return disk.Lock(directory + "/.lock", mode, &lock_);
}

Status StateLock::ForWriting(Disk& disk, const std::string& directory, StateLock* lock) {
  if (Status taken = lock->Take(disk, directory, LockMode::kExclusive); !taken.ok()) return taken;
  return FinishInterruptedSet(disk, lock->journal_);
}

Status StateLock::ForReading(Disk& disk, const std::string& directory, StateLock* lock) {
  if (Status taken = lock->Take(disk, directory, LockMode::kShared); !taken.ok()) return taken;
  const bool interrupted = !disk.Stat(lock->journal_.redo, nullptr).IsNotFound() ||
                           !disk.Stat(lock->journal_.undo, nullptr).IsNotFound();
  if (!interrupted) return Status::OK();
  return ForWriting(disk, directory, lock);
}

Status StateLock::WriteFileSet(const std::vector<FileToWrite>& files) {
  return kx::WriteFileSet(*disk_, files, journal_);
}

}  // namespace kx
