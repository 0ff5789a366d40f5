// Reading and writing an IniFile through the file seam. A save replaces the
// file atomically: a failed save, one refused by the writer included, leaves
// the previous file whole.
#ifndef KX_PLATFORM_INI_INI_IO_H_
#define KX_PLATFORM_INI_INI_IO_H_

#include <cstdint>
#include <string>

#include "platform/fs/disk.h"
#include "platform/ini/ini_file.h"

namespace kx {

// A failure is the file system's error or the parser's.
Status LoadIniFile(Disk& disk, const std::string& path, IniFile* file);
Status SaveIniFile(Disk& disk, const std::string& path, const IniFile& file, uint32_t mode);

}  // namespace kx

#endif  // KX_PLATFORM_INI_INI_IO_H_
