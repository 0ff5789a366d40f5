// Colours of the terminal output. Whether colours are on is decided once, at
// start-up, from NIMBARA_COLOR ("true" forces them on, "false" off, exact
// words only) and otherwise from whether standard output is a terminal. With
// colours off every role function returns its text unchanged.
#ifndef KX_TERMINAL_COLOR_H_
#define KX_TERMINAL_COLOR_H_

#include <string>
#include <string_view>

namespace kx {

// The foreground code of an ANSI select-graphic-rendition sequence.
using Color = unsigned;

// A preference a program may set before InitColorSupport; "true" or "false".
// The plugin leaves it empty.
extern std::string UserAskedForColors;

// The colour decision, a pure function of its inputs.
bool DecideColors(std::string_view nimbara_color, std::string_view user_asked,
                  bool terminal_supports_colors, bool os_supports_colors);

// Tests standard output (descriptor 1) for a terminal, reads NIMBARA_COLOR
// and fixes the decision. Runs by itself on first use when nobody called it.
void InitColorSupport();
bool ColorsEnabled();

// ESC[1;<color>m message ESC[0m when colours are on; the message otherwise.
std::string ColorizeBold(std::string_view message, Color color);

std::string HeaderColor(std::string_view message);              // 38
std::string CommandColor(std::string_view message);             // 33, yellow
std::string FailureColor(std::string_view message);             // 31, red
std::string SuccessColor(std::string_view message);             // 32, green
std::string PromptColor(std::string_view message);              // 36, cyan
std::string TableContentHeaderColor(std::string_view message);  // 36, cyan
std::string WarningColor(std::string_view message);             // 35, magenta

// Removes every match of \x1B\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]; note that
// '|' counts as a terminator, as in that pattern.
std::string Decolorize(std::string_view message);

}  // namespace kx

#endif  // KX_TERMINAL_COLOR_H_
