#include "support/run_tally.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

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
