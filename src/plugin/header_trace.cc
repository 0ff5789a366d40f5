/*
 * Formats a header list for a trace line, collecting values under canonical names in a std::map so
 * that names come out sorted and a repeated name shares one bracket, as in "Accept:[a b]".
 */
#include "plugin/header_trace.h"

#include <map>

#include "platform/https/header_fields.h"

namespace kx {

std::string HeaderTraceText(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::map<std::string, std::vector<std::string>> by_name;
  for (const auto& [name, value] : headers) {
    std::string canonical = CanonicalHeaderName(name);
    // The name is compared after it is canonicalized, so "x-auth-token" is hidden too.
    by_name[canonical].push_back(canonical == "X-Auth-Token" ? kPrivateDataHidden : value);
  }
  std::string text = "map[";
  for (const auto& [name, values] : by_name) {
    // Once anything follows the opening "map[", a space separates each name from the one before.
    if (text.size() > 4) text += " ";
    text += name + ":[";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text += " ";
      text += values[i];
    }
    text += "]";
  }
  return text + "]";
}

}  // namespace kx
