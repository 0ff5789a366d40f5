// The file system behind a narrow seam, so that code which keeps state on disk
// can be tested with a fake and the real thing stays in one place.
//
// Every call returns a Status whose message reads like an error of Go's os
// package ("open /x/y: permission denied", "stat /x: no such file or
// directory"), because it reaches the user unchanged; IsNotFound tells a
// missing path.
// WriteFileAtomic never leaves a half-written target: it writes a temporary file
// in the target's directory, syncs it and renames it over the target; on any
// failure the old file stays whole and the temporary file is removed. It is
// WriteFileSet of one file (file_set.h): a symbolic link stays a link.
#ifndef KX_PLATFORM_FS_DISK_H_
#define KX_PLATFORM_FS_DISK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

struct FileInfo {
  bool is_directory = false;
  uint64_t size = 0;
  uint32_t permissions = 0;  // the mode's permission bits
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Follows symbolic links, like Go's os.Stat. info may be null.
  virtual Status Stat(const std::string& path, FileInfo* info) = 0;
  virtual Status ReadFile(const std::string& path, std::string* contents) = 0;
  // Creates path and every missing parent with mode (less the umask), like
  // Go's os.MkdirAll: an existing directory is no error.
  virtual Status MakeDirs(const std::string& path, uint32_t mode) = 0;
  // Replaces path with contents. The new file gets mode less the umask, also
  // when it replaces an existing file.
  virtual Status WriteFileAtomic(const std::string& path, std::string_view contents,
                                 uint32_t mode) = 0;
};

// The operating system's file system.
class RealDisk final : public Disk {
 public:
  Status Stat(const std::string& path, FileInfo* info) override;
  Status ReadFile(const std::string& path, std::string* contents) override;
  Status MakeDirs(const std::string& path, uint32_t mode) override;
  Status WriteFileAtomic(const std::string& path, std::string_view contents,
                         uint32_t mode) override;
};

// The process-wide RealDisk.
Disk& SystemDisk();

}  // namespace kx

#endif  // KX_PLATFORM_FS_DISK_H_
