// Small pieces shared by the file-system code: errors worded like Go's os
// package, the directory part of a path, and a write that takes every byte.
#ifndef KX_PLATFORM_FS_POSIX_IO_H_
#define KX_PLATFORM_FS_POSIX_IO_H_

#include <string>
#include <string_view>

#include "platform/status/status.h"

namespace kx {

// Go's os.PathError: "op path: reason".
Status PathError(const std::string& op, const std::string& path, int errno_value);
// Go's os.LinkError for a rename: "rename from to: reason".
Status RenameError(const std::string& from, const std::string& to, int errno_value);

// Everything before the last "/": "." without one, "/" for a file at the root.
std::string DirectoryOf(const std::string& path);

// Writes all of contents, retrying interrupted and partial writes. On false,
// errno tells why.
bool WriteAll(int fd, std::string_view contents);

}  // namespace kx

#endif  // KX_PLATFORM_FS_POSIX_IO_H_
