// The manual page: it formats without a warning, it has the sections a
// manual page of a command has, it names every option the program knows,
// and the install puts it where man looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_tally.h"
#include "support/work_dir.h"

namespace {

const std::string kPage = std::string(TALLY_SOURCE_DIR) + "/doc/tally.1";

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ManPage, FormatsWithoutAWarning) {
  WorkDir dir;
  std::string command;
  if (have("man")) command = "man --warnings -l '" + kPage + "'";
  else if (have("groff")) command = "groff -z -w all -man '" + kPage + "'";
  else GTEST_SKIP() << "neither man nor groff is installed";
  const int status = std::system((command + " >.out 2>.err").c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(WorkDir::read(".err"), "") << command;
  if (command.starts_with("man")) {
    EXPECT_NE(WorkDir::read(".out").find("tally - transfer log processor"), std::string::npos);
  }
}

TEST(ManPage, HasTheSectionsAndEveryOption) {
  const std::string page = WorkDir::read(kPage);
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH FILES",
                              ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH KEYS"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  EXPECT_NE(page.find(".B TALLY_PRINTER"), std::string::npos);
  for (const char* fallback : {"Ctrl-J", "F10", "Alt+Esc", "F2"}) EXPECT_NE(page.find(fallback), std::string::npos);
  // Every option of the usage text, as the page writes it.
  WorkDir dir;
  const std::string usage = run_tally("--help").out;
  int options = 0;
  for (std::size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
    const std::string option = usage.substr(at + 5, usage.find(' ', at + 5) - at - 5);
    // Alone, or with its argument.
    EXPECT_TRUE(page.find(".B \\-\\-" + option + "\n") != std::string::npos ||
                page.find(".BR \\-\\-" + option + " ") != std::string::npos)
        << option;
    ++options;
  }
  EXPECT_EQ(options, 6) << usage;
}

TEST(ManPage, TheInstallPutsItWhereManLooks) {
  WorkDir dir;
  const std::string command = "cmake --install '" + std::string(TALLY_BUILD_DIR) + "' --prefix '" + dir.path() +
                              "/usr' >.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << WorkDir::read(".out");
  EXPECT_EQ(WorkDir::read("usr/share/man/man1/tally.1"), WorkDir::read(kPage));
  EXPECT_TRUE(WorkDir::exists("usr/bin/tally"));
}

}  // namespace
