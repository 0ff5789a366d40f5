// The file system behind a narrow seam, so that code which keeps state on disk
// can be tested with a fake and the real thing stays in one place.
//
// Errors read like those of Go's os package ("open /x/y: permission denied",
// "stat /x: no such file or directory") because they reach the user unchanged.
// WriteFileAtomic never leaves a half-written target: it writes a temporary file
// in the target's directory, syncs it and renames it over the target; on any
// failure the old file stays whole and the temporary file is removed.
#ifndef KX_PLATFORM_FS_DISK_H_
#define KX_PLATFORM_FS_DISK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

struct FsError {
  int code = 0;      // the errno value
  std::string text;  // "op path: reason"
  bool IsNotExist() const;
};

// Empty on success.
using FsStatus = std::optional<FsError>;

// The error's text, for the failure helpers that take optional texts.
std::optional<std::string> ErrorText(const FsStatus& status);

struct FileInfo {
  bool is_directory = false;
  uint64_t size = 0;
  uint32_t permissions = 0;  // the mode's permission bits
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Follows symbolic links, like Go's os.Stat. info may be null.
  virtual FsStatus Stat(const std::string& path, FileInfo* info) = 0;
  virtual FsStatus ReadFile(const std::string& path, std::string* contents) = 0;
  // Creates path and every missing parent with mode (less the umask), like
  // Go's os.MkdirAll: an existing directory is no error.
  virtual FsStatus MakeDirs(const std::string& path, uint32_t mode) = 0;
  // Replaces path with contents. The new file gets mode less the umask, also
  // when it replaces an existing file.
  virtual FsStatus WriteFileAtomic(const std::string& path, std::string_view contents,
                                   uint32_t mode) = 0;
};

// The operating system's file system.
class RealDisk final : public Disk {
 public:
  FsStatus Stat(const std::string& path, FileInfo* info) override;
  FsStatus ReadFile(const std::string& path, std::string* contents) override;
  FsStatus MakeDirs(const std::string& path, uint32_t mode) override;
  FsStatus WriteFileAtomic(const std::string& path, std::string_view contents,
                           uint32_t mode) override;
};

// The process-wide RealDisk.
Disk& SystemDisk();

}  // namespace kx

#endif  // KX_PLATFORM_FS_DISK_H_
