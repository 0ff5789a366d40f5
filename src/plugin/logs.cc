// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Get_logs(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Get_logs is not available yet");
}

}  // namespace kx
