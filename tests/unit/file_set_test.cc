#include "platform/fs/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace kx {
namespace {

class FileSetTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-fileset-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  unsigned Mode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  std::string dir_;
};

TEST_F(FileSetTest, WritesNewFilesAndReplacesOldOnes) {
  Write("a", "old a");
  mode_t old_mask = umask(027);
  Status status = WriteFileSet({{Path("a"), "new a", 0666}, {Path("b"), "new b", 0600}, {Path("c"), "", 0755, true}});
  umask(old_mask);
  ASSERT_EQ(status, Status::OK());
  EXPECT_EQ(Read("a"), "new a");
  EXPECT_EQ(Read("b"), "new b");
  EXPECT_EQ(Read("c"), "");
  EXPECT_EQ(Mode("a"), 0640u);
  EXPECT_EQ(Mode("b"), 0600u);
  EXPECT_EQ(Mode("c"), 0755u) << "an exact mode ignores the umask";
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "b", "c"})) << "no temporary or backup file is left";
}

TEST_F(FileSetTest, AFailedRenameRestoresTheFilesAlreadyReplaced) {
  Write("a", "old a");
  std::filesystem::create_directory(Path("c"));  // a directory cannot be replaced by a file
  Status status = WriteFileSet({{Path("a"), "new a", 0666}, {Path("b"), "new b", 0666}, {Path("c"), "new c", 0666}});
  EXPECT_TRUE(status.message().starts_with("rename " + dir_ + "/.c.tmp-")) << status;
  EXPECT_NE(status.message().find(" " + Path("c") + ": is a directory"), std::string::npos) << status;
  EXPECT_EQ(Read("a"), "old a");
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "c"}));
}

TEST_F(FileSetTest, AFileThatCannotBeWrittenLeavesEveryOldFile) {
  Write("a", "old a");
  Status status = WriteFileSet({{Path("a"), "new a", 0666}, {Path("missing/b"), "new b", 0666}});
  EXPECT_EQ(status.message(), "open " + Path("missing/b") + ": no such file or directory");
  EXPECT_EQ(Read("a"), "old a");
  EXPECT_EQ(Names(), (std::set<std::string>{"a"}));
}

TEST_F(FileSetTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  std::filesystem::create_directory(Path("real"));
  Write("real/a", "old a");
  std::filesystem::create_symlink("real/a", Path("a"));          // relative to the link's directory
  std::filesystem::create_symlink(Path("real/b"), Path("b"));    // absolute, and leading nowhere yet
  std::filesystem::create_symlink("b", Path("c"));               // a link to a link
  ASSERT_EQ(WriteFileSet({{Path("a"), "new a", 0666}, {Path("c"), "new b", 0666}}), Status::OK());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("a")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("c")));
  EXPECT_EQ(Read("real/a"), "new a");
  EXPECT_EQ(Read("real/b"), "new b");
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "b", "c", "real"}));
}

TEST_F(FileSetTest, ALinkLoopIsAnError) {
  std::filesystem::create_symlink("y", Path("x"));
  std::filesystem::create_symlink("x", Path("y"));
  EXPECT_EQ(WriteFileSet({{Path("x"), "text", 0666}}).message(),
            "open " + Path("x") + ": too many levels of symbolic links");
}

}  // namespace
}  // namespace kx
