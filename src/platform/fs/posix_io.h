// Small pieces shared by the file-system code: errors worded like Go's os
// package, the directory part of a path, and an open that outlasts signals.
#ifndef KX_PLATFORM_FS_POSIX_IO_H_
#define KX_PLATFORM_FS_POSIX_IO_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// Go's os.PathError: "op path: reason".
Status PathError(const std::string& op, const std::string& path, int errno_value);
// Go's os.LinkError, of a rename or a link: "op from to: reason".
Status TwoPathError(const std::string& op, const std::string& from, const std::string& to,
                    int errno_value);

// Fails unless owner is the user this process runs as (its effective user
// id): "/h/.vor is owned by uid 1000, not by the current user (uid 0)".
// ForeignOwnerFault is that message after the path, empty when it is owned.
Status CheckOwnedByUser(const std::string& path, uint32_t owner);
std::string ForeignOwnerFault(uint32_t owner);

// Everything before the last "/": "." without one, "/" for a file at the root.
std::string DirectoryOf(const std::string& path);

// open(2), again when a signal interrupted it; -1 with errno on failure.
int OpenRetryingOnInterrupt(const std::string& path, int flags, mode_t mode = 0);

}  // namespace kx

#endif  // KX_PLATFORM_FS_POSIX_IO_H_
