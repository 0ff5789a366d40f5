#include "platform/fs/set_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/digest/sha256.h"
#include "platform/fs/posix_io.h"
#include "platform/fs/set_paths.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

constexpr char kVersion[] = "kx file set 1";
constexpr size_t kFieldsPerEntry = 7;

// What a path holds, judged against what the set wrote there.
enum class Holds { kWritten, kMissing, kOther };

// The step an entry takes, or kStale when its files changed since the record.
enum class Step { kNone, kMove, kRestore, kRemove, kStale };

// A step whose work is already done reports the path missing.
Status DoneIfMissing(Status status) { return status.IsNotFound() ? Status::OK() : status; }

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads no more of path than the set wrote to it: a FIFO, a device or a huge
// file in its place costs nothing.
Status Compare(Disk& disk, const std::string& path, const FileIdentity& written, Holds* holds) {
  std::string contents;
  FileInfo info;
  Status read = disk.ReadUntrustedFile(path, written.size, &contents, &info);
  if (read.IsNotFound()) {
    *holds = Holds::kMissing;
    return Status::OK();
  }
  if (!read.ok() && read.errno_value() != ELOOP) return read;
  const bool same = read.ok() && info.is_regular && contents.size() == written.size &&
                    IdentityOf(contents) == written;
  *holds = same ? Holds::kWritten : Holds::kOther;
  return Status::OK();
}

// Rolling forward moves a temporary file that is still the new one; a target
// that holds the new contents is done.
Status ForwardStep(Disk& disk, const SetEntry& entry, Step* step) {
  Holds temp = Holds::kOther;
  Holds target = Holds::kOther;
  if (Status read = Compare(disk, entry.temp, entry.written, &temp); !read.ok()) return read;
  if (temp != Holds::kMissing) {
    *step = temp == Holds::kWritten ? Step::kMove : Step::kStale;
    return Status::OK();
  }
  if (Status read = Compare(disk, entry.target, entry.written, &target); !read.ok()) return read;
  *step = target == Holds::kWritten ? Step::kNone : Step::kStale;
  return Status::OK();
}

// Rolling back touches a target only while it holds the new contents; one
// already put back (its backup gone, or removed when it had no old file) is
// done.
Status BackStep(Disk& disk, const SetEntry& entry, Step* step) {
  Holds temp = Holds::kOther;
  Holds target = Holds::kOther;
  if (Status read = Compare(disk, entry.temp, entry.written, &temp); !read.ok()) return read;
  *step = temp == Holds::kWritten ? Step::kNone : Step::kStale;
  if (temp != Holds::kMissing) return Status::OK();
  if (Status read = Compare(disk, entry.target, entry.written, &target); !read.ok()) return read;
  if (target == Holds::kWritten) {
    *step = !entry.backup.empty() ? Step::kRestore : entry.had_old ? Step::kNone : Step::kRemove;
  } else if (!entry.backup.empty()) {
    *step = disk.Stat(entry.backup, nullptr).IsNotFound() ? Step::kNone : Step::kStale;
  } else {
    *step = !entry.had_old && target == Holds::kMissing ? Step::kNone : Step::kStale;
  }
  return Status::OK();
}

// Whether some entry's files changed since the record, or a link of its
// path now leads elsewhere. Touches nothing.
Status CheckStale(Disk& disk, const std::vector<SetEntry>& entries, bool forward, bool* stale) {
  *stale = false;
  for (const SetEntry& entry : entries) {
    std::string target;
    if (!ResolveLinks(disk, entry.path, &target).ok() || target != entry.target) {
      *stale = true;
      return Status::OK();
    }
    Step step;
    Status planned = forward ? ForwardStep(disk, entry, &step) : BackStep(disk, entry, &step);
    if (!planned.ok()) return planned;
    if (step == Step::kStale) {
      *stale = true;
      return Status::OK();
    }
  }
  return Status::OK();
}

