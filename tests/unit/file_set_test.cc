#include "platform/fs/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "faulty_disk.h"
#include "platform/fs/set_journal.h"
#include "temp_dir.h"

namespace kx {
namespace {

using testing::DiskOp;
using testing::FaultyDisk;
using testing::Permissions;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class FileSetTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  void Write(const std::string& name, const std::string& text) const {
    WriteFile(Path(name), text);
  }

  // Every name below the directory, as a relative path.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      names.insert(entry.path().lexically_relative(dir_.path()));
    }
    return names;
  }

  TempDir dir_;
  RealDisk disk_;
};

TEST_F(FileSetTest, WritesNewFilesAndReplacesOldOnes) {
  Write("a", "old a");
  mode_t old_mask = umask(027);
  Status status = WriteFileSet(
      disk_, {{Path("a"), "new a", 0666}, {Path("b"), "new b", 0600}, {Path("c"), "", 0755, true}});
  umask(old_mask);
  ASSERT_EQ(status, Status::OK());
  EXPECT_EQ(Read("a"), "new a");
  EXPECT_EQ(Read("b"), "new b");
  EXPECT_EQ(Read("c"), "");
  EXPECT_EQ(Permissions(Path("a")), 0640u);
  EXPECT_EQ(Permissions(Path("b")), 0600u);
  EXPECT_EQ(Permissions(Path("c")), 0755u) << "an exact mode ignores the umask";
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "b", "c"}))
      << "no temporary or backup file is left";
}

TEST_F(FileSetTest, AFailedRenameRestoresTheFilesAlreadyReplaced) {
  Write("a", "old a");
  std::filesystem::create_directory(Path("c"));  // a directory cannot be replaced by a file
  Status status = WriteFileSet(
      disk_, {{Path("a"), "new a", 0666}, {Path("b"), "new b", 0666}, {Path("c"), "new c", 0666}});
  EXPECT_TRUE(status.message().starts_with("rename " + dir_.path() + "/.c.tmp-")) << status;
  EXPECT_NE(status.message().find(" " + Path("c") + ": is a directory"), std::string::npos)
      << status;
  EXPECT_EQ(Read("a"), "old a");
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "c"}));
}

TEST_F(FileSetTest, AFileThatCannotBeWrittenLeavesEveryOldFile) {
  Write("a", "old a");
  Status status =
      WriteFileSet(disk_, {{Path("a"), "new a", 0666}, {Path("missing/b"), "new b", 0666}});
  EXPECT_EQ(status.message(), "open " + Path("missing/b") + ": no such file or directory");
  EXPECT_EQ(Read("a"), "old a");
  EXPECT_EQ(Names(), (std::set<std::string>{"a"}));
}

// A step on a temporary file fails in the words of the target it stands for.
TEST_F(FileSetTest, AFailedStepNamesTheTargetAndLeavesNothingBehind) {
  Write("a", "old a");
  const struct {
    DiskOp op;
    int errno_value;
    std::string message;
  } cases[] = {
      {DiskOp::kNewFile, EACCES, "open " + Path("b") + ": permission denied"},
      {DiskOp::kSetPermissions, EPERM, "chmod " + Path("b") + ": operation not permitted"},
      {DiskOp::kAppend, ENOSPC, "write " + Path("b") + ": no space left on device"},
      {DiskOp::kSync, EIO, "sync " + Path("b") + ": input/output error"},
      {DiskOp::kClose, EDQUOT, "close " + Path("b") + ": disk quota exceeded"},
  };
  for (const auto& c : cases) {
    FaultyDisk disk;
    disk.FailCall(c.op, 1, c.errno_value);
    EXPECT_EQ(WriteFileSet(disk, {{Path("b"), "new b", 0600, true}, {Path("a"), "new a", 0666}})
                  .message(),
              c.message);
    EXPECT_EQ(Read("a"), "old a");
    EXPECT_EQ(Names(), (std::set<std::string>{"a"})) << c.message;
  }
}

TEST_F(FileSetTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  std::filesystem::create_directory(Path("real"));
  Write("real/a", "old a");
  std::filesystem::create_symlink("real/a", Path("a"));        // relative to the link's directory
  std::filesystem::create_symlink(Path("real/b"), Path("b"));  // absolute, and leading nowhere yet
  std::filesystem::create_symlink("b", Path("c"));             // a link to a link
  ASSERT_EQ(WriteFileSet(disk_, {{Path("a"), "new a", 0666}, {Path("c"), "new b", 0666}}),
            Status::OK());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("a")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("c")));
  EXPECT_EQ(Read("real/a"), "new a");
  EXPECT_EQ(Read("real/b"), "new b");
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "b", "c", "real", "real/a", "real/b"}));
}

TEST_F(FileSetTest, ALinkLoopIsAnError) {
  std::filesystem::create_symlink("y", Path("x"));
  std::filesystem::create_symlink("x", Path("y"));
  EXPECT_EQ(WriteFileSet(disk_, {{Path("x"), "text", 0666}}).message(),
            "open " + Path("x") + ": too many levels of symbolic links");
}

