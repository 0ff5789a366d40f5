// The user's home directory, from HOME alone.
#ifndef KX_CONFIGURATION_CONFIG_HELPERS_HELPERS_H_
#define KX_CONFIGURATION_CONFIG_HELPERS_HELPERS_H_

#include <string>

namespace kx {

// The value of HOME, or the empty text when it is not set. There is no other
// source: the user database is not consulted.
std::string UserHomeDir();

}  // namespace kx

#endif  // KX_CONFIGURATION_CONFIG_HELPERS_HELPERS_H_
