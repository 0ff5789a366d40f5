// The terminal UI: every line the plugin prints goes through StdUI().
// Writes are unbuffered (one write(2) per operation) so they keep their order
// with trace lines and child processes sharing standard output.
// Every ending is a CommandExit (platform/status/command_exit.h) for the
// dispatcher's recovery: Failed prints "FAILED" and throws CommandAbort
// carrying the filled message, which the recovery prints before it exits 1;
// FailedWithUsage and FailWithUsage print their usage block themselves and
// throw a plain CommandExit with status 1.
// The prompts of Ask and AskForPassword go to standard output whatever the
// UI's writer is; AskForPassword reads standard input (see password.h).
#ifndef KX_TERMINAL_UI_H_
#define KX_TERMINAL_UI_H_

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status/command_exit.h"
#include "platform/text/format.h"
#include "terminal/streams.h"
#include "terminal/table.h"

namespace kx {

// Thrown by UI::Failed; carries the already-filled message, which the
// recovery prints with a newline before it exits 1.
class CommandAbort : public CommandExit {
 public:
  explicit CommandAbort(std::string message)
      : CommandExit(1, message + "\n"), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

class UI {
 public:
  virtual ~UI() = default;

  template <typename... A>
  std::string Ask(std::string_view format, const A&... args) {
    return AskText(Sprintf(format, args...));
  }
  template <typename... A>
  std::string AskForPassword(std::string_view format, const A&... args) {
    return AskForPasswordText(Sprintf(format, args...));
  }
  template <typename... A>
  bool Confirm(std::string_view format, const A&... args) {
    return ConfirmText(Sprintf(format, args...));
  }
  template <typename... A>
  [[noreturn]] void Failed(std::string_view format, const A&... args) {
    FailedText(Sprintf(format, args...));
    std::abort();  // compilers do not trust [[noreturn]] on a virtual call
  }
  // One usage line, filled from the format, in the usage block; FailWithUsage takes a whole help
  // text.
  template <typename... A>
  [[noreturn]] void FailedWithUsage(std::string_view format, const A&... args) {
    FailedWithUsageText(Sprintf(format, args...));
    std::abort();
  }
  template <typename... A>
  void Prompt(std::string_view format, const A&... args) {
    PromptText(Sprintf(format, args...));
  }
  // Say appends the newline to the format before filling it in.
  template <typename... A>
  void Say(std::string_view format, const A&... args) {
    SayText(Sprintf(std::string(format) + "\n", args...));
  }
  template <typename... A>
  void Warn(std::string_view format, const A&... args) {
    WarnText(Sprintf(format, args...));
  }

  virtual void Ok() = 0;
  virtual std::unique_ptr<Table> MakeTable(std::vector<std::string> headers) = 0;

  // The operations on already-filled text.
  virtual std::string AskText(const std::string& prompt) = 0;
  virtual std::string AskForPasswordText(const std::string& prompt) = 0;
  virtual bool ConfirmText(const std::string& message) = 0;
  [[noreturn]] virtual void FailedText(const std::string& message) = 0;
  [[noreturn]] virtual void FailedWithUsageText(const std::string& usage) = 0;
  virtual void PromptText(const std::string& message) = 0;
  virtual void SayText(const std::string& text_with_newline) = 0;
  virtual void WarnText(const std::string& message) = 0;

  // Unlike FailedWithUsage, a whole command help, printed as it stands, not a usage line to fill.
  // "Incorrect Usage.", the explanation, an empty line, the command's help,
  // an empty line; then exit status 1. The plugin's commands do not use it.
  [[noreturn]] virtual void FailWithUsage(const std::string& command_help);
};

// For a thread that reports its own failure (the info tasks, which must
// print one failure only however many fail at once): while a QuietFailures
// object lives on a thread, Failed on that thread writes nothing and only
// throws; the catcher prints FailedReport(message) through its once-only
// path and ends the process.
class QuietFailures {
 public:
  QuietFailures();
  ~QuietFailures();
  QuietFailures(const QuietFailures&) = delete;
  QuietFailures& operator=(const QuietFailures&) = delete;
};

// What Failed and the recovery print together: "FAILED" in FailureColor, a
// newline, the message, a newline.
std::string FailedReport(const std::string& message);

// A UI that reads answers from `in` and writes to `out`; both must outlive it.
std::unique_ptr<UI> NewUI(LineSource& in, Writer& out);

// The process-wide UI over standard input and standard output.
UI& StdUI();

// The library's start-up: terminal test, StdUI, colour decision, in this
// order. main calls it first; everything also sets itself up on first use.
void InitTerminal();

}  // namespace kx

#endif  // KX_TERMINAL_UI_H_
