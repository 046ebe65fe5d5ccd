// The program entry: the terminal for the whole run, then TALLY. Every way
// out of the program comes back here, so the terminal is always restored.
#include <cstdio>
#include <exception>
#include <optional>

#include "app/tally.h"
#include "platform/program.h"
#include "platform/terminal.h"

int main() {
  std::optional<plat::TerminalSession> terminal;
  try {
    terminal.emplace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tally: %s\n", e.what());
    return 1;
  }
  try {
    TALLY();
    plat::run_end_handlers();
  } catch (const plat::ProgramExit& end) {
    return end.code;
  }
  return 0;
}
