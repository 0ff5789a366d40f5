#include "platform/fs/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/status/errno_text.h"

namespace kx {

Status PathError(const std::string& op, const std::string& path, int errno_value) {
  return Status::SystemError(op + " " + path + ": " + ErrnoText(errno_value), errno_value);
}

Status TwoPathError(const std::string& op, const std::string& from, const std::string& to,
                    int errno_value) {
  return Status::SystemError(op + " " + from + " " + to + ": " + ErrnoText(errno_value),
                             errno_value);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenRetryingOnInterrupt(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace kx
