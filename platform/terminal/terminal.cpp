#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/code_page.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/speaker.h"

// Last: the terminfo header defines a macro for every capability name.
#include <term.h>
#undef cursor_visible

// The terminal is driven through ncursesw's terminfo layer: every control
// string comes from the terminal's description, while the frame itself is
// built here, from the difference to the frame sent before, and leaves in
// one write. (A full curses refresh of a changed 80x25 screen costs more
// than a keystroke may.)
namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a sequence.
constexpr auto kEscDelay = std::chrono::milliseconds(50);

// Extended key reporting: xterm's modifyOtherKeys and the CSI-u protocol
// (kept per screen, so switched on after entering the alternate screen and
// off before leaving it).
constexpr char kExtendedKeysOn[] = "\x1b[>4;2m\x1b[>1u";
constexpr char kExtendedKeysOff[] = "\x1b[<u\x1b[>4m";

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
Bytes g_restore, g_take;
termios g_saved_modes, g_raw_modes;
volatile sig_atomic_t g_terminal_taken = 0;
volatile sig_atomic_t g_session_open = 0;  // while set, a continue takes it again
int g_wake_pipe[2] = {-1, -1};

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone; nothing more to show
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void give_terminal_back() {
  if (!g_terminal_taken) return;
  g_terminal_taken = 0;
  write_all(g_restore.data, g_restore.size);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
}

void take_terminal() {
  if (g_terminal_taken || !g_session_open) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_modes);
  write_all(g_take.data, g_take.size);
  g_terminal_taken = 1;
}

// Wakes the key loop, which then measures the terminal and paints it whole.
void wake_for_repaint() {
  const int saved = errno;
  [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], "r", 1);
  errno = saved;
}

extern "C" void on_ending_signal(int sig) {
  give_terminal_back();
  _exit(128 + sig);
}

extern "C" void on_fatal_signal(int sig) {
  give_terminal_back();
  std::signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void on_resize(int) { wake_for_repaint(); }

void install_handler(int sig, void (*handler)(int), int flags, struct sigaction* old = nullptr) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, old);
}

// A stop from outside (kill -TSTP): the terminal goes back as it was, then
// the process stops as it would have without this handler.
extern "C" void on_stop(int) {
  const int saved = errno;
  give_terminal_back();
  install_handler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued, or never stopped (a process group without a shell to
  // continue it ignores the stop): the terminal is ours again.
  install_handler(SIGTSTP, on_stop, SA_RESTART);
  take_terminal();
  wake_for_repaint();
  errno = saved;
}

// Continued (fg, or kill -CONT after any stop): the terminal is taken again
// and painted whole, since the shell has used it meanwhile.
extern "C" void on_continue(int) {
  const int saved = errno;
  take_terminal();
  wake_for_repaint();
  errno = saved;
}

// Signals from outside that end the program: the terminal goes back and the
// program ends with 128 + the signal's number.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The other signals whose default is to end the process, the real-time ones
// too, end it the same way; but one that is ignored when the terminal is
// taken (SIGPIPE, where writes to a closed pipe are to fail instead; or all
// of them under a nohup-like parent) stays ignored.
constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                                       SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
// Faults, and signals that end the process with a core dump: the terminal
// goes back, then the signal ends the process as it would have.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU};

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

std::string param(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  return unpadded(tiparm(capability.c_str(), a, b));
}

void use_utf8_locale() {
  // Only the character type: numbers and sorting stay as the C library has
  // them.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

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

  Caps()
      : cup(cap("cup")), sgr0(cap("sgr0")), bold(cap("bold")), blink(cap("blink")), rev(cap("rev")),
        civis(cap("civis")), cnorm(cap("cnorm")), clear(cap("clear")), smcup(cap("smcup")),
        rmcup(cap("rmcup")), smkx(cap("smkx")), rmkx(cap("rmkx")), bel(cap("bel")),
        setaf(cap("setaf")), setab(cap("setab")), setf(cap("setf")), setb(cap("setb")),
        rmam(cap("rmam")), smam(cap("smam")), colours(std::max(tigetnum("colors"), 0)),
        palette(tigetnum("CO") > 0 ? tigetnum("CO") : 8), am(tigetflag("am") > 0),
        xenl(tigetflag("xenl") > 0), backspace_is_bs(cap("kbs") == "\b") {
    if (setaf.empty() && setf.empty()) colours = 0;
  }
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
    TERMINAL* entry = nullptr;
    ~TermEntry() {
      if (entry) del_curterm(entry);
    }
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

Terminal::Terminal() : moves_(kScreenRows * kScreenCols) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  use_utf8_locale();
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) throw std::runtime_error("no terminal type: TERM is not set");
    throw std::runtime_error(std::string("unknown terminal type \"") + term +
                             "\": its description is not installed (the package ncurses-term "
                             "adds those of most terminals: apt-get install ncurses-term)");
  }
  term_.entry = cur_term;
  caps_.emplace();
  if (caps_->cup.empty()) throw std::runtime_error("the terminal cannot place the cursor");
  // Where the Backspace key itself sends BS, BS cannot be Ctrl-Backspace.
  decoder_ = KeyDecoder(caps_->backspace_is_bs);
  if (tcgetattr(STDIN_FILENO, &g_saved_modes) != 0 || pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot set up the terminal: ") + std::strerror(errno));

  // Raw input: every key arrives as typed, Ctrl-C, Ctrl-S and Ctrl-Z too.
  termios& raw = g_raw_modes;
  raw = g_saved_modes;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  const Caps& c = *caps_;
  g_take.set(c.smcup + c.smkx + kExtendedKeysOn + c.civis);
  resize_to_terminal();
  prepare_restore();
  g_session_open = 1;
  take_signals();
  take_terminal();
  repaint();
}

