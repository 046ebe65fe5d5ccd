// The command line. Without arguments the program runs full screen; the
// options below do their work without it and end the program.
#pragma once
#include <optional>

// The exit code of the options given; nothing when there are none, so that
// the full-screen program runs.
std::optional<int> run_options(int argc, char** argv);
