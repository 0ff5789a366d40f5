// Placeholder until this command is built.
#include <stdexcept>

#include "plugin/containers_cf_plugin.h"

namespace kx {

void MultiCmd::IP_list(const std::string&, const std::string&) {
  throw std::logic_error("IP_list is not available yet");
}

void MultiCmd::IP_request(const std::string&, const std::string&) {
  throw std::logic_error("IP_request is not available yet");
}

void MultiCmd::IP_release(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("IP_release is not available yet");
}

void MultiCmd::IP_bind(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("IP_bind is not available yet");
}

void MultiCmd::IP_unbind(const std::string&, const std::string&, const Words&) {
  throw std::logic_error("IP_unbind is not available yet");
}

}  // namespace kx
