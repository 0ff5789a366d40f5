// What the host learns about the plugin: the metadata record, the help text
// byte for byte, and the debug default read from CF_TRACE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/disk.h"
#include "plugin/cf_util.h"
#include "plugin/plugin_metadata.h"

namespace kx {
namespace {

// Expected help text. It is compared byte for byte, so any change to spacing or wording in the
// built help must be copied here.
const char kHelpText[] =
    "cf kx COMMAND [COMMAND OPTIONS] [ARGUMENTS...]\n"
    "\n"
    "Ostrel Containers commands:\n"
    "\n"
    "    build(Docker)       Build an image from a Dockerfile.\n"
    "    group               Manage scaling groups.\n"
    "    images(Docker)      List images.\n"
    "    inspect(Docker)     Return low-level information on a container or image.\n"
    "    info                Display information about Ostrel Containers.\n"
    "    login               Initialize Ostrel Containers CLI.\n"
    "    init                Initialize Ostrel Containers CLI.\n"
    "    ip                  Manage public IP addresses for single container.\n"
    "    logs                Retrieve container logs.\n"
    "    namespace           Manage your Ostrel Containers private registry.\n"
    "    pause(Docker)       Pause all processes within a container.\n"
    "    ps(Docker)          List containers.\n"
    "    restart(Docker)     Restart a running container.\n"
    "    rm(Docker)          Remove one or more containers.\n"
    "    rmi                 Remove one or more images.\n"
    "    run(Docker)         Run a command in a new container.\n"
    "    route               Manage hostname routing to groups.\n"
    "    search(Docker)      Search for an image on Docker Hub.\n"
    "    start(Docker)       Start a stopped container.\n"
    "    stop(Docker)        Stop a running container.\n"
    "    unpause(Docker)     Unpause a paused container.\n"
    "    update              Update Ostrel Containers plug-in.\n"
    "    volume              Manage persistent volume storage.\n"
    "    cpi                 Copy image.\n"
    "    help\n"
    "\n"
    "You can run \"docker COMMAND --help\" for more information on commands that are followed by "
    "(Docker).\n"
    "Use \"export CF_TRACE=true\" or \"cf kx [-v,--verbose] COMMAND [COMMAND OPTIONS] "
    "[ARGUMENTS...]\" to enable "
    "debug mode.\n"
    "\n"
    "For a full list of CLI commands, see the Ostrel Containers documentation at\n"
    "https://docs.ostrel.example/containers/index.html\n"
    "\n";

class PluginMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears CF_TRACE before InitPlugin so that each test starts from the unset default, whatever
    // the runner's environment holds.
    unsetenv("CF_TRACE");
    InitPlugin();
  }
  void TearDown() override {
    unsetenv("CF_TRACE");
    // debugValue is global and survives from one test to the next, so it is reset here.
    debugValue = false;
  }
  RealDisk disk;
  // Declared after disk, so disk is already built when plugin is constructed with it.
  MultiCmd plugin{disk};
};

TEST_F(PluginMetadataTest, BuildsTheHelpTextByteForByte) { EXPECT_EQ(helpContent(), kHelpText); }

TEST_F(PluginMetadataTest, ReportsTheOneHostCommandWithItsHelp) {
  PluginMetadata expected;
  expected.Name = "Ostrel-Containers";
  expected.Version = {0, 8, 763};
  expected.MinCliVersion = {6, 11, 763};
  expected.Commands.push_back(Command{"kx", "", "Ostrel Containers plug-in\n", {kHelpText, {}}});
  EXPECT_EQ(plugin.GetMetadata(), expected);
  // Two calls compare equal, so the record does not depend on earlier calls.
  EXPECT_EQ(plugin.GetMetadata(), plugin.GetMetadata());
}

TEST_F(PluginMetadataTest, FindsTheUsageOnlyUnderTheExactCommandName) {
  // The lookup is exact. Other case, a trailing space or an empty name all give the empty string
  // rather than an error.
  EXPECT_EQ(getUsageForCommand(plugin, "kx"), kHelpText);
  EXPECT_EQ(getUsageForCommand(plugin, "KX"), "");
  EXPECT_EQ(getUsageForCommand(plugin, "kx "), "");
  EXPECT_EQ(getUsageForCommand(plugin, ""), "");
}

TEST_F(PluginMetadataTest, ReadsCfTraceWithGosBooleanSpellingsOnly) {
  struct Case {
    const char* value;  // nullptr: unset
    bool debug;
  };
  // Only 1, t, T, TRUE, true and True turn debugging on. Mixed case of the same word, surrounding
  // spaces, yes, on, a file path, the empty string and unset all leave it off.
  const Case cases[] = {
      {"1", true},      {"t", true},      {"T", true},     {"TRUE", true},
      {"true", true},   {"True", true},   {"0", false},    {"f", false},
      {"FALSE", false}, {"False", false}, {"yes", false},  {"on", false},
      {"TRUE ", false}, {" true", false}, {"tRUE", false}, {"/tmp/trace.log", false},
      {"", false},      {nullptr, false},
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv("CF_TRACE", c.value, 1);
    } else {
      unsetenv("CF_TRACE");
    }
    // Checks the parsed default directly, then checks that InitPlugin stores the same value in
    // debugValue; the streamed text names the failing case.
    EXPECT_EQ(GetDefaultDebugValue(), c.debug) << (c.value ? c.value : "unset");
    InitPlugin();
    EXPECT_EQ(debugValue, c.debug) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace kx
