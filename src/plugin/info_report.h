// The pieces of the information report that involve no I/O: how one report
// line is laid out, how figures read, and what each of the service's replies
// to the report's queries turns into. Decoding problems are never reported:
// whatever did not decode reads as empty text or 0.
#ifndef KX_PLUGIN_INFO_REPORT_H_
#define KX_PLUGIN_INFO_REPORT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One report line: the title padded with blanks to 24 code points (at least
// one blank), " : ", the value and a newline. The line gets an elastic tab
// stop of its own, so a tab inside the value starts a further cell and is not
// written; the value is never read as a format.
std::string InfoLine(const std::string& title, const std::string& value);

// "Unlimited" below zero, otherwise the decimal digits.
std::string proc_str(int64_t num);

// The titles of the nine usage figures, in the order they are printed.
extern const std::array<const char*, 9> kUsageTitles;

// The reply of "/containers/version": "Version BuildId BuildTime".
std::string VersionFromReply(std::string_view body);

// The reply of "/containers/usage": the nine figures through proc_str, in the
// order of kUsageTitles.
std::vector<std::string> UsageFromReply(std::string_view body);

// The reply of "/containers/floating-ips?all=true": how many addresses are
// bound to a container, in decimal.
std::string BoundCountFromReply(std::string_view body);

// The reply of "/containers/messages": nothing for a body of exactly "[]";
// otherwise the system-message banner, one line per message in reply order
// and a closing empty line, whatever did or did not decode.
std::string MessagesFromReply(std::string_view body);

}  // namespace kx

#endif  // KX_PLUGIN_INFO_REPORT_H_
