/*
 * Words file-system errors as "op path: reason" text that keeps the errno, compares a file's owner
 * with the effective user id, takes the directory part of a path, and retries open(2) when a
 * signal interrupts it.
 */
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

std::string ForeignOwnerFault(uint32_t owner) {
  const uid_t user = geteuid();
  // An empty result means owned; CheckOwnedByUser returns OK only on that emptiness.
  if (owner == user) return "";
  return "is owned by uid " + std::to_string(owner) + ", not by the current user (uid " +
         std::to_string(user) + ")";
}

Status CheckOwnedByUser(const std::string& path, uint32_t owner) {
  const std::string fault = ForeignOwnerFault(owner);
  return fault.empty() ? Status::OK() : Status::Error(path + " " + fault);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "a/b/c" gives "a/b", "/a" gives "/" (slash at 0), "x" gives ".".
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
