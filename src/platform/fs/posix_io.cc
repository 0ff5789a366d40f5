#include "platform/fs/posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

std::string ErrnoText(int code) {
  char buffer[256];
  std::string text = strerror_r(code, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

FsError PathError(const std::string& op, const std::string& path, int code) {
  return FsError{code, op + " " + path + ": " + ErrnoText(code)};
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace kx
