// The trace of the certificate reply must not show the private key, yet the
// rest of the body is worth seeing as the service sent it. So the body is not
// decoded and re-written: only the text of each top-level value that the
// reader would store as "user_key" is swapped out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_reader.h"
#include "platform/json/object_members.h"
#include "plugin/client_certs.h"
#include "plugin/header_trace.h"

namespace kx {

std::string HidePrivateKey(std::string_view body) {
  std::optional<std::vector<json::ObjectMember>> members = json::TopLevelMembers(body);
  if (!members) return kPrivateDataHidden;
  std::string shown;
  size_t copied = 0;
  for (const json::ObjectMember& member : *members) {
    if (!json::KeyMatchesField(member.key, "user_key")) continue;
    shown.append(body.substr(copied, member.value_begin - copied));
    shown.append("\"").append(kPrivateDataHidden).append("\"");
    copied = member.value_end;
  }
  shown.append(body.substr(copied));
  return shown;
}

}  // namespace kx
