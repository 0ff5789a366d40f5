// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Group_create(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Group_create is not available yet");
}

}  // namespace kx
