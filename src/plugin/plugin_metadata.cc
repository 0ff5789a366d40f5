// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

PluginMetadata MultiCmd::GetMetadata() {
  throw std::logic_error("GetMetadata is not available yet");
}

}  // namespace kx
