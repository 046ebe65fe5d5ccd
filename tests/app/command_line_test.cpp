// The command line of the real program: what it prints, its exit code, and
// that it touches no file of the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "support/run_tally.h"
#include "support/work_dir.h"

namespace {

TEST(CommandLine, OptionsPrintAndEndWithoutTouchingAFile) {
  // A wrong command line ends with 2, and the message names the argument at fault: in "--check
  // --rebuild" that is the second one, since only one option is taken. An unknown word with a
  // leading dash is called an option, one without it an argument, and case matters, as --IMPORT
  // shows.
  struct Case {
    const char* args;
    int exit;
    const char* out;  // the start of what is printed
    const char* err;
  } cases[] = {
      {"--help", 0, "Usage: tally [--import | --check | --rebuild | --help | --version]", ""},
      {"--version", 0, "tally 1.0\n", ""},
      {"--frob", 2, "", "tally: unknown option '--frob'\nTry 'tally --help' for more information.\n"},
      {"-h", 2, "", "tally: unknown option '-h'\n"},
      {"somefile", 2, "", "tally: unexpected argument 'somefile'\n"},
      {"--help extra", 2, "", "tally: unexpected argument 'extra'\n"},
      {"--version --help", 2, "", "tally: unexpected argument '--help'\n"},
      {"--import extra", 2, "", "tally: unexpected argument 'extra'\n"},
      {"--check --rebuild", 2, "", "tally: unexpected argument '--rebuild'\n"},
      {"--rebuild --import", 2, "", "tally: unexpected argument '--import'\n"},
      {"--IMPORT", 2, "", "tally: unknown option '--IMPORT'\n"},
      {"import", 2, "", "tally: unexpected argument 'import'\n"},
  };
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  // With a configuration and a log in place, a refused line such as "--import extra" that imported
  // all the same would show up as changed files.
  const std::string log = "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0,ZMODEM\r\n";
  WorkDir::write("TRANSFER.LOG", log);
  const auto before = WorkDir::files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TallyRun r = run_tally(c.args);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(WorkDir::files(), before) << "no file made, changed or deleted";
  }
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
}

// --rebuild first makes the keys anew in place, keeping every record; only
// records that cannot be read send the data files aside for the archive.
TEST(CommandLine, TheUsageOfRebuildSaysBothWays) {
  WorkDir dir;
  const std::string usage = run_tally("--help").out;
  // The two leading spaces matter: the usage line at the top also holds --rebuild, but after a
  // single space, and would be found first.
  const std::size_t at = usage.find("  --rebuild");
  ASSERT_NE(at, std::string::npos) << usage;
  // The entry runs up to the next line that starts with two spaces and a dash pair; its own
  // continuation lines are indented further and do not match. If no option follows, the rest of
  // the text is taken.
  EXPECT_EQ(usage.substr(at, usage.find("\n  --", at) - at),
            "  --rebuild   make the keys of the data files anew, keeping every record;\n"
            "              where a file's records cannot be read or it is missing, move\n"
            "              it aside and make it anew from all of TRANSFER.001 instead");
}

// A log and an archive are both there, so each command has something to work on and only the
// absent TALLY.CFG can stop it. The exit code is 1 and not 2, as the command line itself is valid.
TEST(CommandLine, WithoutTallyCfgTheCommandsTouchNothing) {
  WorkDir dir;
  const std::string log = "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0,ZMODEM\r\n";
  WorkDir::write("TRANSFER.LOG", log);
  WorkDir::write("TRANSFER.001", log);
  const auto before = WorkDir::files();
  for (const char* args : {"--import", "--check", "--rebuild"}) {
    SCOPED_TRACE(args);
    TallyRun r = run_tally(args);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tally: no TALLY.CFG here")) << r.err;
    EXPECT_EQ(WorkDir::files(), before);
  }
}

}  // namespace
