/*
 * Exercises vor-cfg.ini under HOME/.vor through a MultiCmd. setConfig either creates the file with
 * defaults or rewrites it, keeping hand-written lines and the file's mode; getConfig reads the
 * values back as a StoredConfig. Failures come out as a CommandAbort whose message the tests
 * compare, or as a CommandExit with status 1 when no file exists. Each test gets its own HOME and
 * a cleared debugValue. The last test swaps the real disk for a FaultyDisk that can report another
 * owner or fail a path.
 */
#include "plugin/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "faulty_disk.h"
#include "platform/fs/disk.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "temp_dir.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {
namespace {

using testing::ReadFile;
using testing::ScopedHome;
using testing::WriteFile;

// A HOME of its own for each test, restored afterwards.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // debugValue is a global that a first setConfig records in the file as debug_cli. Each test
    // therefore starts it at false, and TearDown puts the old value back.
    saved_debug_ = debugValue;
    debugValue = false;
  }
  void TearDown() override { debugValue = saved_debug_; }

  std::string ConfigPath() const { return home_ + "/.vor/vor-cfg.ini"; }

  std::string ReadConfig() const { return ReadFile(ConfigPath()); }

  void WriteConfig(const std::string& text) const {
    std::filesystem::create_directories(home_ + "/.vor");
    WriteFile(ConfigPath(), text);
  }

  // Runs setConfig and returns what it printed.
  std::string SetConfig(const std::string& tkr_host, const std::string& reg_host) {
    ::testing::internal::CaptureStdout();
    // If setConfig throws, the capture is still ended before rethrowing, so it does not stay open
    // into the next capture.
    try {
      cmd_.setConfig(tkr_host, reg_host);
    } catch (...) {
      ::testing::internal::GetCapturedStdout();
      throw;
    }
    return ::testing::internal::GetCapturedStdout();
  }

  // The failure message of a call that must fail.
  template <typename Call>
  std::string FailureOf(Call call) {
    ::testing::internal::CaptureStdout();
    // This text stays when no CommandAbort is thrown, so a call that succeeds fails the comparison
    // with a readable value.
    std::string message = "(no failure)";
    try {
      call();
    } catch (const CommandAbort& abort) {
      message = abort.message();
    }
    ::testing::internal::GetCapturedStdout();
    return message;
  }

  ScopedHome home_dir_;
  // home_ is initialised from home_dir_, which is declared first, and cmd_ needs disk_ built
  // before it; the field order therefore matters.
  const std::string home_ = home_dir_.path();
  RealDisk disk_;
  MultiCmd cmd_{disk_};
  bool saved_debug_ = false;
};

// This is the whole file after a first setConfig: every default key in this order, the two hosts
// given, and a blank line at the end.
constexpr char kFirstFile[] =
    "docker_path = docker\n"
    "os_tenant = \n"
    "cf_path = cf\n"
    "debug_cli = false\n"
    "os_user = \n"
    "api_key = \n"
    "reg_host = registry.example\n"
    "prog_name = vor\n"
    "tkr_host = svc.example\n"
    "\n";

TEST_F(ConfigFileTest, CertHomeDropsOneSchemeOfEachKind) {
  const std::string certs = home_ + "/.vor/certs/";
  const std::pair<const char*, std::string> cases[] = {
      {"svc.example", certs + "svc.example"},
      {"https://svc.example", certs + "svc.example"},
      {"http://svc.example", certs + "svc.example"},
      {"https://http://svc.example", certs + "svc.example"},
      {"http://https://svc.example", certs + "https://svc.example"},
      {"https://https://svc.example", certs + "https://svc.example"},
      {"https://svc.example:8443/v3", certs + "svc.example:8443/v3"},
  };
  for (const auto& [host, directory] : cases) EXPECT_EQ(getCertHome(host), directory) << host;
  EXPECT_EQ(getDockerHome(), home_ + "/.vor");
}

TEST_F(ConfigFileTest, UnsetHomeMeansTheFilesystemRoot) {
  unsetenv("HOME");
  // With HOME unset the home is empty, so every derived path starts at the root.
  EXPECT_EQ(getHome(), "");
  EXPECT_EQ(getDockerHome(), "/.vor");
  EXPECT_EQ(getCertHome("https://svc.example"), "/.vor/certs/svc.example");
}

