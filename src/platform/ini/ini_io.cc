#include "platform/ini/ini_io.h"

namespace kx {

std::optional<std::string> LoadIniFile(Disk& disk, const std::string& path, IniFile* file) {
  std::string text;
  if (FsStatus status = disk.ReadFile(path, &text)) return status->text;
  return file->Parse(text);
}

std::optional<std::string> SaveIniFile(Disk& disk, const std::string& path, const IniFile& file,
                                       uint32_t mode) {
  return ErrorText(disk.WriteFileAtomic(path, file.Serialize(), mode));
}

}  // namespace kx
