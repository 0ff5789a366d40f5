// Test helper: a Disk over the real file system (a test's own directory)
// that fails a chosen call, or stops after one as a killed process would. It
// can also serve a file that the real file system does not hold, for code
// that reads the machine's own files (/etc/hosts, the system's roots).
//
// Stopping is the crash of a process between two steps: the step runs, and
// from then on every call fails with EIO and does nothing, so the code under
// test can neither finish nor clean up. What is on the disk then is what a
// SIGKILL at that moment leaves; on_stop may do the killing for real. Syncs
// are logged, not made: a power loss is judged by their order (log()).
//
//   FaultyDisk disk;
//   disk.StopAfter(DiskOp::kRename, 2);
//   WriteFileSet(disk, files, journal);   // two targets replaced, then "killed"
//   RealDisk real;
//   FinishInterruptedSet(real, journal);  // the next process makes the set whole
#ifndef KX_TESTS_UNIT_FAULTY_DISK_H_
#define KX_TESTS_UNIT_FAULTY_DISK_H_

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/status/errno_text.h"

namespace kx::testing {

enum class DiskOp {
  kAny,  // in StopAfter: every call counts
  kStat,
  kReadFile,
  kMakeDirs,
  kReadLink,
  kListDirectory,
  kNewFile,
  kAppend,
  kSync,
  kClose,
  kSetPermissions,
  kLink,
  kRename,
  kRemove,
  kSyncDirectory,
  kLock,
  kReadUntrustedFile,
};

class FaultyDisk final : public Disk {
 public:
  // A call that ran, with the path it was given (and a rename's or link's second).
  struct Call {
    DiskOp op;
    std::string path;
    std::string second_path;
  };

  // The nth call of op (from 1) fails with errno_value and does nothing.
  void FailCall(DiskOp op, int nth, int errno_value) { failing_calls_[{op, nth}] = errno_value; }
  // Every call on path (its first path) fails with errno_value.
  void FailPath(const std::string& path, int errno_value) { failing_paths_[path] = errno_value; }
  // Stat and ReadUntrustedFile report path as owned by the user uid.
  void PretendOwner(const std::string& path, uint32_t uid) { owners_[path] = uid; }
  // ReadFile of path gives contents, whatever the real file system holds.
  void Serve(const std::string& path, std::string contents) { served_[path] = std::move(contents); }
  // After the nth call of op has run, the disk stops (see above).
  void StopAfter(DiskOp op, int nth, std::function<void()> on_stop = {}) {
    stop_op_ = op;
    stop_after_ = nth;
    on_stop_ = std::move(on_stop);
  }

  bool stopped() const { return stopped_; }
  // Every call that ran, in order.
  const std::vector<Call>& log() const { return log_; }
  // How many calls had been made when a FailCall failed; 0 before that.
  int failed_at_call() const { return failed_at_call_; }
  int calls(DiskOp op) const {
    auto found = calls_.find(op);
    return found == calls_.end() ? 0 : found->second;
  }

