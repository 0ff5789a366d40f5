#include "terminal/streams.h"

#include <errno.h>
#include <unistd.h>

#include "platform/io/write_all.h"

namespace kx {

void DescriptorWriter::Write(std::string_view text) { WriteAllBestEffort(fd_, text); }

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

bool WriteStdout(std::string_view text) { return WriteAll(STDOUT_FILENO, text).ok(); }

}  // namespace kx
