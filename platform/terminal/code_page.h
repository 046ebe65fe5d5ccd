// Code page 437, the character set of the screen, the data files and the
// help file, and its Unicode shapes: what the terminal is sent and what
// typed characters stand for.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The Unicode shape of a code page 437 byte, and a CP437 text as UTF-8.
char32_t cp437_to_unicode(uint8_t ch);
// Appends the UTF-8 form of a character of the basic plane.
void append_utf8(std::string& out, char32_t c);
std::string cp437_to_utf8(std::string_view text);
// The code page 437 byte (32 to 255) showing a Unicode shape; 0 for none.
uint8_t unicode_to_cp437(char32_t shape);

}  // namespace plat
