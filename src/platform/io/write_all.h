// Writing a whole text to a descriptor: partial writes go on where they
// stopped and interrupted ones are retried, so either every byte is written
// or the failure says why. The failure's message is the errno's wording
// alone ("broken pipe"); the caller says what was being written.
#ifndef KX_PLATFORM_IO_WRITE_ALL_H_
#define KX_PLATFORM_IO_WRITE_ALL_H_

#include <string_view>

#include "platform/status/status.h"

namespace kx {

Status WriteAll(int fd, std::string_view bytes);

// For output that has nobody to report a failure to (a terminal that went
// away, a pipe whose reader has gone, with SIGPIPE ignored): writes as much
// as the descriptor takes and drops the rest, so such output never stops a
// command.
void WriteAllBestEffort(int fd, std::string_view bytes);

}  // namespace kx

#endif  // KX_PLATFORM_IO_WRITE_ALL_H_
