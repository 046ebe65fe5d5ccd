#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/terminal/terminal_impl.h"

// Last: the terminfo header defines a macro for every capability name.
#include <term.h>
#undef cursor_visible

namespace plat::terminal {
namespace {

// PC colours (black, blue, green, cyan, red, magenta, brown, light grey, then
// the bright ones) as terminal colour numbers: the 256-colour palette holds
// close matches; the 8 basic colours order red and blue the other way.
constexpr int kPc256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The same colours as 0xRRGGBB, for direct-colour terminals (more than 256
// colours), whose colour numbers are RGB values.
constexpr int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A control string without its padding marks ("$<2>"): delays that only
// old hardware terminals needed.
std::string unpadded(const char* s) {
  std::string out;
  for (; s && *s; ++s) {
    const char* end = s[0] == '$' && s[1] == '<' ? std::strchr(s, '>') : nullptr;
    if (end)
      s = end;
    else
      out += *s;
  }
  return out;
}

std::string cap(const char* name) {
  const char* s = tigetstr(name);
  return s == reinterpret_cast<const char*>(-1) ? std::string() : unpadded(s);
}

}  // namespace

std::string param(const std::string& capability, int a, int b) {
  if (capability.empty()) return {};
  return unpadded(tiparm(capability.c_str(), a, b));
}

void use_utf8_locale() {
  // Only the character type: numbers and sorting stay as the C library has
  // them.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

Caps::Caps()
    : cup(cap("cup")), sgr0(cap("sgr0")), bold(cap("bold")), blink(cap("blink")), rev(cap("rev")),
      civis(cap("civis")), cnorm(cap("cnorm")), clear(cap("clear")), smcup(cap("smcup")),
      rmcup(cap("rmcup")), smkx(cap("smkx")), rmkx(cap("rmkx")), bel(cap("bel")),
      setaf(cap("setaf")), setab(cap("setab")), setf(cap("setf")), setb(cap("setb")),
      rmam(cap("rmam")), smam(cap("smam")), colours(std::max(tigetnum("colors"), 0)),
      palette(tigetnum("CO") > 0 ? tigetnum("CO") : 8), am(tigetflag("am") > 0),
      xenl(tigetflag("xenl") > 0), backspace_is_bs(cap("kbs") == "\b") {
  if (setaf.empty() && setf.empty()) colours = 0;
}

void Terminal::TermEntry::set_up() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) throw std::runtime_error("no terminal type: TERM is not set");
    throw std::runtime_error(std::string("unknown terminal type \"") + term +
                             "\": its description is not installed (the package ncurses-term "
                             "adds those of most terminals: apt-get install ncurses-term)");
  }
  entry = cur_term;
}

Terminal::TermEntry::~TermEntry() {
  if (entry) del_curterm(entry);
}

// How a PC attribute is shown: the modes (blink, bold, reverse) that only
// a reset can take away, and the two colours.
Terminal::Look Terminal::make_look(uint8_t attr) const {
  const Caps& c = *caps_;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  Look look;
  look.modes = c.sgr0;
  if (attr & 0x80) look.modes += c.blink;
  if (c.colours > 256) {
    // Black and blue fall below the palette size: one step of green more
    // makes them RGB values too.
    auto rgb = [&](int pc) { return kPcRgb[pc] < c.palette ? kPcRgb[pc] | 0x000100 : kPcRgb[pc]; };
    look.fg = param(c.setaf, rgb(fg));
    look.bg = param(c.setab, rgb(bg));
  } else if (c.colours == 256) {
    look.fg = param(c.setaf, kPc256[fg]);
    look.bg = param(c.setab, kPc256[bg]);
  } else if (c.colours >= 8) {
    const bool bright_colours = c.colours >= 16;
    if ((fg & 8) && !bright_colours) look.modes += c.bold;
    if (!c.setaf.empty()) {
      look.fg = param(c.setaf, kPcToAnsi[fg & 7] + (bright_colours ? fg & 8 : 0));
      look.bg = param(c.setab, kPcToAnsi[bg]);
    } else {  // the older capabilities number colours in PC order
      look.fg = param(c.setf, fg & 7);
      look.bg = param(c.setb, bg);
    }
  } else {
    if (fg & 8) look.modes += c.bold;
    if (bg != 0) look.modes += c.rev;
  }
  return look;
}

}  // namespace plat::terminal
