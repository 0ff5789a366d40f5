/*
 * Builds and strips ANSI bold colour sequences. Whether colours are on is decided lazily: the
 * first ColorsEnabled call runs InitColorSupport and keeps the answer in an atomic state that
 * every role function reads through ColorizeBold. Decolorize works the other way. It finds each
 * ESC byte and asks ColorSequenceLength whether a colour sequence starts there, skipping the
 * sequence if so and keeping the byte if not.
 */
#include "terminal/color.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace kx {

std::string UserAskedForColors;

namespace {

enum ColorState { kUndecided, kOff, kOn };
// Two threads that both see kUndecided may each run InitColorSupport, and the last store wins.
std::atomic<int> g_color_state{kUndecided};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the colour sequence at text[pos], or 0 when none starts
// there. The pattern's optional group holds only digits and ';' and its
// terminators are neither, so the group must be the whole run of digits and
// semicolons after "ESC[", and the run must have the shape D{1,2}(;D{1,2})?.
size_t ColorSequenceLength(std::string_view text, size_t pos) {
  if (text.compare(pos, 2, "\x1B[") != 0) return 0;
  size_t run_begin = pos + 2;
  size_t run_end = run_begin;
  while (run_end < text.size() && (IsDigit(text[run_end]) || text[run_end] == ';')) ++run_end;
  // A run of digits and semicolons that reaches the end of the text has no terminator, so there is
  // no sequence.
  if (run_end >= text.size()) return 0;
  char terminator = text[run_end];
  if (terminator != 'm' && terminator != '|' && terminator != 'K') return 0;

  std::string_view run = text.substr(run_begin, run_end - run_begin);
  if (!run.empty()) {
    size_t semicolon = run.find(';');
    std::string_view first = run.substr(0, semicolon);
    // Without a semicolon the second part is set to "1" so that it passes the test below; e.g.
    // "\x1B[31m" gives first "31" and is accepted.
    std::string_view second = semicolon == std::string_view::npos ? "1" : run.substr(semicolon + 1);
    auto one_or_two_digits = [](std::string_view part) {
      // The ';' test rejects a second semicolon: for "1;2;3" the second part is "2;3", and the
      // sequence is not removed.
      return !part.empty() && part.size() <= 2 && part.find(';') == std::string_view::npos;
    };
    if (!one_or_two_digits(first) || !one_or_two_digits(second)) return 0;
  }
  // Example: for "\x1B[1;33m" at pos 0, run_end is 6 and the length is 7; "\x1B[m" gives 3.
  return run_end + 1 - pos;
}

}  // namespace

bool DecideColors(std::string_view nimbara_color, std::string_view user_asked,
                  bool terminal_supports_colors, bool os_supports_colors) {
  // NIMBARA_COLOR "false" always turns colours off and "true" always turns them on. A user "false"
  // turns them off unless NIMBARA_COLOR is "true"; otherwise a terminal on a colour-capable system
  // decides.
  bool user_did_not_disable =
      nimbara_color != "false" && (user_asked != "false" || nimbara_color == "true");
  bool user_enabled = user_asked == "true" || nimbara_color == "true";
  return user_did_not_disable && (user_enabled || (terminal_supports_colors && os_supports_colors));
}

void InitColorSupport() {
  termios attributes;
  // tcgetattr succeeds only when descriptor 1 is a terminal, so output to a pipe or file stays
  // uncoloured unless forced on.
  bool terminal_supports_colors = tcgetattr(STDOUT_FILENO, &attributes) == 0;
  const char* nimbara_color = std::getenv("NIMBARA_COLOR");
  bool on =
      DecideColors(nimbara_color ? nimbara_color : "", UserAskedForColors, terminal_supports_colors,
                   /*os_supports_colors=*/true);
  g_color_state.store(on ? kOn : kOff);
}

bool ColorsEnabled() {
  if (g_color_state.load() == kUndecided) InitColorSupport();
  return g_color_state.load() == kOn;
}

std::string ColorizeBold(std::string_view message, Color color) {
  if (!ColorsEnabled()) return std::string(message);
  // Example: CommandColor("x") gives "\x1B[1;33mx\x1B[0m" when colours are on.
  std::string out = "\x1B[1;" + std::to_string(color) + "m";
  out.append(message);
  out.append("\x1B[0m");
  return out;
}

std::string HeaderColor(std::string_view message) { return ColorizeBold(message, 38); }
std::string CommandColor(std::string_view message) { return ColorizeBold(message, 33); }
std::string FailureColor(std::string_view message) { return ColorizeBold(message, 31); }
std::string SuccessColor(std::string_view message) { return ColorizeBold(message, 32); }
std::string PromptColor(std::string_view message) { return ColorizeBold(message, 36); }
std::string TableContentHeaderColor(std::string_view message) { return ColorizeBold(message, 36); }
std::string WarningColor(std::string_view message) { return ColorizeBold(message, 35); }

std::string Decolorize(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  size_t pos = 0;
  while (pos < message.size()) {
    size_t escape = message.find('\x1B', pos);
    if (escape == std::string_view::npos) {
      out.append(message.substr(pos));
      break;
    }
    out.append(message.substr(pos, escape - pos));
    size_t length = ColorSequenceLength(message, escape);
    // A lone ESC is copied through and the scan resumes at the next byte, so a malformed sequence
    // leaves its text intact.
    if (length == 0) {
      out.push_back('\x1B');
      pos = escape + 1;
    } else {
      pos = escape + length;
    }
  }
  return out;
}

}  // namespace kx