TEST_F(ConfigFileTest, FirstWriteCreatesDirectoryAndDefaultsWithServiceHost) {
  EXPECT_EQ(SetConfig("svc.example", "registry.example"),
            "No vor-cfg.ini found on the system. Creating...\n");
  EXPECT_EQ(ReadConfig(), kFirstFile);

  struct stat st;
  ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
  // umask can only be read by setting it, so it is set back at once. A new file gets 0666 less the
  // mask, for example 0644 under mask 022.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  EXPECT_EQ(cmd_.getConfig(), (StoredConfig{"svc.example", "registry.example", "false"}));
}

TEST_F(ConfigFileTest, InitWritesTwiceAndEndsWithTheDocumentedFile) {
  // The first call creates the file with another registry. The second finds the file, prints
  // nothing and replaces values in place, ending with the same text as a fresh creation.
  SetConfig("svc.example", "registrysvc.example");
  EXPECT_EQ(SetConfig("svc.example", "registry.example"), "");
  EXPECT_EQ(ReadConfig(), kFirstFile);
}

TEST_F(ConfigFileTest, DebugModeAtCreationIsRecorded) {
  debugValue = true;
  SetConfig("svc.example", "registry.example");
  EXPECT_EQ(cmd_.getConfig().debug_cli, "true");
}

TEST_F(ConfigFileTest, UpdateKeepsHandWrittenLinesAndAppendsNewKeys) {
  // The input has leading bytes and a [DEFAULT] header, CRLF endings, a colon separator, a value
  // with %(...)s in it and a trailing comment. The expected output keeps the first comment and
  // writes values with " = ". It drops the header and the trailing comment, leaves %(reg_host)s
  // unexpanded and appends tkr_host.
  WriteConfig(
      "\xEF\xBB\xBF[DEFAULT]\r\n# registry\r\nreg_host:old\r\nextra=%(reg_host)s/x\r\n# "
      "trailing\r\n");
  EXPECT_EQ(SetConfig("svc.example", "registry.example"), "");
  EXPECT_EQ(ReadConfig(),
            "# registry\nreg_host = registry.example\nextra = %(reg_host)s/x\ntkr_host = "
            "svc.example\n\n");
}

TEST_F(ConfigFileTest, RewriteKeepsTheModeOfTheExistingFile) {
  WriteConfig("tkr_host = a\n");
  // A mode set by hand survives the rewrite instead of becoming the creation default.
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0600), 0);
  SetConfig("svc.example", "registry.example");
  struct stat st;
  ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigFileTest, OtherSectionFirstHidesTheDefaultKeysOnTheNextRead) {
  WriteConfig("[other]\nk=v\n");
  SetConfig("svc.example", "registry.example");
  // The new keys are appended after [other], so the next read counts them in that section and
  // getConfig finds none of its keys.
  EXPECT_EQ(ReadConfig(),
            "[other]\nk = v\n\ntkr_host = svc.example\nreg_host = registry.example\n\n");
  EXPECT_EQ(cmd_.getConfig(), StoredConfig{});
}

TEST_F(ConfigFileTest, MissingKeysReadAsEmpty) {
  WriteConfig("");
  EXPECT_EQ(cmd_.getConfig(), StoredConfig{});
}

TEST_F(ConfigFileTest, ParseErrorFailsAndLeavesTheFileAlone) {
  WriteConfig("tkr_host = a\nnot a key line\n");
  // Reading and writing fail alike on the bad line, and the file is left as it was.
  EXPECT_EQ(FailureOf([&] { cmd_.getConfig(); }), "could not parse line: not a key line");
  EXPECT_EQ(FailureOf([&] { cmd_.setConfig("b", "c"); }), "could not parse line: not a key line");
  EXPECT_EQ(ReadConfig(), "tkr_host = a\nnot a key line\n");
}

TEST_F(ConfigFileTest, StateDirectoryThatCannotBeQueriedFails) {
  std::ofstream(home_ + "/file") << "x";
  // HOME names a regular file, so querying HOME/.vor fails with "not a directory".
  setenv("HOME", (home_ + "/file").c_str(), 1);
  EXPECT_EQ(FailureOf([&] { cmd_.setConfig("svc.example", "r"); }),
            "stat " + home_ + "/file/.vor: not a directory");
}

