// The file system behind one narrow seam (ninja's DiskInterface, LevelDB's
// Env): every file the plugin reads or replaces goes through a Disk, so that
// code which keeps state on disk can be tested with a fake that fails or
// stops at any step, and the real thing stays in one place. main() makes the
// one RealDisk and hands it down; nothing else reads or writes a file. (The
// search of PATH for a child's program is part of starting it: process/.)
//
// Every call returns a Status whose message reads like an error of Go's os
// package ("open /x/y: permission denied", "stat /x: no such file or
// directory"), because it reaches the user unchanged; IsNotFound tells a
// missing path.
//
// The primitives below are the steps of a file set (file_set.h) and of the
// state lock (state_lock.h); callers that store state use those, not the
// primitives. WriteFileAtomic is WriteFileSet of one file: it never leaves a
// half-written target, and a symbolic link stays a link.
#ifndef KX_PLATFORM_FS_DISK_H_
#define KX_PLATFORM_FS_DISK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_lock.h"
#include "platform/status/status.h"

namespace kx {

struct FileInfo {
  bool is_directory = false;
  bool is_regular = false;
  uint64_t size = 0;
  uint32_t permissions = 0;  // the mode's permission bits
  uint32_t owner = 0;        // the owner's user id
};

// A file being written. Going away closes it; Close reports what closing found.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(std::string_view data) = 0;
  // Waits until the contents are on the disk.
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

enum class LockMode { kExclusive, kShared };

class Disk {
 public:
  virtual ~Disk() = default;

  // Follows symbolic links, like Go's os.Stat. info may be null.
  virtual Status Stat(const std::string& path, FileInfo* info) = 0;
  virtual Status ReadFile(const std::string& path, std::string* contents) = 0;
  // Reads a file that someone else may have put at path: a symbolic link is
  // not followed (ELOOP), opening waits for nothing (a FIFO), and only a
  // regular file is read, at most limit + 1 bytes of it, so that an endless
  // or huge one costs nothing. *info (required) tells what path is; of any
  // other kind of file nothing is read.
  virtual Status ReadUntrustedFile(const std::string& path, uint64_t limit, std::string* contents,
                                   FileInfo* info) = 0;
  // Creates path and every missing parent with mode (less the umask), like
  // Go's os.MkdirAll: an existing directory is no error.
  virtual Status MakeDirs(const std::string& path, uint32_t mode) = 0;

  // What the symbolic link path holds; fails (EINVAL) when path is no link.
  virtual Status ReadLink(const std::string& path, std::string* target) = 0;
  // The names in a directory, "." and ".." left out, in no order.
  virtual Status ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // Creates path, which must not exist yet (EEXIST), with mode less the umask.
  virtual Status NewFile(const std::string& path, uint32_t mode,
                         std::unique_ptr<WritableFile>* file) = 0;
  // Sets the permission bits as given, umask or not (chmod).
  virtual Status SetPermissions(const std::string& path, uint32_t mode) = 0;
  // A second name for the file at existing (a hard link).
  virtual Status Link(const std::string& existing, const std::string& new_name) = 0;
  // Replaces to with from in one step (rename(2)).
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Waits until the names in directory (renames, new and removed files) are
  // on the disk.
  virtual Status SyncDirectory(const std::string& directory) = 0;
  // Takes the advisory lock of the lock file at path (made readable by its
  // owner alone when missing; a symbolic link is refused, ELOOP), waiting while another process
  // holds it in a way that excludes mode. A lock held in *lock before is let go first.
  virtual Status Lock(const std::string& path, LockMode mode, FileLock* lock) = 0;

  // Replaces path with contents. The new file gets mode less the umask, also
  // when it replaces an existing file.
  Status WriteFileAtomic(const std::string& path, std::string_view contents, uint32_t mode);
};

// The operating system's file system.
class RealDisk final : public Disk {
 public:
  Status Stat(const std::string& path, FileInfo* info) override;
  Status ReadFile(const std::string& path, std::string* contents) override;
  Status ReadUntrustedFile(const std::string& path, uint64_t limit, std::string* contents,
                           FileInfo* info) override;
  Status MakeDirs(const std::string& path, uint32_t mode) override;
  Status ReadLink(const std::string& path, std::string* target) override;
  Status ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  Status NewFile(const std::string& path, uint32_t mode,
                 std::unique_ptr<WritableFile>* file) override;
  Status SetPermissions(const std::string& path, uint32_t mode) override;
  Status Link(const std::string& existing, const std::string& new_name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncDirectory(const std::string& directory) override;
  Status Lock(const std::string& path, LockMode mode, FileLock* lock) override;
};

// The process-wide RealDisk, for main() to hand down.
Disk& SystemDisk();

}  // namespace kx

#endif  // KX_PLATFORM_FS_DISK_H_
