/*
 * Exercises RealDisk inside a fresh temporary directory. It covers atomic writes, their modes and
 * their cleanup after a failure, and error texts of the form "op path: reason" together with their
 * not-found flag. It also covers recursive directory creation, complete reads, guarded reads of
 * untrusted files, and a lock that refuses links. The fixture pins the umask to 022 for each test
 * so expected modes do not depend on the environment. Entries lists the whole directory so a test
 * can prove no temporary file was left behind.
 */
#include "platform/fs/disk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "temp_dir.h"

namespace kx {
namespace {

using testing::Permissions;
using testing::ReadFile;
using testing::TempDir;

class DiskTest : public ::testing::Test {
 protected:
  // The umask is process-wide, so it is set to 022 for each test and restored afterwards. With it,
  // a requested 0666 becomes 0644 and 0777 becomes 0755.
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // Lists every name in the directory, hidden ones included, so a leftover temporary would show.
  // The names are sorted because directory_iterator yields them in no specified order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  RealDisk disk_;
  mode_t old_umask_ = 0;
};

// 0600 masked by 022 stays 0600, and 0666 masked by 022 gives 0644.
TEST_F(DiskTest, AtomicWriteCreatesWithModeLessUmask) {
  ASSERT_EQ(disk_.WriteFileAtomic(Path("key.pem"), "secret", 0600), Status::OK());
  ASSERT_EQ(disk_.WriteFileAtomic(Path("cfg.ini"), "a = 1\n", 0666), Status::OK());
  EXPECT_EQ(Permissions(Path("key.pem")), 0600u);
  EXPECT_EQ(Permissions(Path("cfg.ini")), 0644u);
  EXPECT_EQ(ReadFile(Path("key.pem")), "secret");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cfg.ini", "key.pem"}));
}

// The file ends as 0600 even though it existed as 0644, and the longer old contents do not linger.
// The replacement is therefore a new file, not a rewrite in place.
TEST_F(DiskTest, AtomicWriteReplacesAndTakesTheGivenMode) {
  ASSERT_EQ(disk_.WriteFileAtomic(Path("key.pem"), "old and longer", 0644), Status::OK());
  ASSERT_EQ(disk_.WriteFileAtomic(Path("key.pem"), "new", 0600), Status::OK());
  EXPECT_EQ(ReadFile(Path("key.pem")), "new");
  EXPECT_EQ(Permissions(Path("key.pem")), 0600u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"key.pem"});
}

TEST_F(DiskTest, FailedWriteLeavesOldFileWholeAndNoTemporary) {
  ASSERT_EQ(disk_.WriteFileAtomic(Path("cfg.ini"), "old contents\n", 0666), Status::OK());

  // A file size limit makes the write fail half-way, as a full disk would.
  struct rlimit saved;
  // With an 8-byte RLIMIT_FSIZE, writing 100 bytes fails with "file too large". SIGXFSZ is ignored
  // so the write returns an error instead of the process being killed.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status status = disk_.WriteFileAtomic(Path("cfg.ini"), std::string(100, 'x'), 0666);
  // The limit and the handler are restored before any expectation runs, so later code in the
  // process is not left limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  // The error names the destination path, not the temporary that was being written.
  EXPECT_EQ(status.message(), "write " + Path("cfg.ini") + ": file too large");
  EXPECT_EQ(ReadFile(Path("cfg.ini")), "old contents\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"cfg.ini"});
}

TEST_F(DiskTest, FailedRenameRemovesTemporary) {
  // A non-empty directory stands at the target path, so the final rename of the temporary onto it
  // fails.
  ASSERT_EQ(mkdir(Path("target").c_str(), 0755), 0);
  ASSERT_EQ(disk_.WriteFileAtomic(Path("target/inside"), "x", 0666), Status::OK());
  Status status = disk_.WriteFileAtomic(Path("target"), "data", 0666);
  // Only the prefix and suffix are checked, because the middle of a rename error names the
  // temporary's path.
  EXPECT_TRUE(status.message().starts_with("rename ")) << status;
  EXPECT_TRUE(status.message().ends_with(" " + Path("target") + ": is a directory")) << status;
  EXPECT_EQ(Entries(), std::vector<std::string>{"target"});
}

TEST_F(DiskTest, ErrorsReadLikeGo) {
  ASSERT_EQ(disk_.WriteFileAtomic(Path("file"), "x", 0666), Status::OK());
  struct Case {
    Status status;
    std::string text;
    bool not_found;
  };
  std::string contents;
  std::unique_ptr<WritableFile> written;
  // The statuses are computed in array order while the array is built; a braced initializer list
  // is evaluated left to right. Mkdir reports the component that failed ("file"), not the
  // requested path. Rename and link name both paths. NewFile refuses a file that already exists.
  const Case cases[] = {
      {disk_.Stat(Path("missing"), nullptr),
       "stat " + Path("missing") + ": no such file or directory", true},
      {disk_.Stat(Path("file/x"), nullptr), "stat " + Path("file/x") + ": not a directory", false},
      {disk_.ReadFile(Path("missing"), &contents),
       "open " + Path("missing") + ": no such file or directory", true},
      {disk_.ReadFile(dir_.path(), &contents), "read " + dir_.path() + ": is a directory", false},
      {disk_.WriteFileAtomic(Path("no/dir/f"), "x", 0666),
       "open " + Path("no/dir/f") + ": no such file or directory", true},
      {disk_.MakeDirs(Path("file/sub"), 0777), "mkdir " + Path("file") + ": not a directory",
       false},
      {disk_.NewFile(Path("file"), 0666, &written), "open " + Path("file") + ": file exists",
       false},
      {disk_.ReadLink(Path("file"), &contents), "readlink " + Path("file") + ": invalid argument",
       false},
      {disk_.Rename(Path("missing"), Path("file")),
       "rename " + Path("missing") + " " + Path("file") + ": no such file or directory", true},
      {disk_.Link(Path("file"), Path("file")),
       "link " + Path("file") + " " + Path("file") + ": file exists", false},
      {disk_.Remove(Path("missing")), "remove " + Path("missing") + ": no such file or directory",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.text;
    EXPECT_EQ(c.status.message(), c.text);
    // Only the failures caused by a missing path must report IsNotFound.
    EXPECT_EQ(c.status.IsNotFound(), c.not_found) << c.text;
  }
}

// A trailing slash is accepted, and asking again for a directory that already exists succeeds.
// Each created directory is 0777 less the umask, which is 0755.
TEST_F(DiskTest, MakeDirsCreatesParentsAndAcceptsExisting) {
  ASSERT_EQ(disk_.MakeDirs(Path("a/b/c/"), 0777), Status::OK());
  ASSERT_EQ(disk_.MakeDirs(Path("a/b"), 0777), Status::OK());
  FileInfo info;
  ASSERT_EQ(disk_.Stat(Path("a/b/c"), &info), Status::OK());
  EXPECT_TRUE(info.is_directory);
  EXPECT_EQ(info.permissions, 0755u);
}

TEST_F(DiskTest, ReadFileReturnsEveryByte) {
  std::string data(40000, '\0');
  // i * 7 cast to char cycles through every byte value, zero included, so a read that stopped at a
  // NUL or mangled any byte would fail the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(disk_.WriteFileAtomic(Path("blob"), data, 0600), Status::OK());
  std::string read;
  ASSERT_EQ(disk_.ReadFile(Path("blob"), &read), Status::OK());
  EXPECT_EQ(read, data);
  FileInfo info;
  ASSERT_EQ(disk_.Stat(Path("blob"), &info), Status::OK());
  EXPECT_FALSE(info.is_directory);
  EXPECT_EQ(info.size, data.size());
}

// A file someone else may have placed is read only as a regular file, and
// no further than asked: a link, a FIFO or an endless device costs nothing.
TEST_F(DiskTest, AnUntrustedFileIsReadOnlyWhenRegularAndNoFurtherThanAsked) {
  ASSERT_EQ(disk_.WriteFileAtomic(Path("file"), "0123456789", 0600), Status::OK());
  // A FIFO with no writer makes a blocking read hang, so the test only finishes if
  // ReadUntrustedFile refuses it without reading.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: a read would wait for ever
  // A link to an endless device and a link to a regular file are both refused with the same
  // message, whatever they point to.
  std::filesystem::create_symlink("/dev/zero", Path("zero"));
  std::filesystem::create_symlink("file", Path("link"));
  const struct {
    std::string name;
    uint64_t limit;
    std::string message;  // empty for success
    std::string contents;
    bool regular;
  } cases[] = {
      {"file", 100, "", "0123456789", true},
      {"file", 4, "", "01234", true},  // one byte past the limit tells a longer file
      {"fifo", 100, "", "", false},
      {"zero", 100, "open " + Path("zero") + ": too many levels of symbolic links", "", false},
      {"link", 100, "open " + Path("link") + ": too many levels of symbolic links", "", false},
      {"missing", 100, "open " + Path("missing") + ": no such file or directory", "", false},
  };
  for (const auto& c : cases) {
    // Contents start non-empty so every case, failures included, shows that ReadUntrustedFile
    // replaces them. The FIFO case succeeds with empty contents and is_regular false.
    std::string contents = "left over";
    FileInfo info;
    Status status = disk_.ReadUntrustedFile(Path(c.name), c.limit, &contents, &info);
    EXPECT_EQ(status.ToString(), c.message.empty() ? "OK" : c.message) << c.name;
    EXPECT_EQ(contents, c.contents) << c.name;
    EXPECT_EQ(info.is_regular, c.regular) << c.name;
    if (status.ok()) {
      // The owner is checked only on success, when info is known to be filled in.
      EXPECT_EQ(info.owner, geteuid()) << c.name;
    }
  }
}

// The lock file is never reached through a link: a planted one could point
// the lock, and its creation, anywhere.
TEST_F(DiskTest, ALockFileThatIsALinkIsRefused) {
  // The link points to a path that does not exist, so a lock that followed it would create that
  // file.
  std::filesystem::create_symlink(Path("elsewhere"), Path(".lock"));
  FileLock lock;
  EXPECT_EQ(disk_.Lock(Path(".lock"), LockMode::kExclusive, &lock).message(),
            "open " + Path(".lock") + ": too many levels of symbolic links");
  // Confirms the refused Lock created nothing at the link's target.
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere")));
}

}  // namespace
}  // namespace kx
