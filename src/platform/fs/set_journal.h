// The record that makes a file set whole after any ending, SIGKILL and power
// loss included (file_set.h writes it, state_lock.h reads it back).
//
// Before the first of its renames, a set writes a journal naming, for every
// file, the path it was given, its target (links followed), the synced
// temporary file that replaces it, the hard link that keeps the old file,
// and the size and SHA-256 of the new contents. Until the journal is
// removed, each temporary file still there has not replaced its target yet.
// So the set can always be rolled forward: rename every temporary file still
// there, whichever renames had run (or reached the disk before a power loss).
// That is what the next holder of the state lock does with a journal under
// the redo name.
//
// A rename that fails leaves the set to be rolled back: the journal moves to
// the undo name first, then each target whose temporary file is gone gets its
// old file back (or, when it had none, is removed). The next holder repeats
// that for a journal under the undo name. A file system without hard links
// keeps no old file, which then cannot be put back.
//
// The journal is written whole (temporary file, sync, rename) after the
// temporary files are synced, and each step is idempotent, so a recovery
// that is itself interrupted is simply run again.
//
// A journal is read as input that anyone may have placed: it must be a
// regular file of its owner's (the user running this) of at most
// kMaxJournalBytes, name the files of one directory (below sets_under, by
// the names given) with their own sibling names (set_paths.h), and a step is
// taken only on files that still hold what the set wrote. A journal refused
// touches nothing and fails the recovery; one whose files have changed since
// (stale) is removed, and nothing else is touched.
#ifndef KX_PLATFORM_FS_SET_JOURNAL_H_
#define KX_PLATFORM_FS_SET_JOURNAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/status/status.h"

namespace kx {

// Far above the record of a few files with paths of a usual length.
constexpr uint64_t kMaxJournalBytes = 16384;

// What a journal read back may name, and how to get past one refused.
struct JournalRules {
  // A set's files lie in one directory below this one; any directory when empty.
  std::string sets_under;
  // Their base names, each once; any names when empty.
  std::vector<std::string> names;
  // Ends the message of a journal refused ("remove it, then ...").
  std::string advice;
};

// Where a set is recorded while its renames run.
struct SetJournal {
  std::string redo;  // a set to complete; empty for no record
  std::string undo;  // a set to roll back
  JournalRules rules = {};
};

// What a file of the set holds once written.
struct FileIdentity {
  uint64_t size = 0;
  std::string sha256;  // lowercase hex
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(std::string_view contents);

// One file of a set on its way to its target.
struct SetEntry {
  std::string path;    // as the writer was given it
  std::string target;  // the path written, its symbolic links followed
  std::string temp;    // the new contents, synced, beside the target
  std::string backup;  // a hard link to the old target; empty when none was made
  bool had_old = false;
  FileIdentity written;  // the new contents
};

// Fields ended by NUL (paths hold none): a version, then for each entry its
// path, target, temporary, backup, "1" or "0" for had_old, size and SHA-256.
std::string EncodeJournal(const std::vector<SetEntry>& entries);
Status DecodeJournal(std::string_view text, const std::string& path,
                     std::vector<SetEntry>* entries);

// Best effort: a directory that cannot be synced is passed over.
void SyncTargetDirectories(Disk& disk, const std::vector<SetEntry>& entries);

// Puts back the old file of every target whose temporary file is gone and
// that holds the new contents still; stops at the first step that fails.
Status RollBack(Disk& disk, const std::vector<SetEntry>& entries);
// Removes the backups and temporary files left, syncs the targets'
// directories, then removes the journal at path (none when empty).
void CloseJournal(Disk& disk, const std::vector<SetEntry>& entries, const std::string& path);

// Completes or rolls back the set recorded in journal by a process that did
// not finish it. Without a record there is nothing to do. A stale record is
// removed, and *notice (when not null) then says so, naming it.
Status FinishInterruptedSet(Disk& disk, const SetJournal& journal, std::string* notice = nullptr);

}  // namespace kx

#endif  // KX_PLATFORM_FS_SET_JOURNAL_H_
