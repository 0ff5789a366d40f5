// Start's hand-shake with the host, run against a scripted host: the checks
// before Run, what each of them prints and the exit status it gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gob_vectors.h"
#include "platform/cfplugin/gob_encoder.h"
#include "platform/cfplugin/start_with.h"
#include "scripted_host.h"

namespace kx {
namespace {

using testing::Hex;

// Stands in for a real plugin: GetMetadata hands back the metadata field, and Run records its
// arguments and what the connection said about login. run_args stays empty unless Run was called,
// so the tests use it to tell whether Start got past its checks.
class RecordingPlugin : public Plugin {
 public:
  PluginMetadata GetMetadata() override { return metadata; }
  void Run(CliConnection& connection, const std::vector<std::string>& args) override {
    run_args = args;
    logged_in = connection.IsLoggedIn().value;
  }

  // The third field is the minimum host version, {6, 11, 763}. The old-host test expects it
  // printed as "6.11.763".
  PluginMetadata metadata{"kx-test", {1, 2, 3}, {6, 11, 763}, {Command{"kx", "", "help", {}}}};
  std::optional<std::vector<std::string>> run_args;
  bool logged_in = false;
};

// Builds the host's reply to a yes-or-no question about method. The body bytes are chosen by
// value.
std::string BoolReply(std::string_view method, bool value) {
  return testing::kResponseDefinition + testing::HeaderValue(method) +
         Hex(value ? "03 02 00 01" : "03 02 00 00");
}

// The error text travels in the header. The tests expect Start to print that text on its own line
// and exit with 1.
std::string ErrorReply(std::string_view method, std::string_view error) {
  return testing::kResponseDefinition + testing::ErrorHeaderValue(method, error) +
         testing::kErrorBodyDefinition + testing::kErrorBodyValue;
}

class StartTest : public ::testing::Test {
 protected:
  // Each call builds a new environment, but plugin, host, printed and pauses live in the fixture
  // and carry over between calls. The dial hook records the port it was given (argv[1]) and hands
  // Start a forwarder to the host the test owns.
  int Start(std::vector<std::string> argv) {
    StartEnvironment environment;
    environment.dialer_for = [this](const std::string& port) {
      dialed_port = port;
      return std::make_unique<DialerRef>(host);
    };
    environment.print = [this](std::string_view text) { printed += text; };
    environment.pause = [this] { ++pauses; };
    return StartWith(plugin, argv, environment);
  }

  // The host connection is owned by the test, so Start gets a forwarder.
  class DialerRef : public Dialer {
   public:
    explicit DialerRef(Dialer& target) : target_(target) {}
    Status Dial(std::unique_ptr<Stream>* stream) override { return target_.Dial(stream); }

   private:
    Dialer& target_;
  };

  // What the plugin wrote on the connection after the ping.
  const std::string& Sent(size_t connection) { return host.connections().at(connection).written; }

  RecordingPlugin plugin;
  testing::ScriptedDialer host;
  std::string dialed_port;
  std::string printed;
  int pauses = 0;
};

// With only the program path in argv, Start prints the notice and exits with 1 without dialing.
TEST_F(StartTest, RefusesToRunWithoutAPort) {
  EXPECT_EQ(Start({"/path/kx"}), 1);
  EXPECT_EQ(printed, "This cf CLI plugin is not intended to be run on its own\n\n");
  EXPECT_EQ(host.dialed(), 0u);
}

// Start pauses after each of the five refusals, including the last. It then gives up and prints
// only the fifth error.
TEST_F(StartTest, GivesUpAfterFiveFailedAttemptsAndPrintsTheLastError) {
  for (int i = 1; i <= 5; ++i) host.Refuse("dial error " + std::to_string(i));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx"}), 1);
  EXPECT_EQ(dialed_port, "4711");
  EXPECT_EQ(printed, "dial error 5\n");
  EXPECT_EQ(pauses, 5);
  EXPECT_FALSE(plugin.run_args);
}

// The two refusals take connection slots 0 and 1, so the ping answered on the third dial sits at
// index 2. The version question and the plugin's own login question then each get a connection of
// their own.
TEST_F(StartTest, KeepsTryingUntilTheHostAnswers) {
  host.Refuse("not yet");
  host.Refuse("not yet");
  host.Answer("");  // the ping: nothing is sent on it
  host.Answer(BoolReply("IsMinCliVersion", true));
  host.Answer(BoolReply("IsLoggedIn", true));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx"}), 0);
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(Sent(2), "");
  ASSERT_TRUE(plugin.run_args);
}

// The fixture state is reset for each case. Only "SendMetadata" as the sole word after the port
// sends SetPluginMetadata on connection 1. Start exits 0 only when the host answers true. An empty
// reply, which means the host closed, prints "unexpected EOF". Run is never called in any case.
TEST_F(StartTest, SendsTheMetadataAndExitsWithTheHostsVerdict) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
    const char* printed;
  };
  const Case cases[] = {
      {"accepted", BoolReply("SetPluginMetadata", true), 0, ""},
      {"refused", BoolReply("SetPluginMetadata", false), 1, ""},
      {"failed", ErrorReply("SetPluginMetadata", "gob: type mismatch"), 1, "gob: type mismatch\n"},
      {"host gone", "", 1, "unexpected EOF\n"},
  };
  for (const Case& c : cases) {
    RecordingPlugin fresh;
    plugin = fresh;
    host = testing::ScriptedDialer();
    printed.clear();
    host.Answer("");
    host.Answer(c.reply);
    EXPECT_EQ(Start({"/path/kx", "4711", "SendMetadata"}), c.status) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
    EXPECT_FALSE(plugin.run_args) << c.name;
    // The expected bytes come from the same encoder: the request header for the method, followed
    // by the encoded metadata.
    gob::Encoder encoder;
    const std::string request = encoder.RequestHeader("CliRpcCmd.SetPluginMetadata", 0);
    EXPECT_EQ(Sent(1), request + encoder.Metadata(plugin.metadata)) << c.name;
  }
}

