// The program entry: the terminal for the whole run, then TALLY. Every way
// out of the program comes back here, so the terminal is always restored.
#include "core/tally.h"
#include "platform/program.h"
#include "platform/terminal.h"

int main() {
  plat::TerminalSession terminal;
  try {
    TALLY();
    plat::run_end_handlers();
  } catch (const plat::ProgramExit& end) {
    return end.code;
  }
  return 0;
}
