/*
 * Converts between code page 437 bytes and Unicode by two shape tables, for 0x00 to 0x1F and 0x80
 * to 0xFF; the range between is ASCII except 0x7F. The way back searches the same mapping, so the
 * two directions agree.
 */
#include "platform/terminal/code_page.h"

#include <iterator>

namespace plat {
namespace {

// The shapes of code page 437: the control range shows the classic symbols,
// 0x00 is blank and 0xFF the no-break space.
constexpr char32_t kLowShapes[] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kHighShapes[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// The extra 1 is each literal's terminating null.
static_assert(std::size(kLowShapes) == 0x20 + 1 && std::size(kHighShapes) == 0x80 + 1);

}  // namespace

// U+00E9 takes two bytes: 0xC0 | 3 and 0x80 | 0x29, so C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t cp437_to_unicode(uint8_t ch) {
  if (ch < 0x20) return kLowShapes[ch];
  if (ch == 0x7F) return U'⌂';
  if (ch < 0x80) return ch;
  return kHighShapes[ch - 0x80];
}

uint8_t unicode_to_cp437(char32_t shape) {
  if (shape >= 0x20 && shape < 0x7F) return static_cast<uint8_t>(shape);
  // Starting at 0x7F leaves out the control range, so U+263A gives 0. An int counter can pass 0xFF
  // and end the loop.
  for (int ch = 0x7F; ch <= 0xFF; ++ch)
    if (cp437_to_unicode(static_cast<uint8_t>(ch)) == shape) return static_cast<uint8_t>(ch);
  return 0;
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(ch)));
  return out;
}

}  // namespace plat
