#include "platform/fs/set_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "faulty_disk.h"
#include "platform/fs/file_set.h"
#include "platform/fs/set_paths.h"
#include "temp_dir.h"

namespace kx {
namespace {

using testing::DiskOp;
using testing::FaultyDisk;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A state directory as init keeps it: the four files of one certificate
// directory, a configuration beside them, and files of the user's outside it.
// Journals planted there must touch nothing but their own set.
class PlantedJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(certs_);
    std::filesystem::create_directory(outside_);
    WriteFile(vor_ + "/vor-cfg.ini", "tkr_host = h\n");
    WriteFile(outside_ + "/victim", "the user's file");
    WriteFile(outside_ + "/other", "another file");
  }

  SetJournal Journal() const {
    return {vor_ + "/.set.redo",
            vor_ + "/.set.undo",
            {vor_ + "/certs", {"ca.pem", "server.pem", "cert.pem", "key.pem"}, "remove it"}};
  }

  Status WriteSet(Disk& disk, const std::string& tag) {
    const std::vector<std::string> texts = {tag + " ca", tag + " server", tag + " cert",
                                            tag + " key"};
    return WriteFileSet(disk,
                        {{certs_ + "/ca.pem", texts[0], 0666},
                         {certs_ + "/server.pem", texts[1], 0666},
                         {certs_ + "/cert.pem", texts[2], 0666},
                         {certs_ + "/key.pem", texts[3], 0600}},
                        Journal());
  }

  // The record of a set stopped after its journal and one target were
  // placed; the disk is left as the stop left it.
  std::vector<SetEntry> Interrupted(const std::string& tag) {
    FaultyDisk disk;
    disk.StopAfter(DiskOp::kRename, 2);
    (void)WriteSet(disk, tag);
    std::vector<SetEntry> entries;
    EXPECT_EQ(DecodeJournal(ReadFile(Journal().redo), Journal().redo, &entries), Status::OK());
    return entries;
  }

  // Every name below the temporary directory with what it holds: a link's
  // target, "fifo", or a regular file's text.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string path = entry.path();
      const auto status = entry.symlink_status();
      if (std::filesystem::is_symlink(status)) {
        tree[path] = "-> " + std::filesystem::read_symlink(path).string();
      } else if (std::filesystem::is_fifo(status)) {
        tree[path] = "fifo";
      } else if (std::filesystem::is_regular_file(status)) {
        tree[path] = ReadFile(path);
      } else {
        tree[path] = "directory";
      }
    }
    return tree;
  }

  TempDir dir_;
  std::string vor_ = dir_.Path("home/.vor");
  std::string certs_ = vor_ + "/certs/h";
  std::string outside_ = dir_.Path("outside");
};

