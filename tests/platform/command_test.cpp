/*
 * Runs real shell scripts through plat::Command and checks what it reports. A command is started
 * in Read mode, where its output is kept, or in Feed mode, where write passes input to it; finish
 * then waits up to a time limit and tells how it ended. start and write give 0 or an errno value,
 * while the command's own failure shows only in the End from finish. The scripts are run by
 * relative path, so a test that uses one makes its WorkDir first.
 */
#include "platform/printer/command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/work_dir.h"

namespace {

using plat::Command;
using namespace std::chrono_literals;

// A script in the work directory, run by its path.
std::string script(const std::string& name, const std::string& body) {
  WorkDir::write(name, "#!/bin/sh\n" + body);
  chmod(name.c_str(), 0755);
  return "./" + name;
}

// True once the process is gone (or only a zombie no one reaps).
bool gone(pid_t pid) {
  // Signal 0 only asks whether the process exists. A failure such as EPERM still means that it
  // does, so ESRCH alone counts as gone.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  // If the process vanishes before this read, state stays empty and the answer is false; the next
  // call then gets ESRCH from kill.
  stat >> pid_text >> name >> state;
  return state == "Z" || state == "X";
}

// Polls because the process asked about is a grandchild of the test, not one it can wait for
// directly.
bool gone_soon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Command, ReadModeKeepsTheOutputAndHowItEnded) {
  struct Case {
    const char* body;
    Command::End::Kind kind;
    int code;
    const char* output;
  } cases[] = {
      {"echo one; echo two; exit 3\n", Command::End::Exited, 3, "one\ntwo\n"},
      {"printf done\n", Command::End::Exited, 0, "done"},
      {"echo half; kill -SEGV $$\n", Command::End::Signalled, SIGSEGV, "half\n"},
  };
  WorkDir dir;
  for (const Case& c : cases) {
    Command cmd;
    ASSERT_EQ(cmd.start({script("run", c.body)}, Command::Mode::Read), 0);
    const Command::End end = cmd.finish(5s);
    EXPECT_EQ(end.kind, c.kind) << c.body;
    EXPECT_EQ(end.code, c.code) << c.body;
    EXPECT_EQ(end.ok(), c.kind == Command::End::Exited && c.code == 0) << c.body;
    EXPECT_EQ(cmd.output(), c.output) << c.body;
  }
}

TEST(Command, FeedModeHandsTheInputOverAndEndsIt) {
  WorkDir dir;
  Command c;
  ASSERT_EQ(c.start({script("keep", "cat > kept\n")}, Command::Mode::Feed), 0);
  const std::string input(200000, 'x');  // more than a pipe holds
  EXPECT_EQ(c.write(input, 1000ms), 0);
  EXPECT_TRUE(c.finish(5s).ok());
  EXPECT_EQ(WorkDir::read("kept"), input);
}

TEST(Command, ArgumentsArePassedAsTheyAreNeverThroughAShell) {
  WorkDir dir;
  Command c;
  const std::string odd = "-n $(touch hacked); `touch hacked` \"quoted\" * ;";
  ASSERT_EQ(c.start({script("args", "for a in \"$@\"; do printf '%s|' \"$a\"; done\n"), odd, "-x"},
                    Command::Mode::Read),
            0);
  EXPECT_TRUE(c.finish(5s).ok());
  // The script prints a bar after each argument, so the two bars show that odd arrived whole, not
  // split at its blanks.
  EXPECT_EQ(c.output(), odd + "|-x|");
  EXPECT_FALSE(WorkDir::exists("hacked"));
}

TEST(Command, EnvironmentEntriesReplaceOrAdd) {
  WorkDir dir;
  ScopedEnv env;
  env.set("LC_ALL", "xx_XX.UTF-8");
  env.set("TALLY_TEST_KEPT", "kept");
  Command c;
  ASSERT_EQ(c.start({script("env", "echo \"$LC_ALL $TALLY_TEST_KEPT $TALLY_TEST_NEW\"\n")},
                    Command::Mode::Read, {"LC_ALL=C", "TALLY_TEST_NEW=new"}),
            0);
  EXPECT_TRUE(c.finish(5s).ok());
  EXPECT_EQ(c.output(), "C kept new\n");
}

TEST(Command, AMissingProgramDoesNotStart) {
  Command c;
  EXPECT_EQ(c.start({"tally-no-such-program"}, Command::Mode::Read), ENOENT);
  EXPECT_FALSE(c.running());
  EXPECT_EQ(c.finish(1s).kind, Command::End::NotStarted);
}

TEST(Command, TheTimeLimitEndsTheCommandAndAllItStarted) {
  WorkDir dir;
  Command c;
  // The script leaves a child behind that holds the output open.
  ASSERT_EQ(c.start({script("hang", "sleep 60 & echo $! > child; echo started; wait\n")},
                    Command::Mode::Read),
            0);
  Command::End end = c.finish(300ms);
  EXPECT_EQ(end.kind, Command::End::TimedOut);
  EXPECT_EQ(c.output(), "started\n");
  // The script writes child before it echoes "started", so the output check above also shows that
  // the file is there to read.
  EXPECT_TRUE(gone_soon(std::stoi(WorkDir::read("child"))));
}

TEST(Command, AReaderThatStopsGivesEpipeNotTheSignal) {
  WorkDir dir;
  Command c;
  ASSERT_EQ(c.start({script("quit", "exit 0\n")}, Command::Mode::Feed), 0);
  int err = 0;
  // The script may still be running at the first write, and the pipe can take data nobody reads,
  // so writing goes on until an error comes.
  for (int i = 0; i < 100 && err == 0; ++i) err = c.write(std::string(65536, 'x'), 1000ms);
  EXPECT_EQ(err, EPIPE);
  EXPECT_TRUE(c.finish(5s).ok());
}

TEST(Command, AReaderThatTakesNothingStallsTheWrite) {
  WorkDir dir;
  Command c;
  // exec puts sleep in the shell's place; it never reads its input, so the pipe fills and the rest
  // of the write waits until its limit.
  ASSERT_EQ(c.start({script("still", "exec sleep 60\n")}, Command::Mode::Feed), 0);
  EXPECT_EQ(c.write(std::string(200000, 'x'), 200ms), ETIMEDOUT);
  EXPECT_EQ(c.finish(100ms).kind, Command::End::TimedOut);
}

}  // namespace
