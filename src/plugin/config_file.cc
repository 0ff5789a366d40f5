// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

std::tuple<std::string, std::string, std::string> MultiCmd::getConfig() {
  throw std::logic_error("getConfig is not available yet");
}

void MultiCmd::setConfig(const std::string&, const std::string&) {
  throw std::logic_error("setConfig is not available yet");
}

}  // namespace kx
