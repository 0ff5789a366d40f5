// Password entry: the prompt on standard output, then one line read from
// standard input while the terminal's echo is off. Echo is switched by
// running stty (argv "stty" "-echo", later "stty" "echo") on the process's
// own standard descriptors with an empty environment. While a call is active,
// a hang-up, interrupt, quit or terminate signal restores echo and ends the
// process with status 2.
#ifndef KX_TERMINAL_PASSWORD_H_
#define KX_TERMINAL_PASSWORD_H_

#include <string>

namespace kx {

// The prompt of Ask and AskForPassword: an empty line, the prompt, ">" in
// the prompt colour and a blank.
std::string AskPrompt(const std::string& prompt);

// Returns the line typed, trimmed of white space; the empty text when stty
// cannot be started (nothing is read then), on a read error, or when the
// input ends before a newline. stty_path is replaceable for tests only.
std::string AskForPasswordOnTerminal(const std::string& prompt,
                                     const std::string& stty_path = "/bin/stty");

}  // namespace kx

#endif  // KX_TERMINAL_PASSWORD_H_
