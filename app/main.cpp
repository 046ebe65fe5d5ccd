// The program entry: the options, or the terminal for the whole run and
// TALLY. Every way out of the program comes back here, so the terminal is
// always restored.
#include <cstdio>
#include <exception>
#include <optional>

#include "app/command_line.h"
#include "app/tally.h"
#include "platform/base/error.h"
#include "platform/files/descriptor.h"
#include "platform/base/program.h"
#include "platform/files/standard_descriptors.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
  // First of all, for the full screen and every option alike: no file the
  // program opens may take the place of standard input, output or error.
  if (int code = plat::open_standard_descriptors()) {
    std::fprintf(stderr, "tally: /dev/null cannot be opened: %s\n", plat::error_text_of(code).c_str());
    return 1;
  }
  plat::ignore_file_size_signal();
  // Options run without the terminal and touch nothing they need not.
  if (std::optional<int> code = run_options(argc, argv)) return *code;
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