// Each entry's step, judged again just before it is taken.
Status Replay(Disk& disk, const std::vector<SetEntry>& entries, bool forward) {
  for (const SetEntry& entry : entries) {
    Step step;
    Status planned = forward ? ForwardStep(disk, entry, &step) : BackStep(disk, entry, &step);
    if (!planned.ok()) return planned;
    Status taken;
    switch (step) {
      case Step::kNone: break;
      case Step::kMove: taken = DoneIfMissing(disk.Rename(entry.temp, entry.target)); break;
      case Step::kRestore: taken = DoneIfMissing(disk.Rename(entry.backup, entry.target)); break;
      case Step::kRemove: taken = DoneIfMissing(disk.Remove(entry.target)); break;
      case Step::kStale:
        taken = Status::Error(entry.target + " changed while its set was being finished");
        break;
    }
    if (!taken.ok()) return taken;
  }
  return Status::OK();
}

// Whether directory lies below root: root, "/", then at least one name, and
// no "." or ".." that could lead elsewhere (an empty name, as in "h//x", is
// no step).
bool IsBelow(const std::string& directory, const std::string& root) {
  if (!directory.starts_with(root + "/")) return false;
  bool named = false;
  for (std::string_view name : Split(std::string_view(directory).substr(root.size() + 1), '/')) {
    if (name == "." || name == "..") return false;
    named = named || !name.empty();
  }
  return named;
}

// Whether the entries are the files of one directory that rules allow,
// each with its own sibling names beside its target.
bool NamesOneSet(const std::vector<SetEntry>& entries, const JournalRules& rules) {
  const std::string directory = DirectoryOf(entries.front().path);
  if (!rules.sets_under.empty() && !IsBelow(directory, rules.sets_under)) return false;
  std::vector<std::string> seen;
  for (const SetEntry& entry : entries) {
    const std::string base = BaseOf(entry.path);
    if (DirectoryOf(entry.path) != directory || Contains(seen, base)) return false;
    if (!rules.names.empty() && !Contains(rules.names, base)) return false;
    if (!IsSiblingPath(entry.temp, entry.target, "tmp")) return false;
    if (!entry.backup.empty() && !IsSiblingPath(entry.backup, entry.target, "old")) return false;
    seen.push_back(base);
  }
  return true;
}

Status Refused(const std::string& path, const std::string& fault, const JournalRules& rules) {
  std::string message = "journal " + path + " " + fault;
  if (!rules.advice.empty()) message += "; " + rules.advice;
  return Status::Error(message);
}

Status ReadJournal(Disk& disk, const std::string& path, const JournalRules& rules,
                   std::vector<SetEntry>* entries) {
  std::string text;
  FileInfo info;
  Status read = disk.ReadUntrustedFile(path, kMaxJournalBytes, &text, &info);
  if (read.errno_value() == ELOOP) return Refused(path, "is not a regular file", rules);
  if (!read.ok()) return read;
  if (!info.is_regular) return Refused(path, "is not a regular file", rules);
  if (std::string fault = ForeignOwnerFault(info.owner); !fault.empty()) {
    return Refused(path, fault, rules);
  }
  if (text.size() > kMaxJournalBytes || !DecodeJournal(text, path, entries).ok()) {
    return Refused(path, "is damaged", rules);
  }
  if (!NamesOneSet(*entries, rules)) return Refused(path, "names a file outside its set", rules);
  return Status::OK();
}

// Finishes the set a journal read back records, or removes the journal when
// it is stale.
Status Finish(Disk& disk, const std::string& path, const std::vector<SetEntry>& entries,
              bool forward, std::string* notice) {
  bool stale;
  if (Status checked = CheckStale(disk, entries, forward, &stale); !checked.ok()) return checked;
  if (stale) {
    if (Status removed = disk.Remove(path); !removed.ok()) return removed;
    (void)disk.SyncDirectory(DirectoryOf(path));
    if (notice) *notice = "journal " + path + " was stale (its files have changed since): removed";
    return Status::OK();
  }
  if (Status done = Replay(disk, entries, forward); !done.ok()) return done;
  CloseJournal(disk, entries, path);
  return Status::OK();
}

