#include "terminal/streams.h"

#include <errno.h>
#include <unistd.h>

namespace kx {

void DescriptorWriter::Write(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// One byte per read: a buffer would swallow input meant for whoever reads
// the descriptor next, and a person types slower than this reads.
std::optional<std::string> DescriptorLineSource::ReadLine() {
  std::string line;
  for (;;) {
    char c;
    ssize_t n = read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

void WriteStdout(std::string_view text) { DescriptorWriter(STDOUT_FILENO).Write(text); }

}  // namespace kx