  Status Stat(const std::string& path, FileInfo* info) override {
    return Run(DiskOp::kStat, "stat", path, [&] {
      Status status = real_.Stat(path, info);
      if (info) PretendedOwner(path, info);
      return status;
    });
  }
  Status ReadUntrustedFile(const std::string& path, uint64_t limit, std::string* contents,
                           FileInfo* info) override {
    return Run(DiskOp::kReadUntrustedFile, "open", path, [&] {
      Status status = real_.ReadUntrustedFile(path, limit, contents, info);
      PretendedOwner(path, info);
      return status;
    });
  }
  Status ReadFile(const std::string& path, std::string* contents) override {
    return Run(DiskOp::kReadFile, "open", path, [&] {
      auto served = served_.find(path);
      if (served == served_.end()) return real_.ReadFile(path, contents);
      *contents = served->second;
      return Status::OK();
    });
  }
  Status MakeDirs(const std::string& path, uint32_t mode) override {
    return Run(DiskOp::kMakeDirs, "mkdir", path, [&] { return real_.MakeDirs(path, mode); });
  }
  Status ReadLink(const std::string& path, std::string* target) override {
    return Run(DiskOp::kReadLink, "readlink", path, [&] { return real_.ReadLink(path, target); });
  }
  Status ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return Run(DiskOp::kListDirectory, "open", path,
               [&] { return real_.ListDirectory(path, names); });
  }
  Status NewFile(const std::string& path, uint32_t mode,
                 std::unique_ptr<WritableFile>* file) override {
    return Run(DiskOp::kNewFile, "open", path, [&] {
      std::unique_ptr<WritableFile> real_file;
      Status opened = real_.NewFile(path, mode, &real_file);
      if (opened.ok()) *file = std::make_unique<File>(*this, path, std::move(real_file));
      return opened;
    });
  }
  Status SetPermissions(const std::string& path, uint32_t mode) override {
    return Run(DiskOp::kSetPermissions, "chmod", path,
               [&] { return real_.SetPermissions(path, mode); });
  }
  Status Link(const std::string& existing, const std::string& new_name) override {
    return Run(
        DiskOp::kLink, "link", existing, [&] { return real_.Link(existing, new_name); }, new_name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return Run(
        DiskOp::kRename, "rename", from, [&] { return real_.Rename(from, to); }, to);
  }
  Status Remove(const std::string& path) override {
    return Run(DiskOp::kRemove, "remove", path, [&] { return real_.Remove(path); });
  }
  Status SyncDirectory(const std::string& directory) override {
    return Run(DiskOp::kSyncDirectory, "sync", directory, [] { return Status::OK(); });
  }
  Status Lock(const std::string& path, LockMode mode, FileLock* lock) override {
    return Run(DiskOp::kLock, "flock", path, [&] { return real_.Lock(path, mode, lock); });
  }

 private:
  class File final : public WritableFile {
   public:
    File(FaultyDisk& disk, std::string path, std::unique_ptr<WritableFile> real)
        : disk_(disk), path_(std::move(path)), real_(std::move(real)) {}
    Status Append(std::string_view data) override {
      return disk_.Run(DiskOp::kAppend, "write", path_, [&] { return real_->Append(data); });
    }
    Status Sync() override {
      return disk_.Run(DiskOp::kSync, "sync", path_, [] { return Status::OK(); });
    }
    Status Close() override {
      return disk_.Run(DiskOp::kClose, "close", path_, [&] { return real_->Close(); });
    }

   private:
    FaultyDisk& disk_;
    std::string path_;
    std::unique_ptr<WritableFile> real_;
  };

  Status Run(DiskOp op, const char* name, const std::string& path,
             const std::function<Status()>& step, const std::string& second_path = "") {
    if (stopped_) return Failure(name, path, EIO);
    const int nth = ++calls_[op];
    const int any = ++calls_[DiskOp::kAny];
    if (auto failing = failing_calls_.find({op, nth}); failing != failing_calls_.end()) {
      failed_at_call_ = any;
      return Failure(name, path, failing->second);
    }
    if (auto failing = failing_paths_.find(path); failing != failing_paths_.end()) {
      return Failure(name, path, failing->second);
    }
    Status status = step();
    log_.push_back({op, path, second_path});
    if ((stop_op_ == op && stop_after_ == nth) ||
        (stop_op_ == DiskOp::kAny && stop_after_ == any)) {
      stopped_ = true;
      if (on_stop_) on_stop_();
    }
    return status;
  }

  void PretendedOwner(const std::string& path, FileInfo* info) const {
    if (auto owner = owners_.find(path); owner != owners_.end()) info->owner = owner->second;
  }

  static Status Failure(const char* name, const std::string& path, int errno_value) {
    return Status::SystemError(std::string(name) + " " + path + ": " + ErrnoText(errno_value),
                               errno_value);
  }

  RealDisk real_;
  std::vector<Call> log_;
  std::map<DiskOp, int> calls_;
  std::map<std::pair<DiskOp, int>, int> failing_calls_;
  std::map<std::string, int> failing_paths_;
  std::map<std::string, std::string> served_;
  std::map<std::string, uint32_t> owners_;
  DiskOp stop_op_ = DiskOp::kAny;
  int stop_after_ = 0;
  std::function<void()> on_stop_;
  bool stopped_ = false;
  int failed_at_call_ = 0;
};

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_FAULTY_DISK_H_