// A journal that is not a small regular file of the user's, or that names
// anything but the files of one certificate directory and their own sibling
// names, is refused: its message names it and the way out, and nothing is
// touched, the journal included.
TEST_F(PlantedJournalTest, AJournalNamingAnythingElseTouchesNothing) {
  const std::string redo = Journal().redo;
  auto plant = [&](std::vector<SetEntry> entries) { WriteFile(redo, EncodeJournal(entries)); };
  const struct {
    const char* name;
    std::function<void(FaultyDisk&)> prepare;
    std::string fault;
  } cases[] = {
      {"a file outside ~/.vor",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         entries[1] = {outside_ + "/victim",
                       outside_ + "/victim",
                       outside_ + "/.victim.tmp-1-0",
                       outside_ + "/.victim.old-1-0",
                       true,
                       entries[1].written};
         WriteFile(outside_ + "/.victim.tmp-1-0", "new server");
         plant(entries);
       },
       "names a file outside its set"},
      {"a file of ~/.vor outside the certificate directory",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         entries[1].path = entries[1].target = vor_ + "/vor-cfg.ini";
         entries[1].temp = vor_ + "/.vor-cfg.ini.tmp-1-0";
         entries[1].backup = "";
         plant(entries);
       },
       "names a file outside its set"},
      {"a directory reached through \"..\"",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         for (SetEntry& entry : entries) {
           entry.path = vor_ + "/certs/h/../../" + BaseOf(entry.path);
         }
         plant(entries);
       },
       "names a file outside its set"},
      {"a name that is not the set's",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         entries[3].path = entries[3].target = certs_ + "/notes.txt";
         entries[3].temp = certs_ + "/.notes.txt.tmp-1-0";
         plant(entries);
       },
       "names a file outside its set"},
      {"a temporary file that is not the target's sibling",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         entries[2].temp = outside_ + "/other";
         plant(entries);
       },
       "names a file outside its set"},
      {"a backup that is not the target's sibling",
       [&](FaultyDisk&) {
         auto entries = Interrupted("new");
         entries[0].backup = certs_ + "/.cert.pem.old-1-0";
         plant(entries);
       },
       "names a file outside its set"},
      {"a FIFO", [&](FaultyDisk&) { ASSERT_EQ(mkfifo(redo.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a link to /dev/zero",
       [&](FaultyDisk&) { std::filesystem::create_symlink("/dev/zero", redo); },
       "is not a regular file"},
      {"a link to a good journal",
       [&](FaultyDisk&) {
         (void)Interrupted("new");
         std::filesystem::rename(redo, vor_ + "/journal");
         std::filesystem::create_symlink(vor_ + "/journal", redo);
       },
       "is not a regular file"},
      {"longer than any journal",
       [&](FaultyDisk&) { WriteFile(redo, std::string(kMaxJournalBytes + 1, '\0')); },
       "is damaged"},
      {"another user's",
       [&](FaultyDisk& disk) {
         (void)Interrupted("new");
         disk.PretendOwner(redo, getuid() + 1);
       },
       "is owned by uid " + std::to_string(getuid() + 1) + ", not by the current user (uid " +
           std::to_string(geteuid()) + ")"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(vor_ + "/certs");
    std::filesystem::create_directories(certs_);
    std::filesystem::remove(redo);
    std::filesystem::remove(vor_ + "/journal");
    FaultyDisk disk;
    c.prepare(disk);
    const auto before = Tree();
    EXPECT_EQ(FinishInterruptedSet(disk, Journal()).message(),
              "journal " + redo + " " + c.fault + "; remove it")
        << c.name;
    EXPECT_EQ(Tree(), before) << c.name;
  }
}

// A journal whose files changed since it was written is stale: it goes, and
// nothing else is touched, so an old record never deletes working files.
TEST_F(PlantedJournalTest, AStaleJournalIsRemovedAndTouchesNothing) {
  const struct {
    const char* name;
    std::function<std::string()> plant;  // returns the journal planted
  } cases[] = {
      {"an undo record of a first set, after a newer set",
       [&] {
         // The first set's record, as a rollback left it; then a set that
         // succeeded.
         auto entries = Interrupted("first");
         std::string record = ReadFile(Journal().redo);
         RealDisk real;
         EXPECT_EQ(FinishInterruptedSet(real, Journal()), Status::OK());
         EXPECT_EQ(WriteSet(real, "newer"), Status::OK());
         WriteFile(Journal().undo, record);
         return Journal().undo;
       }},
      {"a redo record after a newer set",
       [&] {
         (void)Interrupted("first");
         std::string record = ReadFile(Journal().redo);
         RealDisk real;
         EXPECT_EQ(FinishInterruptedSet(real, Journal()), Status::OK());
         EXPECT_EQ(WriteSet(real, "newer"), Status::OK());
         WriteFile(Journal().redo, record);
         return Journal().redo;
       }},
      {"a temporary file changed since",
       [&] {
         auto entries = Interrupted("new");
         WriteFile(entries[3].temp, "something else");
         return Journal().redo;
       }},
      {"a replaced target changed since",
       [&] {
         auto entries = Interrupted("new");
         WriteFile(entries[0].target, "edited by hand");
         return Journal().redo;
       }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(vor_ + "/certs");
    std::filesystem::create_directories(certs_);
    const std::string journal = c.plant();
    auto expected = Tree();
    expected.erase(journal);
    RealDisk disk;
    std::string notice;
    EXPECT_EQ(FinishInterruptedSet(disk, Journal(), &notice), Status::OK()) << c.name;
    EXPECT_EQ(notice, "journal " + journal + " was stale (its files have changed since): removed")
        << c.name;
    EXPECT_EQ(Tree(), expected) << c.name;
  }
}

// The set of a host written with a trailing "/" (a certificate directory
// named ".../certs/h/", its files ".../certs/h//ca.pem") is its own set still.
TEST_F(PlantedJournalTest, ADirectorySpelledWithAnEmptyNameIsTheSetsOwn) {
  certs_ += "/";
  (void)Interrupted("new");
  RealDisk disk;
  ASSERT_EQ(FinishInterruptedSet(disk, Journal()), Status::OK());
  EXPECT_EQ(ReadFile(certs_ + "/key.pem"), "new key");
  EXPECT_FALSE(std::filesystem::exists(Journal().redo));
}

}  // namespace
}  // namespace kx
