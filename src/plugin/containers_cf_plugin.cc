// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Run(CliConnection&, const Words&) {
  throw std::logic_error("Run is not available yet");
}

}  // namespace kx
