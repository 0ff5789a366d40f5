// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

bool MultiCmd::PluginVersionCheck(const std::string&) {
  throw std::logic_error("PluginVersionCheck is not available yet");
}

bool MultiCmd::isNewVersion(long long, long long, long long) {
  throw std::logic_error("isNewVersion is not available yet");
}

void MultiCmd::Update(const std::string&) {
  throw std::logic_error("Update is not available yet");
}

}  // namespace kx
