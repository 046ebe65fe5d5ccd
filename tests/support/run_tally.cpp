/*
 * Runs the tally binary in the current directory, either to its end through the shell or as a
 * ChildProcess that a test can kill. Output passes through the files .out and .err, which are read
 * and then removed. On top of these stand helpers that import generated logs, kill runs at random
 * moments and check a refused import.
 */
#include "support/run_tally.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/fixture_log.h"
#include "support/work_dir.h"

TallyRun run_tally(const std::string& args, const std::string& wrapper) {
  // Only the binary's path is quoted: the shell splits args and wrapper into words, so a wrapper
  // can be a command with options of its own.
  const std::string command =
      wrapper + " '" + TALLY_BINARY + "' " + args + " >.out 2>.err </dev/null";
  int status = std::system(command.c_str());
  TallyRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, WorkDir::read(".out"), WorkDir::read(".err")};
  std::filesystem::remove(".out");
  std::filesystem::remove(".err");
  return r;
}

ChildProcess start_tally(const char* option) {
  return ChildProcess([option](int) {
    int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    ::execl(TALLY_BINARY, "tally", option, static_cast<char*>(nullptr));
    // Reached only when execl() fails.
    return 127;
  });
}

ChildProcess start_tally_to_files(const char* option, const std::function<void()>& setup) {
  return ChildProcess([option, &setup](int report_fd) {
    ::close(report_fd);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 tells a failed redirection from a failed exec, 127.
    if (in < 0 || out < 0 || err < 0) return 126;
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    // A descriptor that already landed on 0 to 2 is in use as a standard stream and must stay
    // open.
    for (int fd : {in, out, err})
      if (fd > 2) ::close(fd);
    // Runs in the child, after the redirection, so what it changes in the process applies to tally
    // and not to the test.
    if (setup) setup();
    ::execl(TALLY_BINARY, "tally", option, static_cast<char*>(nullptr));
    return 127;
  });
}

// For a child of start_tally_to_files() that has ended: exit is what its wait() gave.
TallyRun tally_run_of(int exit) {
  TallyRun r{exit, WorkDir::read(".out"), WorkDir::read(".err")};
  std::filesystem::remove(".out");
  std::filesystem::remove(".err");
  return r;
}

void import_here(const std::string& log) {
  WorkDir::write("TALLY.CFG", "");
  WorkDir::write("TRANSFER.LOG", log);
  const TallyRun run = run_tally("--import");
  ASSERT_EQ(run.exit, 0) << run.err;
}

// Leaves the first log imported and a different one, from the next seed, waiting as TRANSFER.LOG.
std::string one_import_done(int lines, uint32_t seed) {
  import_here(fixture_log(lines, seed));
  const std::string next = fixture_log(lines, seed + 1);
  WorkDir::write("TRANSFER.LOG", next);
  return next;
}

// Gives up after kMostRuns runs, so the result can be less than kills.
int kill_at_random_moments(const char* option, std::chrono::nanoseconds whole, int kills, uint32_t seed,
                           const std::function<void()>& start_over) {
  constexpr int kMostRuns = 40;
  std::mt19937 random(seed);
  int killed = 0;
  for (int run = 0; run < kMostRuns && killed < kills; ++run) {
    const auto began = std::chrono::steady_clock::now();
    ChildProcess child = start_tally(option);
    // A moment anywhere in most of a whole run, start-up and the commit
    // included.
    const auto moment = std::chrono::nanoseconds(random() % static_cast<uint64_t>(whole.count() * 9 / 10 + 1));
    int end = 0;
    if (!child.wait_for(moment, end)) {
      child.kill();
      end = child.wait();
    }
    // 0 is possible even after kill(), when the child ended by itself just before the signal.
    EXPECT_TRUE(end == -9 || end == 0) << option << " ended with " << end;
    if (end == -9) {
      ++killed;
      continue;
    }
    // A run ended before its moment: runs are quicker now than the one that
    // was timed (which met cold caches or a slow clock, say).
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began));
    // A finished run has done the work that the kills were to interrupt, so the state is made anew
    // and the count begins again.
    if (start_over) {
      start_over();
      killed = 0;
    }
  }
  return killed;
}

// The message must match in full, and the log must be byte for byte what was written.
void expect_import_refused(const std::string& text) {
  const std::string log = "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0,ZMODEM\n";
  WorkDir::write("TRANSFER.LOG", log);
  TallyRun import = run_tally("--import");
  EXPECT_EQ(import.exit, 1);
  EXPECT_EQ(import.err, "tally: " + text + "\n");
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log) << "the log stays";
}
