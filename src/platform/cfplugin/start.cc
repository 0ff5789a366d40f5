// Placeholder until the host protocol is built.
#include <stdexcept>

#include "platform/cfplugin/plugin.h"

namespace kx {

int Start(Plugin&, const std::vector<std::string>&) {
  throw std::logic_error("Start is not available yet");
}

}  // namespace kx
