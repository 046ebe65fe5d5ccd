/*
 * Compares a block of expected rows with a screen model, one row at a time from a starting row and
 * column, and gathers the differences in one string that verdict() turns into a result. A
 * differing row does not stop the comparison, but an attribute character missing from the legend
 * ends it at once. The rows are views into the caller's block, so its text must stay alive until
 * the comparison returns.
 */
#include "support/screen_block.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<std::string_view> lines_of(std::string_view block) {
  if (!block.empty() && block.front() == '\n') block.remove_prefix(1);
  std::vector<std::string_view> lines;
  // What follows the last newline is a row too, even when empty: "a\nb" gives two rows and
  // "a\nb\n" three, the third with no width.
  while (true) {
    std::size_t end = block.find('\n');
    lines.push_back(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return lines;
}

// The number of characters of a UTF-8 text.
int width_of(std::string_view utf8) {
  int n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so the three bytes E2 95 91 of
  // a box line count as one character.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string hex(uint8_t a) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x", a);
  return buf;
}

::testing::AssertionResult verdict(const std::string& diff) {
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs:\n" << diff;
}

}  // namespace

::testing::AssertionResult ScreenText(const plat::ScreenModel& screen, int row, int col,
                                      std::string_view block) {
  std::string diff;
  int r = row;
  for (std::string_view want : lines_of(block)) {
    std::string got = screen.text(r, col, width_of(want));
    if (got != want) {
      diff += "row " + std::to_string(r) + ", col " + std::to_string(col) + "\n  expected |" +
              std::string(want) + "|\n  actual   |" + got + "|\n";
    }
    ++r;
  }
  return verdict(diff);
}

::testing::AssertionResult ScreenAttrs(const plat::ScreenModel& screen, int row, int col,
                                       const std::map<char, uint8_t>& legend,
                                       std::string_view block) {
  // The legend character of an attribute byte, '?' for one it does not know.
  auto key_of = [&](uint8_t attr) {
    for (const auto& [key, value] : legend)
      if (value == attr) return key;
    return '?';
  };
  std::string diff;
  int r = row;
  for (std::string_view want : lines_of(block)) {
    std::string actual, unknown;
    bool differs = false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      uint8_t got = screen.at(r, col + static_cast<int>(i)).attr;
      // The found character is added before a '.' is skipped, so the actual row stays as long as
      // the expected one and the two line up when printed.
      actual += key_of(got);
      // Each unknown value is listed once per row, also from skipped cells, but it is printed only
      // if the row differs elsewhere.
      if (key_of(got) == '?' && unknown.find(hex(got)) == std::string::npos) unknown += " " + hex(got);
      if (want[i] == '.') continue;
      auto it = legend.find(want[i]);
      if (it == legend.end()) return ::testing::AssertionFailure() << "no legend for '" << want[i] << "'";
      differs |= it->second != got;
    }
    if (differs) {
      diff += "row " + std::to_string(r) + ", col " + std::to_string(col) + "\n  expected |" +
              std::string(want) + "|\n  actual   |" + actual + "|";
      if (!unknown.empty()) diff += "  (? =" + unknown + ")";
      diff += "\n";
    }
    ++r;
  }
  return verdict(diff);
}
