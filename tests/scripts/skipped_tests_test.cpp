// scripts/skipped-tests, the list at the end of `make test`: from the log
// of a real ctest run, every skipped test with the reason it gave, and
// nothing else; it never fails the run that calls it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/work_dir.h"

namespace {

// A test program that skips as GoogleTest does, with the reason lines given.
constexpr const char* kSkip =
    "echo '[ RUN      ] Tool.Check'\n"
    "echo 'tool_test.cpp:12: Skipped'\n"
    "for line in \"$@\"; do echo \"$line\"; done\n"
    "echo '[  SKIPPED ] Tool.Check (0 ms)'\n";

// Runs ctest in folder over the tests of ctest_file.
void run_ctest(const std::string& folder, const std::string& ctest_file) {
  std::filesystem::create_directory(folder);
  WorkDir::write(folder + "/skip.sh", kSkip);
  WorkDir::write(folder + "/CTestTestfile.cmake", ctest_file);
  std::system(("ctest --test-dir " + folder + " >/dev/null 2>&1").c_str());
}

std::string skipped_tests(const std::string& folders) {
  const std::string command = std::string(TALLY_SOURCE_DIR) + "/scripts/skipped-tests " + folders + " >.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << folders;
  return WorkDir::read(".out");
}

TEST(SkippedTests, ListsEverySkippedTestWithItsReason) {
  WorkDir dir;
  const std::string skip = "PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n";
  run_ctest("run",
            "add_test(passes /bin/sh -c \"echo '[       OK ] Tool.Passes'\")\n"
            "add_test(no_tool /bin/sh skip.sh \"man is not installed\")\n"
            "set_tests_properties(no_tool " + skip +
            "add_test(fails /bin/sh -c \"exit 1\")\n"
            "add_test(two_lines /bin/sh skip.sh \"no spooler:\" \"cupsd did not start\")\n"
            "set_tests_properties(two_lines " + skip +
            "add_test(says_nothing /bin/sh skip.sh)\n"
            "set_tests_properties(says_nothing " + skip);
  run_ctest("clean", "add_test(passes /bin/sh -c true)\n");
  // A folder without a run, and one whose run skipped nothing, add nothing.
  EXPECT_EQ(skipped_tests("run never-built clean"),
            "Skipped tests (what they check went untested):\n"
            "  run: no_tool: man is not installed\n"
            "  run: two_lines: no spooler: cupsd did not start\n"
            "  run: says_nothing: no reason given\n");
  EXPECT_EQ(skipped_tests("clean never-built"), "Skipped tests: none (in clean never-built).\n");
}

}  // namespace
