// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Shellinit(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Shellinit is not available yet");
}

}  // namespace kx
