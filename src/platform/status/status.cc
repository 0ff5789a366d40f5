#include "platform/status/status.h"

#include <cerrno>
#include <ostream>

namespace kx {

bool Status::IsNotFound() const { return errno_value_ == ENOENT; }

std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.ToString(); }

}  // namespace kx
