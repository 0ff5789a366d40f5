// The one error type that crosses the platform layers, in the manner of
// LevelDB's Status: a call that can fail returns a Status and hands its
// results back through out-parameters. A failed Status carries the message
// the user sees, worded as the Go library that does the same job words it
// ("open /h/.vor/vor-cfg.ini: permission denied", "exit status 1",
// `Get "https://h:8443/v3/x": EOF`), and, when a system call failed, the
// errno value behind it.
//
//   std::string text;
//   Status status = disk.ReadFile(path, &text);
//   if (status.IsNotFound()) ...;      // a missing file is an answer here
//   else if (!status.ok()) return status;
#ifndef KX_PLATFORM_STATUS_STATUS_H_
#define KX_PLATFORM_STATUS_STATUS_H_

#include <iosfwd>
#include <string>
#include <utility>

namespace kx {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status OK() { return Status(); }

  static Status Error(std::string message) { return Status(std::move(message), 0); }
  // A failed system call: its message and the errno value it set.
  static Status SystemError(std::string message, int errno_value) {
    return Status(std::move(message), errno_value);
  }

  bool ok() const { return !failed_; }
  // Empty for success.
  const std::string& message() const { return message_; }
  // 0 unless a system call failed.
  int errno_value() const { return errno_value_; }
  // The system call failed because the path (or a part of it) does not exist.
  bool IsNotFound() const;

  // "OK" or the message; for tests and traces.
  std::string ToString() const { return ok() ? "OK" : message_; }

  bool operator==(const Status&) const = default;

 private:
  Status(std::string message, int errno_value)
      : failed_(true), errno_value_(errno_value), message_(std::move(message)) {}

  bool failed_ = false;
  int errno_value_ = 0;
  std::string message_;
};

std::ostream& operator<<(std::ostream& out, const Status& status);

}  // namespace kx

#endif  // KX_PLATFORM_STATUS_STATUS_H_
