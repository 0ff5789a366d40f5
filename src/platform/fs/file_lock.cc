#include "platform/fs/file_lock.h"

#include <unistd.h>

#include <utility>

namespace kx {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) Hold(std::exchange(other.fd_, -1));
  return *this;
}

void FileLock::Hold(int fd) {
  Release();
  fd_ = fd;
}

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor lets the lock go
  fd_ = -1;
}

}  // namespace kx
