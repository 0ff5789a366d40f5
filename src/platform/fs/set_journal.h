// The record that makes a file set whole after any ending, SIGKILL and power
// loss included (file_set.h writes it, state_lock.h reads it back).
//
// Before the first of its renames, a set writes a journal naming, for every
// file, its target, the synced temporary file that replaces it, and the hard
// link that keeps the old file. Until the journal is removed, each temporary
// file still there has not replaced its target yet. So the set can always be
// rolled forward: rename every temporary file still there, whichever renames
// had run (or reached the disk before a power loss). That is what the next
// holder of the state lock does with a journal under the redo name.
//
// A rename that fails leaves the set to be rolled back: the journal moves to
// the undo name first, then each target whose temporary file is gone gets its
// old file back (or, when it had none, is removed). The next holder repeats
// that for a journal under the undo name. A file system without hard links
// keeps no old file, which then cannot be put back.
//
// The journal is written whole (temporary file, sync, rename) after the
// temporary files and backups are synced, and each step is idempotent, so a
// recovery that is itself interrupted is simply run again.
#ifndef KX_PLATFORM_FS_SET_JOURNAL_H_
#define KX_PLATFORM_FS_SET_JOURNAL_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/status/status.h"

namespace kx {

// Where a set is recorded while its renames run; both empty for no record.
struct SetJournal {
  std::string redo;  // a set to complete
  std::string undo;  // a set to roll back
};

// One file of a set on its way to its target.
struct SetEntry {
  std::string target;  // the path written, its symbolic links followed
  std::string temp;    // the new contents, synced, beside the target
  std::string backup;  // a hard link to the old target; empty when none was made
  bool had_old = false;
};

// Fields ended by NUL (paths hold none): target, temporary, backup, and "1"
// or "0" for had_old, for each entry.
std::string EncodeJournal(const std::vector<SetEntry>& entries);
Status DecodeJournal(std::string_view text, const std::string& path,
                     std::vector<SetEntry>* entries);

// Best effort: a directory that cannot be synced is passed over.
void SyncTargetDirectories(Disk& disk, const std::vector<SetEntry>& entries);

// The steps described above, repeatable; see file_set.cc for their use.
Status RollForward(Disk& disk, const std::vector<SetEntry>& entries);
void RollBack(Disk& disk, const std::vector<SetEntry>& entries);
// Removes the temporary files and backups left, syncs the targets'
// directories, then removes the journal at path.
void CloseJournal(Disk& disk, const std::vector<SetEntry>& entries, const std::string& path);

// Completes or rolls back the set recorded in journal by a process that did
// not finish it. Without a record there is nothing to do.
Status FinishInterruptedSet(Disk& disk, const SetJournal& journal);

}  // namespace kx

#endif  // KX_PLATFORM_FS_SET_JOURNAL_H_
