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
  lock->Release();
  int fd = OpenRetryingOnInterrupt(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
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
