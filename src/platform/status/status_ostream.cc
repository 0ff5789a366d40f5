// Printing a Status, for tests. A file of its own, so that a program that
// never prints one links no iostreams, and with them none of the C library's
// locale and character-set code.
#include <ostream>

#include "platform/status/status.h"

namespace kx {

std::ostream& operator<<(std::ostream& out, const Status& status) {
  return out << status.ToString();
}

}  // namespace kx
