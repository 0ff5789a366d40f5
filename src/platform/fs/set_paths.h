// The names a file set (file_set.h) works with beside each file it replaces:
// the file a path finally leads to, and the sibling names of its temporary
// file and its backup, ".<base>.tmp-<pid>-<n>" and ".<base>.old-<pid>-<n>".
// Recovery (set_journal.h) accepts no other names.
#ifndef KX_PLATFORM_FS_SET_PATHS_H_
#define KX_PLATFORM_FS_SET_PATHS_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/fs/disk.h"
#include "platform/status/status.h"

namespace kx {

// Everything after the last "/".
std::string BaseOf(const std::string& path);

// The file a path finally names: a symbolic link is followed to its target
// (relative targets from the link's directory), as a write through the link
// would, so that the link itself stays. A path that is no link, or names
// nothing, is its own target. A loop fails as open would.
Status ResolveLinks(Disk& disk, const std::string& path, std::string* target);

// A name next to target that nothing uses yet; kind is "tmp" or "old".
std::string SiblingName(const std::string& target, const char* kind);

// Whether name (a base name) is a sibling name of the file named base, of
// either kind; sets *pid to the process that made it.
bool IsSiblingOf(std::string_view name, const std::string& base, pid_t* pid);

// Whether path is a sibling name of target's of the given kind, in target's
// directory.
bool IsSiblingPath(const std::string& path, const std::string& target, std::string_view kind);

}  // namespace kx

#endif  // KX_PLATFORM_FS_SET_PATHS_H_
