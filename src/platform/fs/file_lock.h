// An advisory lock (flock(2)) on a lock file, held from Disk::Lock until the
// FileLock goes away or the process ends, however it ends. Processes that
// replace the same files take the same lock around their writes, so that two
// of them never interleave (a certificate from one beside the key of the
// other). A reader of several such files takes it shared around its reads.
// The state lock (state_lock.h) is the one user.
#ifndef KX_PLATFORM_FS_FILE_LOCK_H_
#define KX_PLATFORM_FS_FILE_LOCK_H_

namespace kx {

class FileLock {
 public:
  // Holds nothing.
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  friend class RealDisk;  // the one that takes locks

  // Takes over fd, whose lock is held; a lock held before is let go.
  void Hold(int fd);
  void Release();

  int fd_ = -1;
};

}  // namespace kx

#endif  // KX_PLATFORM_FS_FILE_LOCK_H_
