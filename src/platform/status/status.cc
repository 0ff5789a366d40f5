/*
 * Defines Status::IsNotFound by comparing the stored errno value with ENOENT.
 */
#include "platform/status/status.h"

#include <cerrno>

namespace kx {

// A Status built by Error has errno_value_ 0, so it is never "not found", whatever its message
// says.
bool Status::IsNotFound() const { return errno_value_ == ENOENT; }

}  // namespace kx