// A set of four, as init stores it: files that exist, one that does not yet,
// and one that is a link into another directory. After a process stops at
// any step and the next one finishes what the journal says, every file is old
// or every file is new, and nothing of the attempt is left but the lock's
// directory as it was.
class InterruptedSetTest : public FileSetTest {
 protected:
  void SetUp() override { Reset(); }

  // The old set, and no journal.
  void Reset() {
    for (const char* directory : {"state", "certs", "keys"}) {
      std::filesystem::remove_all(Path(directory));
      std::filesystem::create_directory(Path(directory));
    }
    for (const char* name : {"ca.pem", "cert.pem"}) Write(std::string("certs/") + name, Old(name));
    Write("keys/key.pem", Old("key.pem"));
    std::filesystem::create_symlink("../keys/key.pem", Path("certs/key.pem"));
    before_ = Names();
  }

  static std::string Old(const std::string& name) { return "old " + name; }
  static std::string New(const std::string& name) { return "new " + name; }

  Status WriteSet(Disk& disk) {
    const std::string news[] = {New("ca.pem"), New("server.pem"), New("cert.pem"), New("key.pem")};
    return WriteFileSet(disk,
                        {{Path("certs/ca.pem"), news[0], 0666},
                         {Path("certs/server.pem"), news[1], 0666},
                         {Path("certs/cert.pem"), news[2], 0666},
                         {Path("certs/key.pem"), news[3], 0600}},
                        journal_);
  }

  // "old" or "new" when the set is whole, else what each file holds.
  std::string SetState() const {
    std::string state;
    bool all_old = !std::filesystem::exists(Path("certs/server.pem"));
    bool all_new = true;
    for (std::string name : {"ca.pem", "server.pem", "cert.pem", "key.pem"}) {
      const std::string text = Read("certs/" + name);
      if (name != "server.pem") all_old = all_old && text == Old(name);
      all_new = all_new && text == New(name);
      state += name + "=" + text + "; ";
    }
    if (all_old) return "old";
    return all_new ? "new" : state;
  }

  // The state once the next process has finished the set. A set that was
  // recorded leaves nothing of the attempt behind; one stopped before that
  // may leave temporary files and backups for the next save to sweep away.
  // The key is a link still.
  std::string Finished() {
    const bool recorded =
        std::filesystem::exists(journal_.redo) || std::filesystem::exists(journal_.undo);
    EXPECT_EQ(FinishInterruptedSet(disk_, journal_), Status::OK());
    std::set<std::string> after = Names();
    after.erase("certs/server.pem");
    for (const std::string& name : after) {
      if (before_.count(name) != 0) continue;
      const bool sweepable =
          name.find(".tmp-") != std::string::npos || name.find(".old-") != std::string::npos;
      EXPECT_TRUE(sweepable && !recorded) << name << " is left";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path("certs/key.pem")));
    return SetState();
  }

  SetJournal journal_{Path("state/.set.redo"), Path("state/.set.undo")};
  std::set<std::string> before_;
};

// What a power loss keeps is what was synced. The new files, their backups
// and the journal reach the disk before the first target is replaced, and the
// renames before the journal goes.
TEST_F(InterruptedSetTest, ReachesTheDiskInAnOrderAPowerLossCannotSplit) {
  FaultyDisk disk;
  ASSERT_EQ(WriteSet(disk), Status::OK());
  const std::vector<FaultyDisk::Call>& log = disk.log();
  auto same = [](const std::string& a, const std::string& b) {
    return std::filesystem::weakly_canonical(a) == std::filesystem::weakly_canonical(b);
  };
  // Where the first (or last) call of op on path is in the log.
  auto first = [&](DiskOp op, const std::string& path, bool second = false) {
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].op == op && same(second ? log[i].second_path : log[i].path, path)) return i;
    }
    ADD_FAILURE() << "no call on " << path;
    return log.size();
  };
  auto last = [&](DiskOp op, const std::string& path, bool second = false) {
    for (size_t i = log.size(); i-- > 0;) {
      if (log[i].op == op && same(second ? log[i].second_path : log[i].path, path)) return i;
    }
    ADD_FAILURE() << "no call on " << path;
    return size_t{0};
  };
  const size_t journal_placed = first(DiskOp::kRename, journal_.redo, true);
  const size_t first_replaced = first(DiskOp::kRename, Path("certs/ca.pem"), true);
  const size_t last_replaced = first(DiskOp::kRename, Path("keys/key.pem"), true);
  const size_t journal_removed = first(DiskOp::kRemove, journal_.redo);
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].op == DiskOp::kSync) {
      EXPECT_LT(i, journal_placed) << "a file synced after the journal: " << log[i].path;
    }
  }
  for (const char* directory : {"certs", "keys"}) {
    EXPECT_LT(first(DiskOp::kSyncDirectory, Path(directory)), journal_placed) << directory;
    EXPECT_GT(last(DiskOp::kSyncDirectory, Path(directory)), last_replaced) << directory;
    EXPECT_LT(last(DiskOp::kSyncDirectory, Path(directory)), journal_removed) << directory;
  }
  const size_t state_synced = first(DiskOp::kSyncDirectory, Path("state"));
  EXPECT_GT(state_synced, journal_placed);
  EXPECT_LT(state_synced, first_replaced);
  EXPECT_GT(last(DiskOp::kSyncDirectory, Path("state")), journal_removed);
}

