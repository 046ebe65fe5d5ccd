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

// Runs --import with a new log waiting: it must end with exit code 1 and
// "tally: " and `text`, leaving the log as it was.
void expect_import_refused(const std::string& text);

// Starts `tally option` in the current directory in a child process without
// a terminal (standard input and output on /dev/null).
ChildProcess start_tally(const char* option);

// Starts `tally option` in the current directory in a child process, with
// standard input on /dev/null and standard output and error in the files
// .out and .err, after setup (when given) has changed them in the child.
ChildProcess start_tally_to_files(const char* option, const std::function<void()>& setup = {});
// What a run that start_tally_to_files() started said, once it ended with
// exit; the files are removed.
TallyRun tally_run_of(int exit);

// Makes the current directory one where Tally works, with `log` imported by
// `tally --import`.
void import_here(const std::string& log);

// Makes the current directory one where Tally works, with a log of `lines`
// lines from seed imported by `tally --import` and the next one (from
// seed + 1) waiting: its text.
std::string one_import_done(int lines, uint32_t seed);

// Starts `tally option` again and again and kills each run at a random
// moment (from seed) within nine tenths of a run, until `kills` runs were
// killed; how many were (fewer only after very many runs). A run
// takes `whole` at first. One that ends before its moment shows that runs
// have become quicker: the moments are drawn from its length from then on,
// and start_over, when given, puts the directory back as before the first
// run and the count begins again, for work that a whole run leaves done.
int kill_at_random_moments(const char* option, std::chrono::nanoseconds whole, int kills, uint32_t seed,
                           const std::function<void()>& start_over = {});
