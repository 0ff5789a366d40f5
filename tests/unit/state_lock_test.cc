#include "platform/fs/state_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "faulty_disk.h"
#include "temp_dir.h"

namespace kx {
namespace {

using testing::DiskOp;
using testing::FaultyDisk;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A state directory holding an old client pair.
class StateLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(cert_, "old cert");
    WriteFile(key_, "old key");
  }

  // Replaces the pair through disk under the lock.
  Status WriteNewPair(Disk& disk) {
    StateLock lock;
    if (Status taken = StateLock::ForWriting(disk, dir_.path(), &lock); !taken.ok()) return taken;
    return lock.WriteFileSet({{cert_, "new cert", 0666}, {key_, "new key", 0600}});
  }

  // Whether another process could take the lock shared right now.
  bool ReadersMayEnter() const {
    int fd = open(dir_.Path(".lock").c_str(), O_RDONLY | O_CLOEXEC);
    bool free = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
  }

  TempDir dir_;
  std::string cert_ = dir_.Path("cert.pem");
  std::string key_ = dir_.Path("key.pem");
  RealDisk disk_;
};

// A reader that finds a set half replaced finishes it under the lock taken
// exclusive, and reads with the lock still so.
TEST_F(StateLockTest, AReaderFinishesAnInterruptedSetFirst) {
  FaultyDisk killed;
  killed.StopAfter(DiskOp::kRename, 2);  // the journal, then the certificate
  (void)WriteNewPair(killed);
  ASSERT_EQ(ReadFile(key_), "old key");

  {
    StateLock lock;
    ASSERT_EQ(StateLock::ForReading(disk_, dir_.path(), &lock), Status::OK());
    EXPECT_EQ(ReadFile(cert_), "new cert");
    EXPECT_EQ(ReadFile(key_), "new key");
    EXPECT_FALSE(ReadersMayEnter());
  }
  StateLock next;
  ASSERT_EQ(StateLock::ForReading(disk_, dir_.path(), &next), Status::OK());
  EXPECT_TRUE(ReadersMayEnter()) << "without a journal a reader holds the lock shared";
}

TEST_F(StateLockTest, AJournalThatCannotBeReadFailsTheNextHolder) {
  const std::string journal = dir_.Path(".set.redo");
  WriteFile(journal, std::string("only a target\0", 14));
  StateLock lock;
  EXPECT_EQ(StateLock::ForWriting(disk_, dir_.path(), &lock).message(),
            "journal " + journal + " is damaged");
  FaultyDisk disk;
  disk.FailPath(journal, EACCES);
  EXPECT_EQ(StateLock::ForReading(disk, dir_.path(), &lock).message(),
            "open " + journal + ": permission denied");
  EXPECT_EQ(ReadFile(cert_), "old cert");
}

// The real thing: a writer killed with SIGKILL between its two renames leaves
// a certificate beside the key of another pair, and the next reader sees the
// whole new pair.
TEST_F(StateLockTest, ASetKilledBetweenTwoRenamesIsWholeForTheNextReader) {
  int stopped[2];
  ASSERT_EQ(pipe(stopped), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(stopped[0]);
    FaultyDisk disk;
    disk.StopAfter(DiskOp::kRename, 2, [&] {
      if (write(stopped[1], "s", 1) != 1) _exit(3);
      for (;;) pause();  // until killed
    });
    _exit(WriteNewPair(disk).ok() ? 0 : 2);  // reached only if the stop never came
  }
  close(stopped[1]);
  char signal_byte;
  ASSERT_EQ(read(stopped[0], &signal_byte, 1), 1) << "the writer ended before its second rename";
  close(stopped[0]);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadFile(cert_) + ", " + ReadFile(key_), "new cert, old key")
      << "killed between the renames";

  StateLock lock;
  ASSERT_EQ(StateLock::ForReading(disk_, dir_.path(), &lock), Status::OK());
  EXPECT_EQ(ReadFile(cert_) + ", " + ReadFile(key_), "new cert, new key");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == ".lock" || name == "cert.pem" || name == "key.pem") << name << " is left";
  }
}

// Another user's state directory, or another user's lock file in it, is
// refused before anything in it is read (a planted journal included), and
// the lock is let go.
TEST_F(StateLockTest, AnotherUsersDirectoryOrLockIsRefusedBeforeAnythingIsRead) {
  const uint32_t other = geteuid() + 1;
  const std::string owners = " is owned by uid " + std::to_string(other) +
                             ", not by the current user (uid " + std::to_string(geteuid()) + ")";
  WriteFile(dir_.Path(".set.redo"), "planted");
  WriteFile(dir_.Path(".lock"), "");
  const struct {
    std::string owned;
    LockMode mode;
  } cases[] = {
      {dir_.path(), LockMode::kShared},
      {dir_.path(), LockMode::kExclusive},
      {dir_.Path(".lock"), LockMode::kShared},
      {dir_.Path(".lock"), LockMode::kExclusive},
  };
  for (const auto& c : cases) {
    FaultyDisk disk;
    disk.PretendOwner(c.owned, other);
    StateLock lock;
    Status taken = c.mode == LockMode::kShared ? StateLock::ForReading(disk, dir_.path(), &lock)
                                               : StateLock::ForWriting(disk, dir_.path(), &lock);
    EXPECT_EQ(taken.message(), c.owned + owners);
    for (const FaultyDisk::Call& call : disk.log()) {
      EXPECT_TRUE(call.op == DiskOp::kStat || call.op == DiskOp::kLock) << call.path << " was used";
    }
    EXPECT_TRUE(ReadersMayEnter()) << c.owned;
  }
  EXPECT_EQ(ReadFile(dir_.Path(".set.redo")), "planted");
  EXPECT_EQ(ReadFile(cert_), "old cert");
}

}  // namespace
}  // namespace kx
