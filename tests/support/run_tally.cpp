#include "support/run_tally.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/work_dir.h"

TallyRun run_tally(const std::string& args, const std::string& wrapper) {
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
    return 127;
  });
}

int kill_at_random_moments(const char* option, std::chrono::nanoseconds whole, int runs, uint32_t seed,
                           const std::function<bool()>& go_on) {
  std::mt19937 random(seed);
  int killed = 0;
  for (int run = 0; run < runs && go_on(); ++run) {
    ChildProcess child = start_tally(option);
    // A moment anywhere in most of a whole run, start-up and the commit
    // included.
    const long ns = static_cast<long>(random() % static_cast<uint64_t>(whole.count() * 9 / 10 + 1));
    timespec pause{ns / 1'000'000'000, ns % 1'000'000'000};
    nanosleep(&pause, nullptr);
    child.kill();
    const int end = child.wait();
    EXPECT_TRUE(end == -9 || end == 0) << option << " ended with " << end;
    killed += end == -9;
  }
  return killed;
}
