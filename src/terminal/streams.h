// The seams between the terminal library and the process's descriptors.
// A Writer takes whole pieces of text; the descriptor writer makes one
// write(2) per piece (more only when the kernel takes part of it), retries
// interrupted writes and ignores errors: output that nobody reads any more
// (a closed pipe, with SIGPIPE ignored) never stops a command. A LineSource
// yields one line at a time and reads nothing past its newline, so later
// readers of the same descriptor (a child process, another prompt) see the
// rest.
#ifndef KX_TERMINAL_STREAMS_H_
#define KX_TERMINAL_STREAMS_H_

#include <optional>
#include <string>
#include <string_view>

namespace kx {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view text) = 0;
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its "\n"; nothing on a read error or when the input
  // ends before a newline (the characters read so far are dropped).
  virtual std::optional<std::string> ReadLine() = 0;
};

class DescriptorWriter : public Writer {
 public:
  explicit DescriptorWriter(int fd) : fd_(fd) {}
  void Write(std::string_view text) override;

 private:
  int fd_;
};

class DescriptorLineSource : public LineSource {
 public:
  explicit DescriptorLineSource(int fd) : fd_(fd) {}
  std::optional<std::string> ReadLine() override;

 private:
  int fd_;
};

// Writes text to standard output at once, unbuffered. False when not all of
// it could be written (the reader has gone, the disk is full); callers that
// only print ignore that, a caller that produces output for its own sake (a
// streamed log) stops.
bool WriteStdout(std::string_view text);

}  // namespace kx

#endif  // KX_TERMINAL_STREAMS_H_
