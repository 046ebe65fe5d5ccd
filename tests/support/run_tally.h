// Runs the real program in the current directory without a terminal
// (standard input from /dev/null, output to files) and keeps what it said.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "support/child_process.h"

struct TallyRun {
  int exit;  // -1 when it did not end normally
  std::string out, err;
};

// args as a shell would split them; wrapper (such as "setsid -w") runs the
// program.
TallyRun run_tally(const std::string& args, const std::string& wrapper = {});

// Starts `tally option` in the current directory in a child process without
// a terminal (standard input and output on /dev/null).
ChildProcess start_tally(const char* option);

// Starts `tally option` up to `runs` times, while go_on() holds, and kills
// each at a random moment (from seed) within nine tenths of `whole`, the
// time one run takes: how many the kill ended before they did.
int kill_at_random_moments(const char* option, std::chrono::nanoseconds whole, int runs, uint32_t seed,
                           const std::function<bool()>& go_on = [] { return true; });
