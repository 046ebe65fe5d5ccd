/*
 * Reads expected screens from files below the source tree's tests directory and checks them
 * against a screen model. The overload taking a fixture path reads its lines and hands them to the
 * one taking a list. A file that cannot be opened records a failure and reads as empty.
 */
#include "support/screen_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string fixture_bytes(const std::string& path) {
  std::ifstream in(std::string(TALLY_SOURCE_DIR) + "/tests/" + path, std::ios::binary);
  EXPECT_TRUE(in) << "no fixture " << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> fixture_lines(const std::string& path) {
  std::istringstream in(fixture_bytes(path));
  std::vector<std::string> lines;
  // A newline at the end of the file adds no empty line: "a\nb\n" gives two.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool screen_shows(const plat::ScreenModel& screen, const std::string& text) {
  for (int r = 1; r <= plat::kScreenRows; ++r)
    if (screen.text(r).find(text) != std::string::npos) return true;
  return false;
}

void expect_rows(const plat::ScreenModel& screen, int row, int col, int width,
                 const std::string& fixture) {
  expect_rows(screen, row, col, width, fixture_lines(fixture));
}

void expect_rows(const plat::ScreenModel& screen, int row, int col, int width,
                 const std::vector<std::string>& lines) {
  // An empty list would otherwise compare nothing and pass.
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int r = row + static_cast<int>(i);
    EXPECT_EQ(screen.text(r, col, width), lines[i]) << "screen row " << r;
  }
}
