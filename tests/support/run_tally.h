// Runs the real program in the current directory without a terminal
// (standard input from /dev/null, output to files) and keeps what it said.
#pragma once
#include <string>

struct TallyRun {
  int exit;  // -1 when it did not end normally
  std::string out, err;
};

// args as a shell would split them; wrapper (such as "setsid -w") runs the
// program.
TallyRun run_tally(const std::string& args, const std::string& wrapper = {});
