/*
 * Exercises RunChild, LookPath and GoSignalName. Shell and Captured build ChildCommand values that
 * run /bin/sh or capture standard output. RunChild returns a Status whose message states how the
 * child ended, and fills a ChildResult with the ending, the exit status or signal, the captured
 * bytes and a truncation flag. Tests that check what reaches our own standard output run the call
 * inside testing::RunInChild and compare that child's output.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"

namespace kx {
namespace {

ChildCommand Shell(const std::string& script) {
  ChildCommand command;
  command.program = "/bin/sh";
  // args starts with argv[0], so the script follows "-c" as the shell expects.
  command.args = {"sh", "-c", script};
  return command;
}

// Takes the command by value and returns the changed copy, leaving the caller's command as it was.
ChildCommand Captured(ChildCommand command) {
  command.output = ChildOutput::kCapture;
  return command;
}

// What the child left behind, for the tests that do not look at its ending.
ChildResult ResultOf(const ChildCommand& command) {
  ChildResult result;
  (void)RunChild(command, &result);
  return result;
}

TEST(RunChild, ArgumentsReachTheProgramAsTheyStand) {
  ChildCommand echo;
  echo.program = "echo";
  // Double spaces, a variable, backquotes, a semicolon and a glob all reach echo unchanged, so no
  // shell sits between RunChild and the program; echo itself is found through PATH.
  echo.args = {"echo", "a  b", "$HOME", "`id`;", "*"};
  ChildResult result;
  EXPECT_EQ(RunChild(Captured(echo), &result), Status::OK());
  EXPECT_EQ(result.captured, "a  b $HOME `id`; *\n");
}

TEST(RunChild, ReportsHowTheChildEndedInGosWords) {
  ChildResult exited;
  EXPECT_EQ(RunChild(Shell("exit 3"), &exited).message(), "exit status 3");
  EXPECT_EQ(exited.ending, ChildResult::Ending::kExited);
  EXPECT_EQ(exited.exit_status, 3);

  ChildResult killed;
  // $$ is the shell's own pid, so the shell kills itself and the ending is a signal rather than an
  // exit.
  EXPECT_EQ(RunChild(Shell("kill -KILL $$"), &killed).message(), "signal: killed");
  EXPECT_EQ(killed.ending, ChildResult::Ending::kSignaled);
  EXPECT_EQ(killed.signal, SIGKILL);

  ChildCommand missing;
  missing.program = "kx-test-no-such-program";
  ChildResult not_found;
  EXPECT_EQ(RunChild(missing, &not_found).message(),
            "exec: \"kx-test-no-such-program\": executable file not found in $PATH");
  EXPECT_EQ(not_found.ending, ChildResult::Ending::kNotStarted);

  // A bare name is searched in PATH, while a path with a slash is tried directly and gives a
  // different message; both count as not started.
  missing.program = "/nonexistent/stty";
  EXPECT_EQ(RunChild(missing, &not_found).message(),
            "fork/exec /nonexistent/stty: no such file or directory");
  EXPECT_EQ(not_found.ending, ChildResult::Ending::kNotStarted);
}

TEST(RunChild, FeedsInputWhileCapturingWithoutStalling) {
  ChildCommand cat;
  cat.program = "cat";
  cat.input = ChildInput::kText;
  cat.input_text = std::string(3 << 20, 'x') + "end";  // larger than any pipe buffer
  ChildResult result;
  // If RunChild wrote all the input before reading, cat would fill its output pipe and stop
  // reading, and both sides would stall; equal captured text shows that writing and reading
  // interleave.
  EXPECT_EQ(RunChild(Captured(cat), &result), Status::OK());
  EXPECT_EQ(result.captured, cat.input_text);
}

TEST(RunChild, ChildThatIgnoresItsInputDoesNotHurtUs) {
  // The child closes its standard input and exits before reading any of the 1 MiB offered;
  // RunChild still returns OK and the test process survives the failed writes.
  ChildCommand command = Shell("exec 0<&-; exit 0");
  command.input = ChildInput::kText;
  command.input_text = std::string(1 << 20, 'x');
  ChildResult result;
  EXPECT_EQ(RunChild(command, &result), Status::OK());
}

TEST(RunChild, StreamChoices) {
  ChildCommand both = Captured(Shell("echo out; echo err >&2; cat"));
  both.error_output = ChildOutput::kCapture;
  // With null input, cat sees end of file at once, so the shell ends; both streams land in one
  // captured string in the order they were written.
  both.input = ChildInput::kNull;
  EXPECT_EQ(ResultOf(both).captured, "out\nerr\n");

  ChildCommand quiet = Shell("echo out; echo err >&2");
  quiet.output = ChildOutput::kNull;
  quiet.error_output = ChildOutput::kNull;
  // Runs inside a child so that anything leaking onto standard output would show in run.output.
  auto run = testing::RunInChild([&] { ResultOf(quiet); });
  EXPECT_EQ(run.output, "");

  // Standard error joins our standard output, in order.
  ChildCommand joined = Shell("echo out; echo err >&2; echo out2");
  joined.error_output = ChildOutput::kOurStdout;
  run = testing::RunInChild([&] { ResultOf(joined); });
  EXPECT_EQ(run.output, "out\nerr\nout2\n");
}

TEST(RunChild, CaptureKeepsAtMostItsLimit) {
  ChildCommand command = Captured(Shell("head -c 100000 /dev/zero"));
  // Of the 100000 zero bytes, only the first 10 are kept, truncated is set, and the call still
  // reports OK.
  command.capture_limit = 10;
  ChildResult result;
  EXPECT_EQ(RunChild(command, &result), Status::OK());
  EXPECT_EQ(result.captured, std::string(10, '\0'));
  EXPECT_TRUE(result.truncated);
}

TEST(RunChild, EnvironmentIsOursOrEmpty) {
  setenv("KX_PROCESS_TEST", "visible", 1);
  ChildCommand env;
  env.program = "/usr/bin/env";
  env.output = ChildOutput::kCapture;
  EXPECT_NE(ResultOf(env).captured.find("KX_PROCESS_TEST=visible\n"), std::string::npos);
  // With an empty environment, env has nothing to print.
  env.empty_environment = true;
  EXPECT_EQ(ResultOf(env).captured, "");
  // Runs even if an expectation above fails, since EXPECT does not end the test.
  unsetenv("KX_PROCESS_TEST");
}

TEST(RunChild, ChildGetsOnlyTheStandardDescriptors) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 50), 50);
  // test -e exits 1 when /proc shows no descriptor 50 for the shell, so the open descriptor was
  // not passed on.
  EXPECT_EQ(ResultOf(Shell("test -e /proc/$$/fd/50")).exit_status, 1);
  close(50);
  close(fd);
}

class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the directory with the pid keeps concurrent runs apart. It holds an executable tool,
    // a non-executable plain and a subdirectory.
    dir_ = std::filesystem::temp_directory_path() / ("kx-lookpath-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "bin" / "subdir");
    MakeFile("bin/tool", 0755);
    MakeFile("bin/plain", 0644);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void MakeFile(const std::string& name, mode_t mode) {
    std::ofstream(dir_ / name) << "#!/bin/sh\n";
    chmod((dir_ / name).c_str(), mode);
  }
  std::filesystem::path dir_;
};

TEST_F(LookPathTest, FindsExecutableRegularFilesOnly) {
  std::string bin = (dir_ / "bin").string();
  std::string path;
  // The first PATH element does not exist and is skipped; the match comes from the second.
  ASSERT_EQ(LookPath("tool", "/nonexistent:" + bin, &path), Status::OK());
  EXPECT_EQ(path, bin + "/tool");
  // A non-executable file, a directory and a missing name all give the same not-found message.
  for (const char* name : {"plain", "subdir", "absent"}) {
    EXPECT_EQ(LookPath(name, bin, &path).message(),
              std::string("exec: \"") + name + "\": executable file not found in $PATH");
  }
  // An empty PATH finds nothing.
  EXPECT_FALSE(LookPath("tool", "", &path).ok());
}

TEST_F(LookPathTest, RefusesAMatchFoundThroughARelativeElement) {
  std::string path;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "bin");
  // The empty element between the colons stands for the current directory, where tool lies, so the
  // match is refused with a message of its own.
  EXPECT_EQ(LookPath("tool", "/nonexistent::/also-not", &path).message(),
            "exec: \"tool\": cannot run executable found relative to current directory");
  EXPECT_FALSE(LookPath("tool", "bin-relative:.", &path).ok());
  EXPECT_EQ(path, "") << "a refused match is not handed out";
  // Restores the working directory; only EXPECTs come before it, so it always runs.
  std::filesystem::current_path(old);
}

TEST(GoSignalName, NamesAsGoDoes) {
  EXPECT_EQ(GoSignalName(SIGINT), "interrupt");
  EXPECT_EQ(GoSignalName(SIGTERM), "terminated");
  EXPECT_EQ(GoSignalName(SIGSEGV), "segmentation fault");
  // A number with no name is shown as "signal N".
  EXPECT_EQ(GoSignalName(40), "signal 40");
}

}  // namespace
}  // namespace kx
