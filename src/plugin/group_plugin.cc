// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::Group_list(const std::string&, const std::string&) {
  throw std::logic_error("Group_list is not available yet");
}

void MultiCmd::Group_inspect(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Group_inspect is not available yet");
}

void MultiCmd::Group_remove(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Group_remove is not available yet");
}

void MultiCmd::Group_instances(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("Group_instances is not available yet");
}

}  // namespace kx
