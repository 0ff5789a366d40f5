// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Kx_docker(const Words&) {
  throw std::logic_error("Kx_docker is not available yet");
}

}  // namespace kx
