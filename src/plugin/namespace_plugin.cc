// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Get_namespace(const std::string&, const std::string&) {
  throw std::logic_error("Get_namespace is not available yet");
}

void MultiCmd::Set_namespace(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Set_namespace is not available yet");
}

}  // namespace kx
