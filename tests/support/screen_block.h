// Whole-screen-block comparisons for screen tests. An expected block is
// written as the rows look on screen, one line per row, starting at a screen
// row and column; the text rows are compared as UTF-8, the attribute rows
// through a legend of one character per attribute byte:
//
//   EXPECT_TRUE(ScreenText(screen, 1, 18, R"(
//   ╔══════ File Activity ══════╗
//   ║ File Name Locator:        ║)"));
//   EXPECT_TRUE(ScreenAttrs(screen, 1, 18, {{'f', 0x17}, {'t', 0x6e}}, R"(
//   ffffffftttttttttttttttfffffff)"));
//
// A leading newline is dropped, so raw strings can start on their own line;
// a row of the block may be shorter than the screen row (only its width is
// compared); a '.' in an attribute row skips that cell. On a mismatch the
// result lists every differing row, expected above actual.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/terminal/screen.h"

::testing::AssertionResult ScreenText(const plat::ScreenModel& screen, int row, int col,
                                      std::string_view block);
::testing::AssertionResult ScreenAttrs(const plat::ScreenModel& screen, int row, int col,
                                       const std::map<char, uint8_t>& legend,
                                       std::string_view block);

// The same on the live screen.
inline ::testing::AssertionResult ScreenText(int row, int col, std::string_view block) {
  return ScreenText(plat::screen(), row, col, block);
}
inline ::testing::AssertionResult ScreenAttrs(int row, int col,
                                              const std::map<char, uint8_t>& legend,
                                              std::string_view block) {
  return ScreenAttrs(plat::screen(), row, col, legend, block);
}
