#include "platform/fs/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/fs/posix_io.h"
#include "platform/io/write_all.h"

namespace kx {

namespace {

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenRetryingOnInterrupt(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates a fresh file next to the target. The name is unique per process and
// attempt; O_EXCL makes sure nothing that already exists is reused.
int CreateTemporary(const std::string& target, mode_t mode, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = DirectoryOf(target) + "/." + BaseOf(target) + ".tmp-" +
                             std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = prefix + std::to_string(counter++);
    int fd = OpenRetryingOnInterrupt(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes the rename itself durable. Some file systems refuse to sync a
// directory; the new file is in place by then, so that is no failure.
void SyncDirectory(const std::string& directory) {
  int fd = OpenRetryingOnInterrupt(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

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
  int fd = OpenRetryingOnInterrupt(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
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
  std::string temp_path;
  int fd = CreateTemporary(path, static_cast<mode_t>(mode), &temp_path);
  if (fd < 0) return PathError("open", path, errno);

  auto abandon = [&](const std::string& op, int code) {
    if (fd >= 0) close(fd);
    unlink(temp_path.c_str());
    return PathError(op, path, code);
  };
  if (Status written = WriteAll(fd, contents); !written.ok()) return abandon("write", written.errno_value());
  if (fsync(fd) != 0) return abandon("sync", errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return abandon("close", errno);
  if (rename(temp_path.c_str(), path.c_str()) != 0) {
    int code = errno;
    unlink(temp_path.c_str());
    return RenameError(temp_path, path, code);
  }
  SyncDirectory(DirectoryOf(path));
  return Status::OK();
}

Disk& SystemDisk() {
  static RealDisk disk;
  return disk;
}

}  // namespace kx