TEST_F(ConfigFileTest, UnwritableStateDirectoryFailsWithItsFirstWrite) {
  // Here .vor itself is a file: the query passes, and the first write, opening the lock file
  // inside it, is what fails.
  std::ofstream(home_ + "/.vor") << "a file where the directory belongs";
  EXPECT_EQ(FailureOf([&] { cmd_.setConfig("svc.example", "r"); }),
            "open " + home_ + "/.vor/.lock: not a directory");
}

TEST_F(ConfigFileTest, MissingFileAsksForInitAndEndsWithStatusOne) {
  ::testing::internal::CaptureStdout();
  int status = -1;
  try {
    cmd_.getConfig();
  } catch (const CommandExit& ending) {
    status = ending.status();
    // CommandExit carries no text of its own. The request is printed with colour codes, which
    // Decolorize strips before the comparison.
    EXPECT_EQ(ending.output(), "");
  }
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      Decolorize(printed),
      "The Ostrel Containers CLI must be initialized. Enter \"cf kx init\" to initialize it.\n");
}

// Another user's state directory is refused before anything in it is read;
// a set of certificates left half replaced that cannot be completed says so,
// naming the directory and the cause, instead of failing later as a key pair
// that does not load.
TEST_F(ConfigFileTest, AStateDirectoryThatCannotBeTrustedOrFinishedSaysWhy) {
  const std::string vor = home_ + "/.vor";
  // PretendOwner below reports the uid one past the effective one, so the expected message names
  // both uids.
  const std::string owners = vor + " is owned by uid " + std::to_string(geteuid() + 1) +
                             ", not by the current user (uid " + std::to_string(geteuid()) + ")";
  const std::string half =
      "The client certificates under " + vor + " were left half replaced and cannot be completed: ";
  WriteConfig("tkr_host = svc.example\n");
  ClientKeyPair pair;
  const struct {
    const char* name;
    bool journal;  // a FIFO where the journal belongs
    std::function<void(testing::FaultyDisk&)> prepare;
    std::function<void(MultiCmd&, Disk&)> call;
    std::string message;
  } cases[] = {
      {"another user's, read", false,
       [&](testing::FaultyDisk& disk) { disk.PretendOwner(vor, geteuid() + 1); },
       [](MultiCmd& cmd, Disk&) { cmd.getConfig(); }, owners},
      {"another user's, written", false,
       [&](testing::FaultyDisk& disk) { disk.PretendOwner(vor, geteuid() + 1); },
       [](MultiCmd& cmd, Disk&) { cmd.setConfig("h", "r"); }, owners},
      {"another user's, half replaced", true,
       [&](testing::FaultyDisk& disk) { disk.PretendOwner(vor, geteuid() + 1); },
       [](MultiCmd& cmd, Disk&) { cmd.getConfig(); }, half + owners},
      {"a journal that is refused", true, [](testing::FaultyDisk&) {},
       [&](MultiCmd&, Disk& disk) { (void)LoadStoredKeyPair(disk, vor + "/certs/h", &pair); },
       half + "journal " + vor +
           "/.set.redo is not a regular file; remove it, then run \"cf kx init\" again"},
      {"a lock that cannot be taken", true,
       [&](testing::FaultyDisk& disk) { disk.FailPath(vor + "/.lock", EROFS); },
       [&](MultiCmd&, Disk& disk) { (void)LoadStoredKeyPair(disk, vor + "/certs/h", &pair); },
       half + "flock " + vor + "/.lock: read-only file system"},
  };
  for (const auto& c : cases) {
    // Each case starts without a journal, and only cases with journal set get a FIFO in its place.
    std::filesystem::remove(vor + "/.set.redo");
    if (c.journal) {
      ASSERT_EQ(mkfifo((vor + "/.set.redo").c_str(), 0600), 0);
    }
    testing::FaultyDisk disk;
    c.prepare(disk);
    // A fresh FaultyDisk and MultiCmd for each case keep one case's faults out of the next.
    MultiCmd cmd{disk};
    EXPECT_EQ(FailureOf([&] { c.call(cmd, disk); }), c.message) << c.name;
  }
  // No case, not even a refused write, changed the configuration file.
  EXPECT_EQ(ReadConfig(), "tkr_host = svc.example\n");
}

}  // namespace
}  // namespace kx
