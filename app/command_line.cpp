#include "app/command_line.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/tally.h"
#include "core/chkerr.h"
#include "logproc/readcfg.h"
#include "platform/base/error.h"
#include "platform/keyed/keyed_file.h"
#include "platform/files/errno_codes.h"
#include "platform/base/program.h"
#include "platform/ui/stop.h"

namespace {

constexpr const char* kUsage =
    "Usage: tally [--import | --check | --rebuild | --help | --version]\n"
    "       tally --report [FILE]\n"
    "\n"
    "Run in the directory that holds Robocomm's TRANSFER.LOG. Without options\n"
    "Tally imports the waiting log and shows its main menu full screen.\n"
    "\n"
    "  --import    import the waiting TRANSFER.LOG without the full screen\n"
    "  --check     check the data files and the archive TRANSFER.001\n"
    "  --rebuild   make the keys of the data files anew, keeping every record;\n"
    "              where a file's records cannot be read or it is missing, move\n"
    "              it aside and make it anew from all of TRANSFER.001 instead\n"
    "  --report    write the whole history as one HTML page of charts to FILE\n"
    "              (TALLY-REPORT.html when not given; - for standard output)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "See tally(1) for the files, the keys and the printer setting.\n";

struct Command {
  std::string_view option;
  int (*run)();
  // An option that may be given a file name: run with it (nullptr if none).
  int (*run_with_file)(const char* file) = nullptr;
};

constexpr Command kCommands[] = {
    {"--import", import_command},
    {"--check", check_command},
    {"--rebuild", rebuild_command},
    {"--report", nullptr, report_command},
};

// Without a screen a stop ends the program, as Esc in the stop box would:
// nobody is there to choose.
void print_stop(std::string_view message) {
  std::fprintf(stderr, "tally: %.*s\n", static_cast<int>(message.size()), message.data());
  plat::halt(1);
}

void print_error(std::string_view text, std::string_view tag) {
  std::fprintf(stderr, "tally: %.*s%s%.*s\n", static_cast<int>(text.size()), text.data(),
               tag.empty() ? "" : " at ", static_cast<int>(tag.size()), tag.data());
}

// Without a screen nobody waits for an answer: a cron run gives a reader
// (a query in the sqlite3 shell) a few seconds to finish before a held file
// makes it fail. The full screen gives up sooner, its user waiting.
constexpr std::chrono::seconds kCommandBusyWait{5};

// Runs a command in a directory where Tally may work; the data files are
// committed and closed at its end, whichever way it ends.
int run_command(const Command& c, const char* file) {
  plat::set_stop_handler(print_stop);
  set_error_report(print_error);
  plat::set_busy_wait(kCommandBusyWait);
  int code;
  try {
    if (FILEEXIST(".\\TALLY.CFG")) {
      code = c.run_with_file ? c.run_with_file(file) : c.run();
    } else {
      std::fputs("tally: no TALLY.CFG here; start tally once in this directory to let it work here\n", stderr);
      code = 1;
    }
    plat::run_end_handlers();
  } catch (const plat::ProgramExit& end) {
    code = end.code;
  }
  return code;
}

// What an option printed is on standard output at its end, or the run
// failed: exit code 1 and a word on standard error. A reader that has gone
// (tally --import | head -1) changes nothing, the work being done.
int with_output_written(int code) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  if (errno == EPIPE) return code;
  return output_not_written(errno);
}

int run_option(int argc, char** argv) {
  const std::string_view option = argv[1];
  if (argc == 2 && option == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && option == "--version") {
    std::printf("tally %s\n", VersionText.str().c_str());
    return 0;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (option == c.option) command = &c;
  if (argc == 2 && command) return run_command(*command, nullptr);
  // A file name, but no other option, after one that takes it.
  const bool takes_file = command && command->run_with_file && (argv[2][0] != '-' || argv[2] == std::string_view("-"));
  if (argc == 3 && takes_file) return run_command(*command, argv[2]);
  // The first argument that is no option of ours, or one too many.
  const bool known = command || option == "--help" || option == "--version";
  const std::string_view wrong = !known ? argv[1] : takes_file ? argv[3] : argv[2];
  std::fprintf(stderr, "tally: %s '%.*s'\nTry 'tally --help' for more information.\n",
               !known && wrong.starts_with("-") ? "unknown option" : "unexpected argument",
               static_cast<int>(wrong.size()), wrong.data());
  return 2;
}

}  // namespace

int output_not_written(int err) {
  const int failure = err == 0 ? plat::kDiskError : plat::code_of_errno(err);
  std::fprintf(stderr, "tally: standard output cannot be written: %s\n", plat::error_text_of(failure).c_str());
  return 1;
}

std::optional<int> run_options(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  // A write to a pipe without a reader fails (EPIPE) instead of ending the
  // program halfway, or after the work as a signal death.
  std::signal(SIGPIPE, SIG_IGN);
  return with_output_written(run_option(argc, argv));
}
