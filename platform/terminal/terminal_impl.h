// The inside of the terminal backend of platform/terminal/terminal.h, shared
// by the units that each do one job of it. Private to the terminal room
// (scripts/check-layers refuses it elsewhere).
//
//   terminal.cpp          the Terminal itself, set up and given back, and
//                         the TerminalSession that shows the screen on it
//   terminal_signals.cpp  the bytes that give the terminal back and take it
//                         again, the signal handlers, installing and giving
//                         back the signals
//   terminal_terminfo.cpp the terminal's description: its control strings,
//                         padding and parameters, the locale, the colour
//                         tables and how an attribute looks
//   terminal_frame.cpp    the frame writer: switching attributes, moving the
//                         cursor, sending, flushing a frame, repainting
//   terminal_resize.cpp   following the terminal's size, and the wake-up
//                         that has the key loop repaint
//   terminal_input.cpp    reading input, the next key, the wait for the rest
//                         of an Esc sequence, the extended-key modes
//
// The terminal is driven through ncursesw's terminfo layer: every control
// string comes from the terminal's description, while the frame itself is
// built here, from the difference to the frame sent before, and leaves in
// one write. (A full curses refresh of a changed 80x25 screen costs more
// than a keystroke may.)
#pragma once
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

struct term;  // a terminfo entry, of the terminal library's <term.h>

namespace plat::terminal {

using Clock = std::chrono::steady_clock;

// Extended key reporting on and off (terminal_input.cpp).
extern const char kExtendedKeysOn[];
extern const char kExtendedKeysOff[];

// What gives the terminal back and takes it again, made ready while nothing
// is in a hurry: a signal handler may only write() and tcsetattr().
struct Bytes {
  char data[512];
  std::size_t size = 0;
  void set(const std::string& s) {
    size = std::min(s.size(), sizeof data);
    std::memcpy(data, s.data(), size);
  }
};
extern Bytes g_restore, g_take;
extern termios g_saved_modes, g_raw_modes;
extern volatile sig_atomic_t g_session_open;  // while set, a continue takes it again
extern int g_wake_pipe[2];

// Writes all of data to the terminal; safe in a signal handler.
void write_all(const char* data, std::size_t size);
void give_terminal_back();
void take_terminal();
// Wakes the key loop, which then measures the terminal and paints it whole.
void wake_for_repaint();

std::string param(const std::string& capability, int a, int b = 0);
void use_utf8_locale();

// The terminal's control strings, read once from its description.
struct Caps {
  std::string cup, sgr0, bold, blink, rev, civis, cnorm, clear, smcup, rmcup, smkx, rmkx, bel;
  std::string setaf, setab, setf, setb, rmam, smam;
  int colours = 0;
  // A direct-colour entry takes colour numbers below its palette size (CO,
  // 8 when not given) as palette colours, the rest as RGB.
  int palette = 0;
  bool am = false, xenl = false;
  bool backspace_is_bs = false;

  Caps();
};

class Terminal : public Display, public KeySource {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void flush(const ScreenModel& model) override;
  void invalidate() override { valid_ = false; }
  int next_key(int timeout_ms) override;
  void ring() const { write_all(caps_->bel.data(), caps_->bel.size()); }

 private:
  void take_signals();
  void give_back_signals();
  void prepare_restore();
  void read_input();
  void resize_to_terminal();
  void resized();
  void repaint();
  struct Look {
    std::string modes, fg, bg;
  };
  Look make_look(uint8_t attr) const;
  void switch_to(uint8_t attr);
  const std::string& move_to(int r, int c);
  void send();

  // The terminfo entry: set up first, released last.
  struct TermEntry {
    ::term* entry = nullptr;
    // Reads the description of the terminal on standard output, of the type
    // TERM names; throws when there is none.
    void set_up();
    ~TermEntry();
  } term_;
  std::optional<Caps> caps_;
  std::string out_;
  ScreenModel sent_;
  bool valid_ = false;
  int shown_attr_ = -1;  // the attribute the terminal writes in; -1 unknown
  bool cursor_shown_ = false;
  int rows_ = kScreenRows, cols_ = kScreenCols;
  bool too_small_ = false;
  std::array<std::optional<Look>, 256> looks_{};
  std::vector<std::string> moves_;  // cup for each cell, made when first used
  KeyDecoder decoder_;
  std::vector<int> keys_;  // decoded, handed out from next_
  std::size_t next_ = 0;
  Clock::time_point last_byte_;
  struct Saved {
    int sig;
    struct sigaction action;
  };
  std::vector<Saved> old_actions_;
};

}  // namespace plat::terminal
