/*
 * Tests a command-line flag parser: a table of word lists is parsed into one fixed set of group
 * options, and each outcome is flattened to one string, so values, leftover words, errors and help
 * requests compare with a single EXPECT_EQ. Each option is registered on a FlagSet that hands back
 * a reference to its stored value, which is read after Parse. Other tests check the byte-sorted
 * usage text, that registering a name twice throws, and that ParseOrExit prints to standard error
 * and throws CommandExit with status 2.
 */
#include "platform/flags/flag_set.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/status/command_exit.h"

namespace kx {
namespace {

using Words = std::vector<std::string>;

// Brackets the words, space-separated, so an empty list reads "[]" and {"img", "cmd"} reads "[img
// cmd]"; an empty first word leaves text empty, so no separator goes before the second.
std::string Joined(const Words& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return "[" + text + "]";
}

// The options of `group create`: every kind, long and short names, repeatables.
struct GroupCreateOptions {
  // The name given here heads the usage text, as "Usage of plugin_command:".
  FlagSet set{"plugin_command"};
  const std::string& name = set.String("name", "", "Group Name");
  // With five arguments an option gets a long and a short name sharing one value, then its
  // default, then the usage line for the long name and for the short one; the three-argument form
  // has no short name.
  const std::string& hostname = set.String("hostname", "n", "", "HostName", "HostName");
  const std::string& domain = set.String("domain", "d", "", "Domain", "Domain");
  const int64_t& memory = set.Int("memory", "m", 256, "Memory", "Memory(shorthand)");
  // Strings takes no default and starts empty; every use of either name appends one word.
  const Words& env = set.Strings("env", "e", "Env Variables", "Env Variables(shorthand)");
  const std::string& env_file = set.String("env-file", "", "Env Variables File");
  const std::string& publish =
      set.String("publish", "p", "", "publish port", "publish port(shorthand)");
  const Words& volume = set.Strings("volume", "v", "Vol", "Vol(shorthand)");
  // A numeric-looking default such as "0" stays a string, and the usage text quotes it.
  const std::string& min = set.String("min", "0", "Minimum Instances");
  const std::string& max = set.String("max", "", "Maximum Instances");
  const std::string& desired = set.String("desired", "2", "Desired Instances");
  const bool& autorecovery = set.Bool("auto", false, "auto-recovery");
  const std::string& bind = set.String("bind", "", "App");

