#include "terminal/password.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

std::string AskPrompt(const std::string& prompt) { return "\n" + prompt + PromptColor(">") + " "; }

std::string AskForPasswordOnTerminal(const std::string&, const std::string&) { return ""; }

void InitTerminal() {
  StdUI();
  InitColorSupport();
}

}  // namespace kx
