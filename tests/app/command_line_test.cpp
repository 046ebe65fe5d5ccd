// The command line of the real program: what it prints, its exit code, and
// that it touches no file of the directory.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "support/work_dir.h"

namespace {

struct Outcome {
  int exit;
  std::string out, err;
};

Outcome tally(const std::string& args) {
  const std::string command =
      std::string("'") + TALLY_BINARY + "' " + args + " >.out 2>.err </dev/null";
  int status = std::system(command.c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, WorkDir::read(".out"), WorkDir::read(".err")};
  std::filesystem::remove(".out");
  std::filesystem::remove(".err");
  return r;
}

std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename());
  return names;
}

TEST(CommandLine, OptionsPrintAndEndWithoutTouchingAFile) {
  struct Case {
    const char* args;
    int exit;
    const char* out;  // the start of what is printed
    const char* err;
  } cases[] = {
      {"--help", 0, "Usage: tally [--help | --version]", ""},
      {"--version", 0, "tally 1.0\n", ""},
      {"--frob", 2, "", "tally: unknown option '--frob'\nTry 'tally --help' for more information.\n"},
      {"-h", 2, "", "tally: unknown option '-h'\n"},
      {"somefile", 2, "", "tally: unexpected argument 'somefile'\n"},
      {"--help extra", 2, "", "tally: unexpected argument 'extra'\n"},
      {"--version --help", 2, "", "tally: unexpected argument '--help'\n"},
  };
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  const std::string log = "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0,ZMODEM\r\n";
  WorkDir::write("TRANSFER.LOG", log);
  const std::set<std::string> before = files_here();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = tally(c.args);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(files_here(), before) << "no file made, changed or deleted";
  }
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
}

}  // namespace
