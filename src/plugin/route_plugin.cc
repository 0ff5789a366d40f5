// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Route_map(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Route_map is not available yet");
}

void MultiCmd::Route_unmap(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Route_unmap is not available yet");
}

}  // namespace kx
