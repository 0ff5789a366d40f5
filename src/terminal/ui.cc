#include "terminal/ui.h"

#include <unistd.h>

#include "platform/text/strings.h"
#include "platform/text/utf8.h"
#include "terminal/color.h"
#include "terminal/password.h"

namespace kx {

namespace {

constexpr char kIncorrectUsage[] =
    "Incorrect Usage.\n"
    "The command options or arguments were specified incorrectly. Review the following usage "
    "information and try entering the command again.\n"
    "\n";

thread_local int t_quiet_failures = 0;

class TerminalUI : public UI {
 public:
  TerminalUI(LineSource& in, Writer& out) : in_(in), out_(out) {}

  void Ok() override { out_.Write(SuccessColor("OK") + "\n"); }

  std::unique_ptr<Table> MakeTable(std::vector<std::string> headers) override {
    return NewPrintableTable(out_, std::move(headers));
  }

  std::string AskText(const std::string& prompt) override {
    WriteStdout(AskPrompt(prompt));
    std::optional<std::string> line = in_.ReadLine();
    return line ? std::string(TrimSpace(*line)) : std::string();
  }

  std::string AskForPasswordText(const std::string& prompt) override {
    return AskForPasswordOnTerminal(prompt);
  }

  bool ConfirmText(const std::string& message) override {
    std::string answer = AsciiLower(AskText(message));
    return answer == "y" || answer == "yes";
  }

  [[noreturn]] void FailedText(const std::string& message) override {
    if (t_quiet_failures == 0) out_.Write(FailureColor("FAILED") + "\n");
    throw CommandAbort(message);
  }

  [[noreturn]] void FailedWithUsageText(const std::string& usage) override {
    out_.Write(kIncorrectUsage + std::string("USAGE:\n   ") + usage + "\n\n");
    throw CommandExit(1);
  }

  void PromptText(const std::string& message) override { out_.Write(PromptColor(message) + "\n"); }
  void SayText(const std::string& text_with_newline) override { out_.Write(text_with_newline); }
  void WarnText(const std::string& message) override { out_.Write(WarningColor(message) + "\n"); }

 private:
  LineSource& in_;
  Writer& out_;
};

}  // namespace

QuietFailures::QuietFailures() { ++t_quiet_failures; }
QuietFailures::~QuietFailures() { --t_quiet_failures; }

std::string FailedReport(const std::string& message) {
  return FailureColor("FAILED") + "\n" + message + "\n";
}

void UI::FailWithUsage(const std::string& command_help) {
  SayText(kIncorrectUsage + command_help + "\n");
  throw CommandExit(1);
}

std::unique_ptr<UI> NewUI(LineSource& in, Writer& out) {
  return std::make_unique<TerminalUI>(in, out);
}

void InitTerminal() {
  StdUI();
  InitColorSupport();
}

// Never destroyed: a thread may still print while the process ends.
UI& StdUI() {
  static auto* ui =
      new TerminalUI(*new DescriptorLineSource(STDIN_FILENO), *new DescriptorWriter(STDOUT_FILENO));
  return *ui;
}

}  // namespace kx