  // Only some fields are printed; the others are registered so that their names are defined for
  // parsing and listed in the usage text.
  std::string Values() const {
    return "name=" + name + " hostname=" + hostname + " memory=" + std::to_string(memory) +
           " env=" + Joined(env) + " volume=" + Joined(volume) + " desired=" + desired +
           " auto=" + (autorecovery ? "true" : "false");
  }
};

// The printed values when no word sets an option.
constexpr char kDefaults[] = "name= hostname= memory=256 env=[] volume=[] desired=2 auto=false";

// Only one of values and error is meant for a row, chosen by whether error is empty.
struct ParseCase {
  Words words;
  std::string values;  // after a successful parse
  Words rest;
  std::string error;  // set for a failing parse
};

// Reads a case's words and describes what came out, so a table row can say it.
std::string Outcome(const ParseCase& c) {
  GroupCreateOptions options;
  Words rest;
  // The help status is compared first, so a help request reads "help" rather than reaching the
  // error or success branch.
  Status parsed = options.set.Parse(c.words, &rest);
  if (parsed == FlagSet::HelpRequested()) return "help";
  if (!parsed.ok()) return "error: " + parsed.message();
  return options.Values() + " rest=" + Joined(rest);
}

// Builds the string Outcome should give for the row, so a mismatch shows both sides on one line.
std::string Expected(const ParseCase& c) {
  if (!c.error.empty()) return "error: " + c.error;
  return c.values + " rest=" + Joined(c.rest);
}

TEST(FlagSet, ParsesLikeGo) {
  // Renders the defaults with only memory changed, for the integer rows.
  auto memory = [](const char* value) {
    return std::string("name= hostname= memory=") + value +
           " env=[] volume=[] desired=2 auto=false";
  };
  // Integers take decimal, 0x or 0X hexadecimal, or leading-zero octal, with one optional sign:
  // 0x100 and 0400 both give 256 and 0X1f gives 31, while 08 is not octal and fails. The lowest
  // int64 parses, but one past the highest or a hex value over 64 bits is out of range. A string
  // option takes the next word even when it starts with dashes, and an unknown flag is named with
  // one dash however it was typed.
  const ParseCase cases[] = {
      {{}, kDefaults, {}, ""},
      {{"--name", "web", "img", "cmd"},
       "name=web hostname= memory=256 env=[] volume=[] desired=2 auto=false",
       {"img", "cmd"},
       ""},
      {{"-name=web=1"},
       "name=web=1 hostname= memory=256 env=[] volume=[] desired=2 auto=false",
       {},
       ""},
      {{"--name", "--weird"},
       "name=--weird hostname= memory=256 env=[] volume=[] desired=2 auto=false",
       {},
       ""},
      {{"-desired="}, "name= hostname= memory=256 env=[] volume=[] desired= auto=false", {}, ""},
      // Long and short names share one value; the last one wins.
      {{"-n", "h1", "--hostname", "h2"},
       "name= hostname=h2 memory=256 env=[] volume=[] desired=2 auto=false",
       {},
       ""},
      // Each use of either name of a repeatable option appends.
      {{"-e", "A=1", "--env", "B=2", "-e=C=3", "-v", "a:/a"},
       "name= hostname= memory=256 env=[A=1 B=2 C=3] volume=[a:/a] desired=2 auto=false",
       {},
       ""},
      // A boolean never takes the next word.
      {{"--auto", "false"},
       "name= hostname= memory=256 env=[] volume=[] desired=2 auto=true",
       {"false"},
       ""},
      {{"-auto=T", "-auto=0"}, kDefaults, {}, ""},
      {{"-auto=True"}, "name= hostname= memory=256 env=[] volume=[] desired=2 auto=true", {}, ""},
      // Parsing stops at a plain word, a lone "-" or after "--".
      {{"img", "--name", "x"}, kDefaults, {"img", "--name", "x"}, ""},
      {{"-", "--name", "x"}, kDefaults, {"-", "--name", "x"}, ""},
      {{"--", "--name", "x"}, kDefaults, {"--name", "x"}, ""},
      {{"-m", "0x100"}, memory("256"), {}, ""},
      {{"--memory=0400"}, memory("256"), {}, ""},
      {{"-m=0X1f"}, memory("31"), {}, ""},
      {{"-m=-12"}, memory("-12"), {}, ""},
      {{"-m=+0"}, memory("0"), {}, ""},
      {{"-m=-9223372036854775808"}, memory("-9223372036854775808"), {}, ""},
      {{"-m", "abc"}, "", {}, "invalid value \"abc\" for flag -m: parse error"},
      {{"-m=08"}, "", {}, "invalid value \"08\" for flag -m: parse error"},
      {{"-m=0x"}, "", {}, "invalid value \"0x\" for flag -m: parse error"},
      {{"-m="}, "", {}, "invalid value \"\" for flag -m: parse error"},
      // Only decimal, hexadecimal and octal: no binary, no "0o", no "_".
      {{"-m=0b101"}, "", {}, "invalid value \"0b101\" for flag -m: parse error"},
      {{"-m=0O17"}, "", {}, "invalid value \"0O17\" for flag -m: parse error"},
      {{"-m=1_000"}, "", {}, "invalid value \"1_000\" for flag -m: parse error"},
      {{"-m=0x_ff"}, "", {}, "invalid value \"0x_ff\" for flag -m: parse error"},
      {{"-m=_1"}, "", {}, "invalid value \"_1\" for flag -m: parse error"},
      {{"-m=+-1"}, "", {}, "invalid value \"+-1\" for flag -m: parse error"},
      {{"--memory=9223372036854775808"},
       "",
       {},
       "invalid value \"9223372036854775808\" for flag -memory: value out of range"},
      {{"-m=0x10000000000000000"},
       "",
       {},
       "invalid value \"0x10000000000000000\" for flag -m: value out of range"},
      {{"-m=\x01"}, "", {}, "invalid value \"\\x01\" for flag -m: parse error"},
      {{"-auto=yes"}, "", {}, "invalid boolean value \"yes\" for -auto: parse error"},
      {{"--auto="}, "", {}, "invalid boolean value \"\" for -auto: parse error"},
      {{"-x"}, "", {}, "flag provided but not defined: -x"},
      {{"--x=1", "--name", "n"}, "", {}, "flag provided but not defined: -x"},
      {{"---x"}, "", {}, "bad flag syntax: ---x"},
      {{"-=x"}, "", {}, "bad flag syntax: -=x"},
      {{"--=x"}, "", {}, "bad flag syntax: --=x"},
      {{"--name"}, "", {}, "flag needs an argument: -name"},
      {{"-n", "h", "-e"}, "", {}, "flag needs an argument: -e"},
  };
  // The words go into the failure message, since a row carries no other label.
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Outcome(c), Expected(c)) << "words " << Joined(c.words);
  }
}

