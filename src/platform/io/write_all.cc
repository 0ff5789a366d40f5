/*
 * Writes in a loop until every byte is out, retrying on EINTR and resuming after a short write;
 * the best-effort form drops the status.
 */
#include "platform/io/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/status/errno_text.h"

namespace kx {

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      int error = errno;
      if (error == EINTR) continue;
      return Status::SystemError(ErrnoText(error), error);
    }
    // written is not negative here, so the cast keeps its value and only the accepted bytes are
    // skipped.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return Status::OK();
}

void WriteAllBestEffort(int fd, std::string_view bytes) { (void)WriteAll(fd, bytes); }

}  // namespace kx