// A word after "SendMetadata" turns it into an ordinary command. Run gets every word after the
// port, "SendMetadata" included.
TEST_F(StartTest, TreatsSendMetadataWithMoreWordsAsACommand) {
  host.Answer("");
  host.Answer(BoolReply("IsMinCliVersion", true));
  host.Answer(BoolReply("IsLoggedIn", true));
  EXPECT_EQ(Start({"/path/kx", "4711", "SendMetadata", "more"}), 0);
  ASSERT_TRUE(plugin.run_args);
  EXPECT_EQ(*plugin.run_args, (std::vector<std::string>{"SendMetadata", "more"}));
}

// Connection 1 carries the version question. The third scripted reply is used up by the plugin's
// own IsLoggedIn call inside Run, which is why logged_in comes out true.
TEST_F(StartTest, ChecksTheMinimumVersionThenRunsWithTheWordsAfterThePort) {
  host.Answer("");
  host.Answer(BoolReply("IsMinCliVersion", true));
  host.Answer(BoolReply("IsLoggedIn", true));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx", "group", "list"}), 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(Sent(1), testing::kRequestDefinition + testing::HeaderValue("IsMinCliVersion") +
                         Hex("0b 0c 00 08 36 2e 31 31 2e 37 36 33"));
  ASSERT_TRUE(plugin.run_args);
  EXPECT_EQ(*plugin.run_args, (std::vector<std::string>{"kx", "group", "list"}));
  EXPECT_TRUE(plugin.logged_in);
}

// An old host is not an error here. Start prints the version line, exits with 0 and skips Run.
TEST_F(StartTest, StopsAnOldHostWithTheMinimumVersionLineAndStatusZero) {
  host.Answer("");
  host.Answer(BoolReply("IsMinCliVersion", false));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx", "info"}), 0);
  EXPECT_EQ(printed, "Minimum CLI version 6.11.763 is required to run this plugin command\n\n");
  EXPECT_FALSE(plugin.run_args);
}

TEST_F(StartTest, StopsWhenTheVersionQuestionFails) {
  host.Answer("");
  host.Answer(ErrorReply("IsMinCliVersion", "rpc: can't find method CliRpcCmd.IsMinCliVersion"));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx"}), 1);
  EXPECT_EQ(printed, "rpc: can't find method CliRpcCmd.IsMinCliVersion\n");
  EXPECT_FALSE(plugin.run_args);
}

// A zero minimum sends no version question, so only two dials happen: the ping and the plugin's
// login question.
TEST_F(StartTest, SkipsTheVersionQuestionForAZeroMinimum) {
  plugin.metadata.MinCliVersion = {};
  host.Answer("");
  host.Answer(BoolReply("IsLoggedIn", true));
  EXPECT_EQ(Start({"/path/kx", "4711", "kx"}), 0);
  EXPECT_EQ(host.dialed(), 2u);
  ASSERT_TRUE(plugin.run_args);
}

}  // namespace
}  // namespace kx
