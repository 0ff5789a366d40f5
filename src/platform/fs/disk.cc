#include "platform/fs/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/file_set.h"
#include "platform/fs/posix_io.h"

namespace kx {

Status RealDisk::Stat(const std::string& path, FileInfo* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PathError("stat", path, errno);
  if (info) {
    info->is_directory = S_ISDIR(st.st_mode);
    info->size = static_cast<uint64_t>(st.st_size);
    info->permissions = st.st_mode & 07777;
  }
  return Status::OK();
}

Status RealDisk::ReadFile(const std::string& path, std::string* contents) {
  int fd = OpenRetryingOnInterrupt(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  contents->clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      close(fd);
      return PathError("read", path, code);
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return Status::OK();
}

Status RealDisk::MakeDirs(const std::string& path, uint32_t mode) {
  FileInfo info;
  if (Stat(path, &info).ok()) {
    if (info.is_directory) return Status::OK();
    return PathError("mkdir", path, ENOTDIR);
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  if (start > 1) {
    if (Status parent = MakeDirs(path.substr(0, start - 1), mode); !parent.ok()) return parent;
  }
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int code = errno;
    // "a/." and a directory made meanwhile by someone else both land here.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::OK();
    return PathError("mkdir", path, code);
  }
  return Status::OK();
}

Status RealDisk::WriteFileAtomic(const std::string& path, std::string_view contents,
                                 uint32_t mode) {
  return WriteFileSet({{path, contents, mode}});
}

Disk& SystemDisk() {
  static RealDisk disk;
  return disk;
}

}  // namespace kx
