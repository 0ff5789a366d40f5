// How a header set reads in a trace line: as Go prints an http.Header, names
// in ascending byte order, each with its values in brackets:
// "map[Accept:[application/json] X-Auth-Token:[[PRIVATE DATA HIDDEN]]]".
// The access token is a secret, so its value never reaches a trace.
#ifndef KX_PLUGIN_HEADER_TRACE_H_
#define KX_PLUGIN_HEADER_TRACE_H_

#include <string>
#include <utility>
#include <vector>

namespace kx {

// What a trace shows in place of a secret.
inline constexpr char kPrivateDataHidden[] = "[PRIVATE DATA HIDDEN]";

std::string HeaderTraceText(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace kx

#endif  // KX_PLUGIN_HEADER_TRACE_H_
