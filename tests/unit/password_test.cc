/*
 * Tests AskForPasswordOnTerminal by running it in a forked child whose standard descriptors are a
 * pseudo-terminal slave, or a pipe through RunInChild. The child runs AskAndShow, which prints the
 * answer in brackets and whether echo is on after the call, so each test can compare the whole
 * output byte for byte. On the terminal side the parent waits for echo to go off before it types,
 * since text typed earlier would be echoed. It keeps draining output while it waits, so the child
 * never blocks on a full terminal buffer.
 */
#include "terminal/password.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "child_process.h"
#include "scoped_colors.h"
#include "terminal/streams.h"

namespace kx {
namespace {

using testing::ScopedColors;

// A child process whose standard descriptors are the slave side of a
// pseudo-terminal; the test types on the master side and watches the
// terminal's echo flag through the slave, which it also keeps open.
class PseudoTerminalChild {
 public:
  explicit PseudoTerminalChild(const std::function<void()>& body) {
    // Flushes stdio buffers before forking so that output the runner has buffered is not written a
    // second time by the child.
    std::fflush(nullptr);
    // If openpty fails, pid_ stays -1, so started() is false and the destructor closes nothing it
    // did not open.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Puts the child in a session of its own, apart from the test runner's.
      setsid();
      dup2(slave_, 0), dup2(slave_, 1), dup2(slave_, 2);
      close(master_), close(slave_);
      body();
      // Uses _exit rather than exit so that the forked copy of the test runner does not run its
      // exit handlers or flush its inherited buffers.
      _exit(0);
    }
  }
  ~PseudoTerminalChild() {
    // Kills and reaps only a child that WaitForExit has not already reaped; killing first keeps
    // waitpid from blocking on a child still waiting for input.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  bool EchoOn() const {
    termios attributes;
    // Also false when tcgetattr fails. The slave is the parent's own descriptor, so this still
    // works after the child has exited, as the first test needs.
    return tcgetattr(slave_, &attributes) == 0 && (attributes.c_lflag & ECHO) != 0;
  }

  // Reads output until the condition holds; false after five seconds.
  bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Draining output between checks keeps the child from blocking on a full terminal buffer
      // while the condition is awaited.
      ReadAvailable(20);
    }
    return true;
  }

  void Type(const std::string& text) {
    // A failed ASSERT_EQ here only returns from Type; the test goes on with the failure recorded.
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits for the child's end and reads what remains of its output.
  int WaitForExit() {
    int status = 0;
    // Reaping with WNOHANG inside WaitUntil keeps output flowing while waiting, instead of
    // blocking in waitpid while the child is stuck on a full buffer.
    WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    exited_ = true;
    // The parent still holds the slave, so the master never reaches end of file; a zero timeout
    // takes only what is already there.
    ReadAvailable(0);
    return status;
  }

  const std::string& output() const { return output_; }
  size_t Count(const std::string& needle) const {
    size_t count = 0;
    // Restarts one byte after each hit, so overlapping occurrences count: "aa" in "aaa" gives 2.
    for (size_t at = output_.find(needle); at != std::string::npos;
         at = output_.find(needle, at + 1))
      ++count;
    return count;
  }

 private:
  void ReadAvailable(int timeout_ms) {
    pollfd readable = {master_, POLLIN, 0};
    // Only the first poll waits timeout_ms; once data arrives the timeout drops to zero, so the
    // loop stops as soon as nothing more is pending.
    while (poll(&readable, 1, timeout_ms) > 0) {
      char buffer[1024];
      ssize_t n = read(master_, buffer, sizeof buffer);
      // Stops on end of file or on a read error.
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
      timeout_ms = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

void AskAndShow(const std::string& prompt) {
  std::string answer = AskForPasswordOnTerminal(prompt);
  termios attributes;
  // Reads the echo flag from descriptor 0 after the call has returned; on a pipe tcgetattr fails
  // and echo reads as off.
  bool echo = tcgetattr(0, &attributes) == 0 && (attributes.c_lflag & ECHO) != 0;
  // The brackets make any leading or trailing whitespace left in the answer visible.
  WriteStdout("[" + answer + "] echo " + (echo ? "on" : "off") + "\n");
}

TEST(Password, EchoIsOffWhileTheLineIsTypedAndOnAfterwards) {
  ScopedColors on(true);
  PseudoTerminalChild child([] { AskAndShow("Password"); });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitUntil([&] { return !child.EchoOn(); })) << child.output();
  // The leading spaces, the trailing space and the tab are all gone from the answer shown, and
  // none of the typed text appears in the output.
  child.Type("  s3cret \t\n");
  int status = child.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The terminal turns "\n" into "\r\n"; the typed text never shows.
  EXPECT_EQ(child.output(), "\r\nPassword\x1B[1;36m>\x1B[0m \r\n[s3cret] echo on\r\n");
  EXPECT_TRUE(child.EchoOn());
}

TEST(Password, InterruptRestoresEchoAndExitsTwo) {
  ScopedColors off(false);
  PseudoTerminalChild child([] { AskAndShow("Password"); });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitUntil([&] { return !child.EchoOn(); }));
  child.Type("half");
  // The signal arrives while the line is half typed; the child must still restore echo and exit
  // with status 2, and its output stops right after the prompt.
  kill(child.pid(), SIGINT);
  int status = child.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_TRUE(child.EchoOn());
  EXPECT_EQ(child.output(), "\r\nPassword> ");
}

TEST(Password, TwoCallsBehaveAlikeAndLaterSignalsAreNotCaught) {
  ScopedColors off(false);
  PseudoTerminalChild child([] {
    AskAndShow("First");
    AskAndShow("Second");
    raise(SIGTERM);  // the watcher is gone: the default action ends us
    _exit(0);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitUntil([&] { return !child.EchoOn(); }));
  child.Type("one\n");
  // Waiting for the second prompt and for echo to go off again keeps "two" from being typed while
  // echo is back on between the two calls.
  ASSERT_TRUE(child.WaitUntil([&] { return child.Count("Second> ") == 1 && !child.EchoOn(); }))
      << child.output();
  child.Type("two\n");
  int status = child.WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(child.output(), "\r\nFirst> \r\n[one] echo on\r\n\r\nSecond> \r\n[two] echo on\r\n");
}

TEST(Password, InputFromAPipeIsReadAsItComes) {
  ScopedColors off(false);
  // Only the first line is taken; "next" stays unread.
  auto run = testing::RunInChild([] { AskAndShow("P"); }, " word \nnext\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nP> \n[word] echo off\n");  // a pipe has no echo to turn on
}

TEST(Password, InputEndingWithoutNewlineGivesTheEmptyText) {
  ScopedColors off(false);
  // Without a newline no line is complete, so the answer is empty.
  auto run = testing::RunInChild([] { AskAndShow("P"); }, "word");
  EXPECT_EQ(run.output, "\nP> \n[] echo off\n");
}

TEST(Password, WithoutSttyNothingIsReadAndEchoStays) {
  ScopedColors off(false);
  PseudoTerminalChild child([] {
    // The stty path does not exist: the prompt is printed but nothing is read, so the child ends
    // without any typing.
    std::string answer = AskForPasswordOnTerminal("P", "/nonexistent/stty");
    WriteStdout("[" + answer + "]\n");
  });
  ASSERT_TRUE(child.started());
  int status = child.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(child.output(), "\r\nP> []\r\n");
  // Echo was never turned off.
  EXPECT_TRUE(child.EchoOn());
}

}  // namespace
}  // namespace kx
