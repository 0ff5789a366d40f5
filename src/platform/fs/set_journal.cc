#include "platform/fs/set_journal.h"

#include <algorithm>

#include "platform/fs/posix_io.h"

namespace kx {

namespace {

// A step whose work is already done reports the path missing.
Status DoneIfMissing(Status status) { return status.IsNotFound() ? Status::OK() : status; }

Status ReadJournal(Disk& disk, const std::string& path, std::vector<SetEntry>* entries) {
  std::string text;
  if (Status read = disk.ReadFile(path, &text); !read.ok()) return read;
  return DecodeJournal(text, path, entries);
}

}  // namespace

void SyncTargetDirectories(Disk& disk, const std::vector<SetEntry>& entries) {
  std::vector<std::string> synced;
  for (const SetEntry& entry : entries) {
    std::string directory = DirectoryOf(entry.target);
    if (std::find(synced.begin(), synced.end(), directory) != synced.end()) continue;
    synced.push_back(directory);
    (void)disk.SyncDirectory(directory);
  }
}

std::string EncodeJournal(const std::vector<SetEntry>& entries) {
  std::string text;
  for (const SetEntry& entry : entries) {
    for (const std::string& field : {entry.target, entry.temp, entry.backup}) {
      text += field;
      text += '\0';
    }
    text += entry.had_old ? "1" : "0";
    text += '\0';
  }
  return text;
}

Status DecodeJournal(std::string_view text, const std::string& path,
                     std::vector<SetEntry>* entries) {
  const Status damaged = Status::Error("journal " + path + " is damaged");
  if (text.empty() || text.back() != '\0') return damaged;
  std::vector<std::string> fields;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\0', start);
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() % 4 != 0) return damaged;
  entries->clear();
  for (size_t i = 0; i < fields.size(); i += 4) {
    const std::string& had_old = fields[i + 3];
    if (fields[i].empty() || fields[i + 1].empty() || (had_old != "0" && had_old != "1"))
      return damaged;
    entries->push_back({fields[i], fields[i + 1], fields[i + 2], had_old == "1"});
  }
  return Status::OK();
}

Status RollForward(Disk& disk, const std::vector<SetEntry>& entries) {
  for (const SetEntry& entry : entries) {
    if (Status moved = DoneIfMissing(disk.Rename(entry.temp, entry.target)); !moved.ok())
      return moved;
  }
  return Status::OK();
}

// Best effort: an old file that cannot be put back stays replaced.
void RollBack(Disk& disk, const std::vector<SetEntry>& entries) {
  for (const SetEntry& entry : entries) {
    // A target is replaced once its temporary file is gone, not before.
    if (!disk.Stat(entry.temp, nullptr).IsNotFound()) continue;
    if (!entry.backup.empty()) {
      (void)disk.Rename(entry.backup, entry.target);
    } else if (!entry.had_old) {
      (void)disk.Remove(entry.target);
    }
  }
}

void CloseJournal(Disk& disk, const std::vector<SetEntry>& entries, const std::string& path) {
  SyncTargetDirectories(disk, entries);
  if (!path.empty()) {
    (void)disk.Remove(path);
    (void)disk.SyncDirectory(DirectoryOf(path));
  }
  for (const SetEntry& entry : entries) {
    (void)disk.Remove(entry.temp);
    if (!entry.backup.empty()) (void)disk.Remove(entry.backup);
  }
}

Status FinishInterruptedSet(Disk& disk, const SetJournal& journal) {
  if (journal.redo.empty()) return Status::OK();
  std::vector<SetEntry> entries;
  Status undo = ReadJournal(disk, journal.undo, &entries);
  if (undo.ok()) {
    RollBack(disk, entries);
    CloseJournal(disk, entries, journal.undo);
    return Status::OK();
  }
  if (!undo.IsNotFound()) return undo;
  Status redo = ReadJournal(disk, journal.redo, &entries);
  if (redo.IsNotFound()) return Status::OK();
  if (redo.ok()) redo = RollForward(disk, entries);
  if (!redo.ok()) return redo;
  CloseJournal(disk, entries, journal.redo);
  return Status::OK();
}

}  // namespace kx
