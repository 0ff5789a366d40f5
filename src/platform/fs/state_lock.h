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
// The directory is the user's own: one, or a lock file or journal in it,
// that another user owns is refused before anything in it is read or written
// ("/h/.vor is owned by uid 1000, not by the current user (uid 0)"), as git
// refuses another user's repository.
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
#include "platform/fs/set_journal.h"
#include "platform/status/status.h"

namespace kx {

class StateLock {
 public:
  // Holds nothing.
  StateLock() = default;

  // The directory must exist; the lock file is made when missing. A failure
  // to finish an interrupted set is reported, with the lock held. rules say
  // what a journal of the directory may name.
  static Status ForWriting(Disk& disk, const std::string& directory, StateLock* lock,
                           const JournalRules& rules = {});
  static Status ForReading(Disk& disk, const std::string& directory, StateLock* lock,
                           const JournalRules& rules = {});

  // Fails when directory exists and another user owns it.
  static Status CheckOwner(Disk& disk, const std::string& directory);
  // Whether directory holds the journal of a set not finished, of any kind of file.
  static bool HoldsUnfinishedSet(Disk& disk, const std::string& directory);

  // WriteFileSet under the journal of this directory; the lock must be held
  // exclusive.
  Status WriteFileSet(const std::vector<FileToWrite>& files);

  // A line for the user when taking the lock removed a stale journal; empty
  // otherwise.
  const std::string& notice() const { return notice_; }

 private:
  Status Take(Disk& disk, const std::string& directory, LockMode mode, const JournalRules& rules);

  Disk* disk_ = nullptr;
  SetJournal journal_;
  FileLock lock_;
  std::string notice_;
};

}  // namespace kx

#endif  // KX_PLATFORM_FS_STATE_LOCK_H_
