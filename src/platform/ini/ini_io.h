// Reading and writing an IniFile through the file seam. A save replaces the
// file atomically: a failed save leaves the previous file whole.
#ifndef KX_PLATFORM_INI_INI_IO_H_
#define KX_PLATFORM_INI_INI_IO_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/disk.h"
#include "platform/ini/ini_file.h"

namespace kx {

// The error's text on failure: the file system's, or the parser's.
std::optional<std::string> LoadIniFile(Disk& disk, const std::string& path, IniFile* file);
std::optional<std::string> SaveIniFile(Disk& disk, const std::string& path, const IniFile& file,
                                       uint32_t mode);

}  // namespace kx

#endif  // KX_PLATFORM_INI_INI_IO_H_