bool ParseSize(std::string_view text, uint64_t* size) {
  if (text.empty() || text.size() > 19) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *size);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

FileIdentity IdentityOf(std::string_view contents) {
  return {contents.size(), Sha256Hex(contents)};
}

void SyncTargetDirectories(Disk& disk, const std::vector<SetEntry>& entries) {
  std::vector<std::string> synced;
  for (const SetEntry& entry : entries) {
    std::string directory = DirectoryOf(entry.target);
    if (Contains(synced, directory)) continue;
    synced.push_back(directory);
    (void)disk.SyncDirectory(directory);
  }
}

std::string EncodeJournal(const std::vector<SetEntry>& entries) {
  std::string text = kVersion;
  text += '\0';
  for (const SetEntry& entry : entries) {
    for (const std::string& field : {entry.path, entry.target, entry.temp, entry.backup,
                                     std::string(entry.had_old ? "1" : "0"),
                                     std::to_string(entry.written.size), entry.written.sha256}) {
      text += field;
      text += '\0';
    }
  }
  return text;
}

Status DecodeJournal(std::string_view text, const std::string& path,
                     std::vector<SetEntry>* entries) {
  const Status damaged = Status::Error("journal " + path + " is damaged");
  if (text.empty() || text.back() != '\0') return damaged;
  std::vector<std::string_view> fields = Split(text.substr(0, text.size() - 1), '\0');
  if (fields.front() != kVersion || fields.size() == 1 || (fields.size() - 1) % kFieldsPerEntry)
    return damaged;
  entries->clear();
  for (size_t i = 1; i < fields.size(); i += kFieldsPerEntry) {
    const std::string_view* f = &fields[i];
    SetEntry entry{std::string(f[0]), std::string(f[1]), std::string(f[2]),
                   std::string(f[3]), f[4] == "1",       {0, std::string(f[6])}};
    if (entry.path.empty() || entry.target.empty() || entry.temp.empty() ||
        (f[4] != "0" && f[4] != "1") || !ParseSize(f[5], &entry.written.size) || !IsSha256Hex(f[6]))
      return damaged;
    entries->push_back(std::move(entry));
  }
  return Status::OK();
}

Status RollBack(Disk& disk, const std::vector<SetEntry>& entries) {
  return Replay(disk, entries, /*forward=*/false);
}

void CloseJournal(Disk& disk, const std::vector<SetEntry>& entries, const std::string& path) {
  // Backups go first: one may be a copy of a private key, and none outlives
  // the journal that might still need it.
  for (const SetEntry& entry : entries) {
    if (!entry.backup.empty()) (void)disk.Remove(entry.backup);
  }
  for (const SetEntry& entry : entries) (void)disk.Remove(entry.temp);
  SyncTargetDirectories(disk, entries);
  if (!path.empty()) {
    (void)disk.Remove(path);
    (void)disk.SyncDirectory(DirectoryOf(path));
  }
}

Status FinishInterruptedSet(Disk& disk, const SetJournal& journal, std::string* notice) {
  if (journal.redo.empty()) return Status::OK();
  // An undo record is read first: a set is rolled back only once its redo
  // record has become that.
  for (bool forward : {false, true}) {
    const std::string& path = forward ? journal.redo : journal.undo;
    std::vector<SetEntry> entries;
    Status read = ReadJournal(disk, path, journal.rules, &entries);
    if (read.IsNotFound()) continue;
    if (!read.ok()) return read;
    if (Status finished = Finish(disk, path, entries, forward, notice); !finished.ok())
      return finished;
  }
  return Status::OK();
}

}  // namespace kx
