/*
 * Implements RealDisk with POSIX calls, turning each failure's errno into a Status that names the
 * path through PathError or TwoPathError. Files opened for writing become PosixWritableFile
 * objects that own their descriptor. Reads go through ReadUpTo, which ReadFile calls with no real
 * limit and ReadUntrustedFile with limit + 1. WriteFileAtomic is built from the Disk primitives
 * through WriteFileSet, and Lock hands an open, flock-ed descriptor to a FileLock that then holds
 * it.
 */
#include "platform/fs/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/fs/file_set.h"
#include "platform/fs/posix_io.h"
#include "platform/io/write_all.h"

namespace kx {

namespace {

// A file descriptor opened for writing; errors name the file's path.
class PosixWritableFile final : public WritableFile {
 public:
  // Takes ownership of fd; the destructor closes it unless Close already did.
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Status Append(std::string_view data) override {
    Status written = WriteAll(fd_, data);
    if (written.ok()) return written;
    return PathError("write", path_, written.errno_value());
  }
  Status Sync() override {
    if (fsync(fd_) != 0) return PathError("sync", path_, errno);
    return Status::OK();
  }
  Status Close() override {
    int closed = close(fd_);
    // fd_ becomes -1 whatever close returned, so the destructor never closes the descriptor a
    // second time.
    fd_ = -1;
    if (closed != 0) return PathError("close", path_, errno);
    return Status::OK();
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

Status Disk::WriteFileAtomic(const std::string& path, std::string_view contents, uint32_t mode) {
  // WriteFileSet is given *this and works only through the virtual primitives, so a fake Disk gets
  // the same sequence of steps.
  return WriteFileSet(*this, {{path, contents, mode}});
}

namespace {

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file-type bits.
  info.permissions = st.st_mode & 07777;
  info.owner = st.st_uid;
  return info;
}

// Appends what fd holds, up to limit bytes.
Status ReadUpTo(int fd, const std::string& path, uint64_t limit, std::string* contents) {
  char buffer[16384];
  while (contents->size() < limit) {
    size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit - contents->size()));
    ssize_t n = read(fd, buffer, wanted);
    // An interrupted read is retried; n == 0 is end of file and ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("read", path, errno);
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  return Status::OK();
}

}  // namespace

Status RealDisk::Stat(const std::string& path, FileInfo* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PathError("stat", path, errno);
  // A null info lets callers test only whether the path exists.
  if (info) *info = InfoOf(st);
  return Status::OK();
}

Status RealDisk::ReadFile(const std::string& path, std::string* contents) {
  int fd = OpenRetryingOnInterrupt(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  // Cleared first because ReadUpTo appends; the maximum limit means the whole file is read.
  contents->clear();
  Status read = ReadUpTo(fd, path, std::numeric_limits<uint64_t>::max(), contents);
  close(fd);
  return read;
}

Status RealDisk::ReadUntrustedFile(const std::string& path, uint64_t limit, std::string* contents,
                                   FileInfo* info) {
  contents->clear();
  // O_NOFOLLOW refuses a symbolic link as the last component, O_NONBLOCK keeps the open of a FIFO
  // from waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling
  // terminal.
  int fd = OpenRetryingOnInterrupt(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  struct stat st;
  Status read;
  // fstat on the open descriptor describes the file actually opened, not whatever the path names
  // by now.
  if (fstat(fd, &st) != 0) {
    read = PathError("stat", path, errno);
  } else {
    *info = InfoOf(st);
    // Any other kind of file returns OK with empty contents; the caller must look at info. Reading
    // limit + 1 lets a caller see that the file exceeds limit when more than limit bytes come
    // back.
    if (info->is_regular) read = ReadUpTo(fd, path, limit + 1, contents);
  }
  close(fd);
  return read;
}

Status RealDisk::MakeDirs(const std::string& path, uint32_t mode) {
  FileInfo info;
  if (Stat(path, &info).ok()) {
    if (info.is_directory) return Status::OK();
    return PathError("mkdir", path, ENOTDIR);
  }
  // Trailing slashes are skipped to find the last component: for "/a/b/", end is 4, start is 3 and
  // the parent made first is "/a". With start <= 1 the parent is the root or the current directory
  // and is not created.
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
    // lstat instead of stat, so a symbolic link at path is not taken as the directory.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::OK();
    return PathError("mkdir", path, code);
  }
  return Status::OK();
}

Status RealDisk::ReadLink(const std::string& path, std::string* target) {
  std::string link(PATH_MAX, '\0');
  ssize_t length = readlink(path.c_str(), link.data(), link.size());
  if (length < 0) return PathError("readlink", path, errno);
  // readlink does not add a terminator and cuts a longer target to the buffer size, so a result
  // that fills the buffer cannot be told from a cut one and is refused.
  if (static_cast<size_t>(length) >= link.size()) return PathError("readlink", path, ENAMETOOLONG);
  link.resize(static_cast<size_t>(length));
  *target = std::move(link);
  return Status::OK();
}

Status RealDisk::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return PathError("open", path, errno);
  names->clear();
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(dir);
  return Status::OK();
}

Status RealDisk::NewFile(const std::string& path, uint32_t mode,
                         std::unique_ptr<WritableFile>* file) {
  // O_EXCL with O_CREAT fails when anything, a symbolic link included, already exists at path.
  int fd = OpenRetryingOnInterrupt(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                   static_cast<mode_t>(mode));
  if (fd < 0) return PathError("open", path, errno);
  *file = std::make_unique<PosixWritableFile>(path, fd);
  return Status::OK();
}

Status RealDisk::SetPermissions(const std::string& path, uint32_t mode) {
  if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return PathError("chmod", path, errno);
  return Status::OK();
}

Status RealDisk::Link(const std::string& existing, const std::string& new_name) {
  if (link(existing.c_str(), new_name.c_str()) != 0) {
    return TwoPathError("link", existing, new_name, errno);
  }
  return Status::OK();
}

Status RealDisk::Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return TwoPathError("rename", from, to, errno);
  return Status::OK();
}

Status RealDisk::Remove(const std::string& path) {
  if (unlink(path.c_str()) != 0) return PathError("remove", path, errno);
  return Status::OK();
}

Status RealDisk::SyncDirectory(const std::string& directory) {
  int fd = OpenRetryingOnInterrupt(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PathError("open", directory, errno);
  int synced = fsync(fd);
  // errno is saved before close, which may overwrite it.
  int code = errno;
  close(fd);
  if (synced != 0) return PathError("sync", directory, code);
  return Status::OK();
}

Status RealDisk::Lock(const std::string& path, LockMode mode, FileLock* lock) {
  // The old lock goes first, so it is released even when taking the new one fails.
  lock->Release();
  int open_flags = mode == LockMode::kExclusive ? O_RDWR : O_RDONLY;
  int fd = OpenRetryingOnInterrupt(
      path, open_flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);
  int operation = mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH;
  int locked;
  do {
    locked = flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    int code = errno;
    // On failure the descriptor is closed here; on success it belongs to *lock.
    close(fd);
    return PathError("flock", path, code);
  }
  lock->Hold(fd);
  return Status::OK();
}

Disk& SystemDisk() {
  // A function-local static: one RealDisk, built on the first call.
  static RealDisk disk;
  return disk;
}

}  // namespace kx
