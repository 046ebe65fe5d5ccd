#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "app/tally.h"

namespace {

constexpr const char* kUsage =
    "Usage: tally [--help | --version]\n"
    "\n"
    "Run in the directory that holds Robocomm's TRANSFER.LOG. Without options\n"
    "Tally imports the waiting log and shows its main menu full screen.\n"
    "\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "See tally(1) for the files, the keys and the printer setting.\n";

}  // namespace

std::optional<int> run_options(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (argc == 2 && option == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && option == "--version") {
    std::printf("tally %s\n", VersionText.str().c_str());
    return 0;
  }
  // The first argument that is no option of ours, or one too many.
  const bool known = option == "--help" || option == "--version";
  const std::string_view wrong = known ? argv[2] : argv[1];
  std::fprintf(stderr, "tally: %s '%.*s'\nTry 'tally --help' for more information.\n",
               !known && wrong.starts_with("-") ? "unknown option" : "unexpected argument",
               static_cast<int>(wrong.size()), wrong.data());
  return 2;
}
