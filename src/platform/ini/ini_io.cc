/*
 * Loading reads the whole file through the Disk seam and parses it. Saving serializes first, so a
 * text the writer refuses never reaches the disk.
 */
#include "platform/ini/ini_io.h"

namespace kx {

Status LoadIniFile(Disk& disk, const std::string& path, IniFile* file) {
  std::string text;
  if (Status read = disk.ReadFile(path, &text); !read.ok()) return read;
  return file->Parse(text);
}

Status SaveIniFile(Disk& disk, const std::string& path, const IniFile& file, uint32_t mode) {
  std::string text;
  if (Status written = file.Serialize(&text); !written.ok()) return written;
  return disk.WriteFileAtomic(path, text, mode);
}

}  // namespace kx
