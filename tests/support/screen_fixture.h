// Expected screens kept as text files beside the tests (one line per screen
// row, UTF-8), compared row by row with what a procedure showed.
#pragma once
#include <string>
#include <vector>

#include "platform/terminal/screen.h"

// The lines of a fixture, by its path under tests/.
std::vector<std::string> fixture_lines(const std::string& path);
// The whole file, byte for byte.
std::string fixture_bytes(const std::string& path);

// True when some row of the screen holds the text.
bool screen_shows(const plat::ScreenModel& screen, const std::string& text);

// Expects the rows from `row` on, columns col .. col + width - 1, to read as
// the fixture's lines, one row per line.
void expect_rows(const plat::ScreenModel& screen, int row, int col, int width,
                 const std::string& fixture);
// The same with the expected lines given.
void expect_rows(const plat::ScreenModel& screen, int row, int col, int width,
                 const std::vector<std::string>& lines);