Terminal::~Terminal() {
  g_session_open = 0;
  give_terminal_back();
  give_back_signals();
}

void Terminal::take_signals() {
  auto install = [this](int sig, void (*handler)(int), int flags) {
    install_handler(sig, handler, flags, &old_actions_.emplace_back(Saved{sig, {}}).action);
  };
  for (int sig : kEndingSignals) install(sig, on_ending_signal, 0);
  auto install_unless_ignored = [&](int sig) {
    struct sigaction now = {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) install(sig, on_ending_signal, 0);
  };
  for (int sig : kOtherEndingSignals) install_unless_ignored(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_unless_ignored(sig);
  for (int sig : kFatalSignals) install(sig, on_fatal_signal, SA_RESETHAND);
  install(SIGWINCH, on_resize, SA_RESTART);
  install(SIGTSTP, on_stop, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
}

// What gives the terminal back. Without an alternate screen to leave, the
// screen is cleared and the cursor put at the bottom left, where the shell's
// prompt belongs; so it depends on the terminal's height, and is made anew
// after each resize, with the signals that use it held meanwhile.
void Terminal::prepare_restore() {
  const Caps& c = *caps_;
  const std::string leave = !c.rmcup.empty() ? c.rmcup : c.clear + param(c.cup, rows_ - 1, 0);
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  g_restore.set(c.rmkx + kExtendedKeysOff + c.sgr0 + c.cnorm + leave);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void Terminal::give_back_signals() {
  for (const Saved& saved : old_actions_) sigaction(saved.sig, &saved.action, nullptr);
  old_actions_.clear();
  for (int& fd : g_wake_pipe) close(std::exchange(fd, -1));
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

// Switches the terminal from the attribute it writes in to `attr`, sending
// only the colours that change while the modes stay.
void Terminal::switch_to(uint8_t attr) {
  if (attr == shown_attr_) return;
  auto& to = looks_[attr];
  if (!to) to = make_look(attr);
  const Look* from = shown_attr_ < 0 ? nullptr : &*looks_[shown_attr_];
  if (!from || from->modes != to->modes) {
    out_ += to->modes + to->fg + to->bg;
  } else {
    if (from->fg != to->fg) out_ += to->fg;
    if (from->bg != to->bg) out_ += to->bg;
  }
  shown_attr_ = attr;
}

const std::string& Terminal::move_to(int r, int c) {
  std::string& s = moves_[(r - 1) * kScreenCols + (c - 1)];
  if (s.empty()) s = param(caps_->cup, r - 1, c - 1);
  return s;
}

void Terminal::send() {
  write_all(out_.data(), out_.size());
  out_.clear();
}

void Terminal::flush(const ScreenModel& model) {
  if (too_small_) return;
  const Caps& c = *caps_;
  // Writing the bottom-right cell of the terminal scrolls it on terminals
  // that wrap at once; switch wrapping off around it, or leave it out.
  const bool corner_scrolls = c.am && !c.xenl && rows_ == kScreenRows && cols_ == kScreenCols;
  int at_row = -1, at_col = -1;  // where the terminal's cursor is, if known
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = model.at(r, col);
      if (valid_ && cell == sent_.at(r, col)) continue;
      const bool corner = corner_scrolls && r == kScreenRows && col == kScreenCols;
      if (corner && c.rmam.empty()) continue;
      if (r != at_row || col != at_col) out_ += move_to(r, col);
      switch_to(cell.attr);
      if (corner) out_ += c.rmam;
      append_utf8(out_, cp437_to_unicode(cell.ch));
      if (corner) out_ += c.smam;
      at_row = col < kScreenCols ? r : -1;
      at_col = col + 1;
    }
  }
  const bool cursor_moved = model.cursor_row != sent_.cursor_row || model.cursor_col != sent_.cursor_col;
  if (model.cursor_visible && (!out_.empty() || cursor_moved || !cursor_shown_ || !valid_))
    out_ += move_to(model.cursor_row, model.cursor_col);
  if (model.cursor_visible != cursor_shown_ || !valid_) {
    out_ += model.cursor_visible ? c.cnorm : c.civis;
    cursor_shown_ = model.cursor_visible;
  }
  sent_ = model;
  valid_ = true;
  send();
}

void Terminal::resize_to_terminal() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    cols_ = size.ws_col;
  }
}

