// The lock of a directory that holds state (~/.vor): the lock file ".lock",
// and beside it the journal of a file set being replaced under the lock
// (".set.redo", or ".set.undo" while it is rolled back; see set_journal.h).
//
// A writer takes the lock exclusive. A reader of several files of a set takes
// it shared, so that a writer never replaces the set beneath it. Whoever takes
// the lock first finishes a set that a killed holder left half replaced,
// before anything is read or written: a reader that finds a journal takes the
// lock exclusive instead, and keeps it so for its reads.
//
//   StateLock lock;
//   check(StateLock::ForWriting(disk, home + "/.vor", &lock));
//   check(lock.WriteFileSet({{dir + "/cert.pem", cert, 0666},
//                            {dir + "/key.pem", key, 0600}}));
#ifndef KX_PLATFORM_FS_STATE_LOCK_H_
#define KX_PLATFORM_FS_STATE_LOCK_H_

#include <string>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/file_set.h"
#include "platform/status/status.h"

namespace kx {

class StateLock {
 public:
  // Holds nothing.
  StateLock() = default;

  // The directory must exist; the lock file is made when missing. A failure
  // to finish an interrupted set is reported, with the lock held.
  static Status ForWriting(Disk& disk, const std::string& directory, StateLock* lock);
  static Status ForReading(Disk& disk, const std::string& directory, StateLock* lock);

  // WriteFileSet under the journal of this directory; the lock must be held
  // exclusive.
  Status WriteFileSet(const std::vector<FileToWrite>& files);

 private:
  Status Take(Disk& disk, const std::string& directory, LockMode mode);

  Disk* disk_ = nullptr;
  SetJournal journal_;
  FileLock lock_;
};

}  // namespace kx

#endif  // KX_PLATFORM_FS_STATE_LOCK_H_
