#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/fs/disk.h"
#include "temp_dir.h"

namespace kx {
namespace {

using testing::Permissions;
using testing::TempDir;

// Whether another open file description can take the lock right now, as
// another process could: exclusive (LOCK_EX) or shared (LOCK_SH).
bool FreeForOthers(const std::string& path, int operation = LOCK_EX) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = flock(fd, operation | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Each test's lock file lies in a fresh directory, removed afterwards.
class FileLockTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.Path(".lock");
  RealDisk disk;
};

TEST_F(FileLockTest, HeldUntilItGoesAway) {
  {
    FileLock lock;
    ASSERT_EQ(disk.Lock(path, LockMode::kExclusive, &lock), Status::OK());
    EXPECT_EQ(Permissions(path), 0600u);
    EXPECT_FALSE(FreeForOthers(path));
    FileLock moved = std::move(lock);
    EXPECT_FALSE(FreeForOthers(path)) << "a moved lock is still held";
  }
  EXPECT_TRUE(FreeForOthers(path));

  FileLock lock;
  EXPECT_EQ(disk.Lock(dir.Path("missing/.lock"), LockMode::kExclusive, &lock).message(),
            "open " + dir.Path("missing/.lock") + ": no such file or directory");
}

// Readers hold the lock together, and never beside a writer.
TEST_F(FileLockTest, SharedByReadersAlone) {
  {
    FileLock reader;
    ASSERT_EQ(disk.Lock(path, LockMode::kShared, &reader), Status::OK());
    EXPECT_TRUE(FreeForOthers(path, LOCK_SH));
    EXPECT_FALSE(FreeForOthers(path, LOCK_EX));
    ASSERT_EQ(disk.Lock(path, LockMode::kExclusive, &reader), Status::OK());
    EXPECT_FALSE(FreeForOthers(path, LOCK_SH)) << "taken again, exclusive";
  }
  EXPECT_TRUE(FreeForOthers(path, LOCK_EX));
}

}  // namespace
}  // namespace kx
