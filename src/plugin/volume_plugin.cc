// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Volume_list(const std::string&, const std::string&) {
  throw std::logic_error("Volume_list is not available yet");
}

void MultiCmd::Volume_inspect(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Volume_inspect is not available yet");
}

void MultiCmd::Volume_create(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Volume_create is not available yet");
}

void MultiCmd::Volume_remove(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Volume_remove is not available yet");
}

}  // namespace kx
