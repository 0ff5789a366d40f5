#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kx {
namespace {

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
class FileLockTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = (std::filesystem::temp_directory_path() / "kx-lock-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    path = dir + "/.lock";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir;
  std::string path;
};

TEST_F(FileLockTest, HeldUntilItGoesAway) {
  {
    FileLock lock;
    ASSERT_EQ(FileLock::Acquire(path, &lock), Status::OK());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(FreeForOthers(path));
    FileLock moved = std::move(lock);
    EXPECT_FALSE(FreeForOthers(path)) << "a moved lock is still held";
  }
  EXPECT_TRUE(FreeForOthers(path));

  FileLock lock;
  EXPECT_EQ(FileLock::Acquire(dir + "/missing/.lock", &lock).message(),
            "open " + dir + "/missing/.lock: no such file or directory");
}

// Readers hold the lock together, and never beside a writer.
TEST_F(FileLockTest, SharedByReadersAlone) {
  {
    FileLock reader;
    ASSERT_EQ(FileLock::AcquireShared(path, &reader), Status::OK());
    EXPECT_TRUE(FreeForOthers(path, LOCK_SH));
    EXPECT_FALSE(FreeForOthers(path, LOCK_EX));
  }
  {
    FileLock writer;
    ASSERT_EQ(FileLock::Acquire(path, &writer), Status::OK());
    EXPECT_FALSE(FreeForOthers(path, LOCK_SH));
  }
  EXPECT_TRUE(FreeForOthers(path, LOCK_EX));
}

}  // namespace
}  // namespace kx