void Terminal::resized() {
  const int rows = rows_;
  resize_to_terminal();
  if (rows_ != rows) prepare_restore();
  repaint();
}

// Clears the whole terminal in the screen's black and sends everything
// again, or, on a terminal too small for it, says so.
void Terminal::repaint() {
  too_small_ = rows_ < kScreenRows || cols_ < kScreenCols;
  invalidate();
  shown_attr_ = -1;
  switch_to(0x07);
  out_ += caps_->clear;
  if (!too_small_) {
    flush(screen());
    return;
  }
  const std::string message[2] = {
      "Please make the terminal at least " + std::to_string(kScreenCols) + " x " +
          std::to_string(kScreenRows),
      "(it is " + std::to_string(cols_) + " x " + std::to_string(rows_) + ")"};
  for (int i = 0; i < 2; ++i) {
    const int width = std::min<int>(message[i].size(), cols_);
    out_ += param(caps_->cup, std::max(rows_ / 2 - 1 + i, 0), (cols_ - width) / 2);
    out_.append(message[i], 0, width);
  }
  out_ += caps_->civis;
  cursor_shown_ = false;
  send();
}

void Terminal::read_input() {
  char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    last_byte_ = Clock::now();
    decoder_.feed({buffer, static_cast<std::size_t>(n)}, keys_);
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The terminal has gone (hung up or closed): end the program as a hang-up
  // would, but through the ordinary way out.
  halt(128 + SIGHUP);
}

int Terminal::next_key(int timeout_ms) {
  using std::chrono::milliseconds;
  auto ms_until = [](Clock::time_point t) {
    return static_cast<int>(
        std::max<Clock::rep>(0, std::chrono::ceil<milliseconds>(t - Clock::now()).count()));
  };
  const auto deadline = Clock::now() + milliseconds(std::max(timeout_ms, 0));
  for (bool polled = false;; polled = true) {
    for (; next_ < keys_.size(); ++next_) {
      if (keys_[next_] == kRepaintRequest) {
        repaint();
        continue;
      }
      // While the terminal is too small to show the screen, a key would act
      // on what nobody sees (Esc quits, Del then Enter deletes): it is
      // dropped, not kept for later.
      if (too_small_) continue;
      return keys_[next_++];
    }
    keys_.clear();
    next_ = 0;
    if (decoder_.pending() && Clock::now() - last_byte_ >= kEscDelay) {
      decoder_.expire(keys_);
      continue;
    }
    if (polled && timeout_ms >= 0 && Clock::now() >= deadline) return 0;
    // Until the deadline (for ever with -1), and no longer than the Esc
    // delay while the start of a sequence waits for the rest.
    int wait = timeout_ms < 0 ? -1 : ms_until(deadline);
    if (decoder_.pending()) {
      const int esc_wait = ms_until(last_byte_ + kEscDelay);
      wait = wait < 0 ? esc_wait : std::min(wait, esc_wait);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0 && errno != EINTR) halt(128 + SIGHUP);
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
      resized();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
  }
}

std::unique_ptr<Terminal> g_terminal;

}  // namespace

TerminalSession::TerminalSession() {
  if (g_terminal) throw std::logic_error("the terminal is already in use");
  g_terminal = std::make_unique<Terminal>();
  set_display(g_terminal.get());
  set_key_source(g_terminal.get());
  set_bell([] { g_terminal->ring(); });
}

TerminalSession::~TerminalSession() {
  set_bell(nullptr);
  set_key_source(nullptr);
  set_display(nullptr);
  g_terminal.reset();
}

}  // namespace plat
