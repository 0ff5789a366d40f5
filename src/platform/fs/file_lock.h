// An advisory lock (flock(2)) on a lock file, held from Acquire until the
// FileLock goes away or the process ends, however it ends. Processes that
// replace the same files take the same lock around their writes, so that two
// of them never interleave (a certificate from one beside the key of the
// other). A reader of several such files takes it shared around its reads:
// each replacement is atomic, but a set is replaced one file at a time.
//
//   FileLock lock;
//   check(FileLock::Acquire(state_dir + "/.lock", &lock));
//   check(WriteFileSet(...));
#ifndef KX_PLATFORM_FS_FILE_LOCK_H_
#define KX_PLATFORM_FS_FILE_LOCK_H_

#include <string>

#include "platform/status/status.h"

namespace kx {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens path, creating it readable by its owner alone when missing, and
  // waits until no other process holds its lock. A lock held before is let go.
  static Status Acquire(const std::string& path, FileLock* lock);
  // As Acquire, for readers: any number of them hold the lock at once, but
  // never while Acquire's holder does.
  static Status AcquireShared(const std::string& path, FileLock* lock);

 private:
  static Status AcquireAs(const std::string& path, int open_flags, int operation, FileLock* lock);

  void Release();

  int fd_ = -1;
};

}  // namespace kx

#endif  // KX_PLATFORM_FS_FILE_LOCK_H_