// Stopped at any step (staging, backups, the journal, a rename, the clean-up),
// the set is whole once the next process has finished it.
TEST_F(InterruptedSetTest, AStopAtAnyStepLeavesAWholeSet) {
  for (int step = 1;; ++step) {
    Reset();
    FaultyDisk disk;
    disk.StopAfter(DiskOp::kAny, step);
    Status status = WriteSet(disk);
    const std::string state = Finished();
    if (!disk.stopped()) {
      EXPECT_EQ(status, Status::OK());
      EXPECT_EQ(state, "new");
      break;
    }
    EXPECT_TRUE(state == "old" || state == "new") << "stopped after step " << step << ": " << state;
  }
}

// Once a target is replaced the set can only go forward; the recovery itself
// may stop at any step and be run again.
TEST_F(InterruptedSetTest, AStopBetweenRenamesIsCompletedEvenWhenTheRecoveryStops) {
  for (int renames = 1; renames <= 4; ++renames) {
    for (int recovery_step = 1;; ++recovery_step) {
      Reset();
      FaultyDisk disk;
      disk.StopAfter(DiskOp::kRename, renames);
      (void)WriteSet(disk);
      ASSERT_TRUE(disk.stopped());
      FaultyDisk recovering;
      recovering.StopAfter(DiskOp::kAny, recovery_step);
      (void)FinishInterruptedSet(recovering, journal_);
      EXPECT_EQ(Finished(), "new")
          << renames << " renames, recovery stopped after step " << recovery_step;
      if (!recovering.stopped()) break;
    }
  }
}

// A rename that fails rolls the set back, and so does the next process when
// the rollback stops at any of its steps.
TEST_F(InterruptedSetTest, AFailedRenameRollsBackEvenWhenStoppedMeanwhile) {
  for (int failing = 1; failing <= 4; ++failing) {
    FaultyDisk counting;
    counting.FailCall(DiskOp::kRename, failing, EACCES);
    EXPECT_TRUE(WriteSet(counting).message().starts_with("rename ")) << failing;
    EXPECT_EQ(Finished(), "old") << "rename " << failing << " failed";
    for (int more = 1;; ++more) {
      Reset();
      FaultyDisk disk;
      disk.FailCall(DiskOp::kRename, failing, EACCES);
      disk.StopAfter(DiskOp::kAny, counting.failed_at_call() + more);
      (void)WriteSet(disk);
      EXPECT_EQ(Finished(), "old")
          << "rename " << failing << " failed, stopped " << more << " steps later";
      if (!disk.stopped()) break;
    }
  }
}

// When a rename fails and the journal cannot become an undo record either,
// nothing is put back under the redo record (a rollback stopped half way
// would be completed forward into a mix): the command fails, and the next
// holder completes the set, also when the writer is stopped after the
// failure.
TEST_F(InterruptedSetTest, ADoubleFailureLeavesTheSetToBeCompleted) {
  auto fail_twice = [](FaultyDisk& disk, int failing) {
    disk.FailCall(DiskOp::kRename, failing + 1, EACCES);  // the journal's own rename is the first
    disk.FailCall(DiskOp::kRename, failing + 2, EACCES);  // the move to the undo name
  };
  for (int failing = 1; failing <= 4; ++failing) {
    Reset();
    FaultyDisk counting;
    fail_twice(counting, failing);
    EXPECT_TRUE(WriteSet(counting).message().starts_with("rename ")) << failing;
    EXPECT_TRUE(std::filesystem::exists(journal_.redo)) << "the redo record is left";
    EXPECT_EQ(Finished(), "new") << "rename " << failing << " failed";
    for (int more = 1;; ++more) {
      Reset();
      FaultyDisk disk;
      fail_twice(disk, failing);
      disk.StopAfter(DiskOp::kAny, counting.failed_at_call() + more);
      (void)WriteSet(disk);
      EXPECT_EQ(Finished(), "new")
          << "rename " << failing << " failed, stopped " << more << " steps later";
      if (!disk.stopped()) break;
    }
  }
}

// A backup may be a copy of the old private key: none outlives the set it
// protected, wherever the writer stopped, once the next holder is done.
TEST_F(InterruptedSetTest, NoBackupOutlivesTheSet) {
  for (int step = 1;; ++step) {
    Reset();
    FaultyDisk disk;
    disk.StopAfter(DiskOp::kAny, step);
    (void)WriteSet(disk);
    (void)Finished();
    for (const std::string& name : Names()) {
      EXPECT_EQ(name.find(".old-"), std::string::npos) << name << " after a stop at step " << step;
    }
    if (!disk.stopped()) break;
  }
}

}  // namespace
}  // namespace kx
