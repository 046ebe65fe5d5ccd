// The manual page: it formats without a warning, it has the sections a
// manual page of a command has, it names every option the program knows,
// it quotes what a wrong argument prints, and the install puts it where
// man looks.
#include <gtest/gtest.h>

#include <algorithm>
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

// What formats the page, with its options put before the page's name:
// empty when neither man nor groff is installed.
std::string formatter(const char* man_options, const char* groff_options) {
  if (have("man")) return std::string("man ") + man_options + " -l '" + kPage + "'";
  if (have("groff")) return std::string("groff -man ") + groff_options + " '" + kPage + "'";
  return {};
}

TEST(ManPage, FormatsWithoutAWarning) {
  WorkDir dir;
  const std::string command = formatter("--warnings", "-z -w all");
  if (command.empty()) GTEST_SKIP() << "neither man nor groff is installed";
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

// The page as a reader sees it, in plain ASCII, each paragraph on one line
// and every run of blanks one blank: empty when it cannot be formatted.
std::string page_as_read() {
  const std::string command = formatter("", "-Tascii -rLL=2000n -P-cbou");
  if (command.empty() || std::system(("LC_ALL=C MANWIDTH=2000 " + command + " >.page 2>/dev/null").c_str()) != 0)
    return {};
  std::string text;
  for (char c : WorkDir::read(".page")) {
    if (c == '\n' || c == '\t') c = ' ';
    if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
  }
  return text;
}

// A wrong argument: the page quotes both lines the program writes.
TEST(ManPage, QuotesWhatAWrongArgumentPrints) {
  WorkDir dir;
  const std::string page = page_as_read();
  if (page.empty()) GTEST_SKIP() << "neither man nor groff is installed";
  for (const char* args : {"-x", "x", "--check x"}) {
    SCOPED_TRACE(args);
    const TallyRun r = run_tally(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = r.err.substr(at, end - at);
      EXPECT_NE(page.find(line), std::string::npos) << line;
    }
  }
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
