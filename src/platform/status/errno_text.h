// How Go words an errno value ("no such file or directory", "connection
// refused"): the C library's description with its first letter in lower case,
// unless the first word is an abbreviation ("RFS specific error"). Safe to
// call from several threads at once.
#ifndef KX_PLATFORM_STATUS_ERRNO_TEXT_H_
#define KX_PLATFORM_STATUS_ERRNO_TEXT_H_

#include <string>

namespace kx {

std::string ErrnoText(int errno_value);

}  // namespace kx

#endif  // KX_PLATFORM_STATUS_ERRNO_TEXT_H_
