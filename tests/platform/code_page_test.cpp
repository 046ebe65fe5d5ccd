/*
 * Checks the conversions between code page 437 and Unicode: sample codes against their expected
 * shapes, then every code from 1 to 255 for a shape of its own, with the way back tested from 0x20
 * up, and last a short text turned into UTF-8.
 */
#include "platform/terminal/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

namespace {

TEST(Cp437, ShapesOfTheWholeCodePage) {
  const std::pair<uint8_t, char32_t> samples[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x0F, U'☼'}, {0x10, U'►'}, {0x1F, U'▼'},
      {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
      {0xAF, U'»'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'},
      {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE0, U'α'}, {0xE1, U'ß'}, {0xEC, U'∞'},
      {0xF8, U'°'}, {0xFD, U'²'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}};
  for (auto [ch, shape] : samples)
    EXPECT_EQ(plat::cp437_to_unicode(ch), shape) << "code " << int(ch);
}

TEST(Cp437, EveryCodeHasItsOwnShapeAndBack) {
  std::set<char32_t> shapes;
  // Code 0 is left out because it shows as a blank, just as 0x20 does, and would count as a
  // repeated shape.
  for (int ch = 0x01; ch <= 0xFF; ++ch) {
    const char32_t shape = plat::cp437_to_unicode(static_cast<uint8_t>(ch));
    EXPECT_TRUE(shapes.insert(shape).second) << "code " << ch << " repeats a shape";
    if (ch >= 0x20) {
      EXPECT_EQ(plat::unicode_to_cp437(shape), ch);
    }
  }
  EXPECT_EQ(plat::unicode_to_cp437(U'€'), 0);
  EXPECT_EQ(plat::unicode_to_cp437(U'☺'), 0);  // shapes of control codes are not typed
}

TEST(Cp437, TextAsUtf8) {
  EXPECT_EQ(plat::cp437_to_utf8("\xC9\xCD\xBB caf\x82 \xAF"), "╔═╗ café »");
}

}  // namespace
