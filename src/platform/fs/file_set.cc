#include "platform/fs/file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/fs/posix_io.h"
#include "platform/io/write_all.h"

namespace kx {

namespace {

// A name next to the target that nothing uses yet: ".<base>.<kind>-<pid>-<n>".
std::string SiblingName(const std::string& target, const char* kind) {
  static std::atomic<unsigned> counter{0};
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return DirectoryOf(target) + "/." + base + "." + kind + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// One file of the set on its way to its target.
struct StagedFile {
  const FileToWrite* file;
  std::string temp;    // empty once renamed or removed
  std::string backup;  // a hard link to the old target, when one could be made
  bool had_old = false;
};

// Writes and syncs the temporary file of one target.
Status Stage(const FileToWrite& file, StagedFile* staged) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    staged->temp = SiblingName(file.path, "tmp");
    do {
      fd = open(staged->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(file.mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int code = errno;
    staged->temp.clear();
    return PathError("open", file.path, code);
  }
  const char* failed_op = nullptr;
  int code = 0;
  if (file.exact_mode && fchmod(fd, static_cast<mode_t>(file.mode)) != 0) {
    failed_op = "chmod";
    code = errno;
  } else if (Status written = WriteAll(fd, file.contents); !written.ok()) {
    failed_op = "write";
    code = written.errno_value();
  } else if (fsync(fd) != 0) {
    failed_op = "sync";
    code = errno;
  }
  if (close(fd) != 0 && !failed_op) {
    failed_op = "close";
    code = errno;
  }
  if (failed_op) return PathError(failed_op, file.path, code);
  return Status::OK();
}

// Keeps the old target reachable until the whole set is in place. A file
// system without hard links keeps no backup; the renames still go ahead.
void KeepOld(StagedFile* staged) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string backup = SiblingName(staged->file->path, "old");
    if (link(staged->file->path.c_str(), backup.c_str()) == 0) {
      staged->had_old = true;
      staged->backup = backup;
      return;
    }
    if (errno != EEXIST) {
      staged->had_old = errno != ENOENT;
      return;
    }
  }
}

void RemoveLeftovers(std::vector<StagedFile>& staged) {
  for (StagedFile& s : staged) {
    if (!s.temp.empty()) unlink(s.temp.c_str());
    if (!s.backup.empty()) unlink(s.backup.c_str());
  }
}

}  // namespace

Status WriteFileSet(const std::vector<FileToWrite>& files) {
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (const FileToWrite& file : files) {
    staged.push_back({&file, {}, {}});
    if (Status status = Stage(file, &staged.back()); !status.ok()) {
      RemoveLeftovers(staged);
      return status;
    }
  }
  for (StagedFile& s : staged) KeepOld(&s);

  for (size_t i = 0; i < staged.size(); ++i) {
    if (rename(staged[i].temp.c_str(), staged[i].file->path.c_str()) == 0) {
      staged[i].temp.clear();
      continue;
    }
    int code = errno;
    Status error = RenameError(staged[i].temp, staged[i].file->path, code);
    for (size_t j = 0; j < i; ++j) {
      const std::string& target = staged[j].file->path;
      if (!staged[j].had_old) {
        unlink(target.c_str());
      } else if (!staged[j].backup.empty() && rename(staged[j].backup.c_str(), target.c_str()) == 0) {
        staged[j].backup.clear();
      }
    }
    RemoveLeftovers(staged);
    return error;
  }
  RemoveLeftovers(staged);

  std::vector<std::string> synced;
  for (const FileToWrite& file : files) {
    std::string directory = DirectoryOf(file.path);
    if (std::find(synced.begin(), synced.end(), directory) != synced.end()) continue;
    synced.push_back(directory);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    fsync(fd);
    close(fd);
  }
  return Status::OK();
}

}  // namespace kx
