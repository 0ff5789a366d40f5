#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/posix_io.h"

namespace kx {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor lets the lock go
  fd_ = -1;
}

Status FileLock::Acquire(const std::string& path, FileLock* lock) {
  return AcquireAs(path, O_RDWR, LOCK_EX, lock);
}

Status FileLock::AcquireShared(const std::string& path, FileLock* lock) {
  return AcquireAs(path, O_RDONLY, LOCK_SH, lock);
}

Status FileLock::AcquireAs(const std::string& path, int open_flags, int operation, FileLock* lock) {
  lock->Release();
  int fd = OpenRetryingOnInterrupt(path, open_flags | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);
  int locked;
  do {
    locked = flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    int code = errno;
    close(fd);
    return PathError("flock", path, code);
  }
  lock->fd_ = fd;
  return Status::OK();
}

}  // namespace kx
