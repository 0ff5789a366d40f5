/*
 * Checks the UI's line output with and without colour, the ways it ends a command, and its
 * prompts. Failed throws CommandAbort, and the usage failures throw CommandExit. Ask and Confirm
 * read standard input, so they run in a child process fed with scripted input.
 */
#include "terminal/ui.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "child_process.h"
#include "scoped_colors.h"
#include "terminal/streams.h"

namespace kx {
namespace {

using testing::RunInChild;
using testing::ScopedColors;

// Records every write separately, to see both the bytes and how many writes.
class RecordingWriter : public Writer {
 public:
  // Each write is kept as its own element, so a test can count writes as well as read the bytes.
  void Write(std::string_view text) override { writes.emplace_back(text); }
  std::string All() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  std::deque<std::string> writes;
};

class NoInput : public LineSource {
 public:
  // Always reports that input has ended.
  std::optional<std::string> ReadLine() override { return std::nullopt; }
};

class UITest : public ::testing::Test {
 protected:
  NoInput in_;
  RecordingWriter out_;
  // This member is declared after in_ and out_, so both already exist when NewUI is handed them.
  std::unique_ptr<UI> ui_ = NewUI(in_, out_);
};

// Each call is exactly one write ending in a newline. Only the format string is read for
// directives: "%%" gives "%", and arguments that contain "%d" or "%s" come out as they are.
TEST_F(UITest, LinesWithColoursOff) {
  ScopedColors off(false);
  ui_->Say("%s has %d%%", "web", 5);
  ui_->Warn("%v", "100%d done");
  ui_->Prompt("next %s", "x%s");
  ui_->Ok();
  EXPECT_EQ(out_.All(), "web has 5%\n100%d done\nnext x%s\nOK\n");
  EXPECT_EQ(out_.writes.size(), 4u);
}

TEST_F(UITest, LinesWithColoursOn) {
  ScopedColors on(true);
  ui_->Say("plain %s", "text");
  ui_->Warn("careful");
  ui_->Prompt("hint");
  ui_->Ok();
  EXPECT_EQ(out_.All(),
            "plain text\n"
            "\x1B[1;35mcareful\x1B[0m\n"
            "\x1B[1;36mhint\x1B[0m\n"
            "\x1B[1;32mOK\x1B[0m\n");
}

// Failed writes only the FAILED line. The filled message is not printed; it travels in the thrown
// CommandAbort.
TEST_F(UITest, FailedPrintsFailedAndCarriesTheFilledMessage) {
  ScopedColors on(true);
  try {
    ui_->Failed("could not %s: %s", "load", "100%d of %s");
    FAIL() << "Failed returned";
  } catch (const CommandAbort& abort) {
    EXPECT_EQ(abort.message(), "could not load: 100%d of %s");
  }
  EXPECT_EQ(out_.All(), "\x1B[1;31mFAILED\x1B[0m\n");
}

// While a QuietFailures lives, Failed writes nothing. FailedReport builds the FAILED line plus the
// message, and does not read "%" in that message as a directive. Once the scope ends, Failed
// prints again.
TEST_F(UITest, QuietFailuresLeaveTheReportToTheCatcher) {
  ScopedColors on(true);
  {
    QuietFailures quiet;
    EXPECT_THROW(ui_->Failed("lost %s", "task"), CommandAbort);
    EXPECT_EQ(out_.All(), "");
  }
  EXPECT_EQ(FailedReport("lost 100%"), "\x1B[1;31mFAILED\x1B[0m\nlost 100%\n");
  EXPECT_THROW(ui_->Failed("loud"), CommandAbort);
  EXPECT_EQ(out_.All(), "\x1B[1;31mFAILED\x1B[0m\n");
}

TEST_F(UITest, TableWritesToTheUIsWriter) {
  ScopedColors off(false);
  auto table = ui_->MakeTable({"A"});
  table->Add({"x"});
  table->Print();
  EXPECT_EQ(out_.All(), "A   \nx   \n");
}

// The status a UI ending asks for; -1 when the call returned.
template <typename Call>
int EndingStatus(Call call) {
  // Returns -2 for CommandAbort, the carried status for CommandExit, and -1 when the call returns
  // normally.
  try {
    call();
  } catch (const CommandAbort&) {
    return -2;  // a failure, not a usage error
  } catch (const CommandExit& ending) {
    EXPECT_EQ(ending.output(), "") << "the block is printed by the UI itself";
    return ending.status();
  }
  return -1;
}

// The usage line is indented three spaces and filled from the format, while "GROUP%d", an
// argument, is left as it is.
TEST_F(UITest, FailedWithUsagePrintsSixLinesAndEndsWithStatusOne) {
  ScopedColors on(true);  // the block is never coloured
  EXPECT_EQ(EndingStatus([&] { ui_->FailedWithUsage("%s group rm %s", "cf kx", "GROUP%d"); }), 1);
  EXPECT_EQ(
      out_.All(),
      "Incorrect Usage.\n"
      "The command options or arguments were specified incorrectly. Review the following usage "
      "information and try entering the command again.\n"
      "\n"
      "USAGE:\n"
      "   cf kx group rm GROUP%d\n"
      "\n");
}

// The help text is copied after the blank line that follows the fixed sentence, and one more
// newline is added after it.
TEST_F(UITest, FailWithUsagePrintsTheCommandHelp) {
  ScopedColors off(false);
  EXPECT_EQ(EndingStatus([&] { ui_->FailWithUsage("NAME:\n   ip - manage addresses\n"); }), 1);
  EXPECT_EQ(out_.All().substr(0, 17), "Incorrect Usage.\n");
  EXPECT_TRUE(out_.All().ends_with("again.\n\nNAME:\n   ip - manage addresses\n\n")) << out_.All();
}

// The prompt comes after an empty line, followed by a coloured ">" and a space. Unlike
// TrimAsciiSpace, the answer loses its no-break space as well as blanks and tab. Since the input
// is not echoed, Say's text follows on the prompt's line.
TEST(Ask, TrimsTheAnswerAndShowsThePromptOnStandardOutput) {
  ScopedColors on(true);
  auto run = RunInChild([] { StdUI().Say("[%s]", StdUI().Ask("Name %s", "please")); },
                        "  \xC2\xA0web 1\t \nrest\n");
  EXPECT_EQ(run.output, "\nName please\x1B[1;36m>\x1B[0m [web 1]\n");
}

// Text with no newline before input ends is not taken as an answer.
TEST(Ask, InputEndingBeforeANewlineGivesTheEmptyText) {
  ScopedColors off(false);
  auto run = RunInChild([] { StdUI().Say("[%s]", StdUI().Ask("Q")); }, "partial");
  EXPECT_EQ(run.output, "\nQ> []\n");
}

// The answer is trimmed and compared to y and yes in any case. "yes" with no newline is false,
// just as Ask then gives the empty text.
TEST(Confirm, AcceptsOnlyYAndYesInAnyCase) {
  ScopedColors off(false);
  struct Case {
    const char* input;
    bool expected;
  } cases[] = {{"  Yes \n", true}, {"y\n", true},   {"YES\n", true},
               {"ye\n", false},    {"no\n", false}, {"yes", false}};
  for (const Case& c : cases) {
    auto run = RunInChild([] { StdUI().Say("%t", StdUI().Confirm("Sure?")); }, c.input);
    EXPECT_EQ(run.output, std::string("\nSure?> ") + (c.expected ? "true" : "false") + "\n")
        << c.input;
  }
}

// The second Ask still finds "two", so the first did not use up more than its own line. Each
// prompt again starts with an empty line.
TEST(Ask, ReadsNoFurtherThanItsLine) {
  ScopedColors off(false);
  auto run = RunInChild(
      [] {
        std::string first = StdUI().Ask("1");
        std::string second = StdUI().Ask("2");
        StdUI().Say("%s|%s", first, second);
      },
      "one\ntwo\n");
  EXPECT_EQ(run.output, "\n1> \n2> one|two\n");
}

}  // namespace
}  // namespace kx