TEST(FlagSet, HelpUnlessDefined) {
  // -h or -help, with one or two dashes, with a value, or after other options and ahead of an
  // undefined one, asks for help when the set defines neither name.
  for (const Words& words : {Words{"-h"}, Words{"--h"}, Words{"-help"}, Words{"--help=1"},
                             Words{"--name", "x", "-h", "-undefined"}}) {
    EXPECT_EQ(Outcome({words, "", {}, ""}), "help") << Joined(words);
  }
  // Once the set defines h itself, -h sets that option instead of asking for help.
  FlagSet set("own_h");
  const bool& h = set.Bool("h", false, "an option of its own");
  Words rest;
  EXPECT_EQ(set.Parse({"-h"}, &rest), Status::OK());
  EXPECT_TRUE(h);
}

// Names sort by bytes, so -d comes before -desired and -domain, and -env before -env-file; each
// name has its own line with its default, quoted for strings, bare for booleans and integers, and
// empty for repeatables.
TEST(FlagSet, UsageListsEveryNameInByteOrder) {
  GroupCreateOptions options;
  EXPECT_EQ(options.set.Usage(),
            "Usage of plugin_command:\n"
            "  -auto=false: auto-recovery\n"
            "  -bind=\"\": App\n"
            "  -d=\"\": Domain\n"
            "  -desired=\"2\": Desired Instances\n"
            "  -domain=\"\": Domain\n"
            "  -e=: Env Variables(shorthand)\n"
            "  -env=: Env Variables\n"
            "  -env-file=\"\": Env Variables File\n"
            "  -hostname=\"\": HostName\n"
            "  -m=256: Memory(shorthand)\n"
            "  -max=\"\": Maximum Instances\n"
            "  -memory=256: Memory\n"
            "  -min=\"0\": Minimum Instances\n"
            "  -n=\"\": HostName\n"
            "  -name=\"\": Group Name\n"
            "  -p=\"\": publish port(shorthand)\n"
            "  -publish=\"\": publish port\n"
            "  -v=: Vol(shorthand)\n"
            "  -volume=: Vol\n");

  // Registration order does not matter: stdout is defined first yet listed after stderr.
  FlagSet logs("log_command");
  logs.Bool("stdout", true, "get output log, default");
  logs.Bool("stderr", false, "get error log");
  EXPECT_EQ(logs.Usage(),
            "Usage of log_command:\n"
            "  -stderr=false: get error log\n"
            "  -stdout=true: get output log, default\n");
}

TEST(FlagSet, RedefiningANameIsAProgrammingError) {
  FlagSet set("plugin_command");
  set.String("name", "", "Group Name");
  // Reusing a name throws std::logic_error even when the second registration has another type.
  EXPECT_THROW(set.Bool("name", false, "again"), std::logic_error);
}

TEST(FlagSet, ParseOrExitPrintsOnStandardErrorAndEndsWithStatusTwo) {
  FlagSet set("plugin_command");
  set.Bool("f", false, "force delete");
  const struct {
    Words words;
    std::string printed;
  } cases[] = {
      {{"-x"},
       "flag provided but not defined: -x\nUsage of plugin_command:\n  -f=false: force delete\n"},
      {{"--help"}, "Usage of plugin_command:\n  -f=false: force delete\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // The -1 stays if nothing is thrown, so a ParseOrExit that returns fails the status check.
    int status = -1;
    try {
      // ParseOrExit does not end the process here; it throws CommandExit, whose status is caught
      // below.
      set.ParseOrExit(c.words);
    } catch (const CommandExit& ending) {
      status = ending.status();
    }
    // An undefined flag prints its error line and then the usage, while help prints only the
    // usage; both end with status 2.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.words[0];
    EXPECT_EQ(status, 2) << c.words[0];
  }
  // On success it returns the words after the options; -f is a boolean, so it does not take "web".
  EXPECT_EQ(set.ParseOrExit({"-f", "web", "x"}), (Words{"web", "x"}));
}

}  // namespace
}  // namespace kx
