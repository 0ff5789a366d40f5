// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Get_Info(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) {
  throw std::logic_error("Get_Info is not available yet");
}

}  // namespace kx
