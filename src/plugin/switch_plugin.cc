// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Switch(const Words&) {
  throw std::logic_error("Switch is not available yet");
}

}  // namespace kx
