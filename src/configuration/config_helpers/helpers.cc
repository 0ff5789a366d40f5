/*
 * Returns the value of HOME, or empty text when it is unset.
 */
#include "configuration/config_helpers/helpers.h"

#include <cstdlib>

namespace kx {

std::string UserHomeDir() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace kx
