/*
 * Takes over the terminal on standard input and output and connects it to the screen, keyboard and
 * speaker for the life of a TerminalSession. The Terminal constructor reads the description, saves
 * the modes and prepares the restore bytes before it changes anything visible. The session then
 * installs it as display, key source and bell, and unhooks all three before destroying it, since
 * those modules keep plain pointers.
 */
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/terminal/speaker.h"
#include "platform/terminal/terminal_impl.h"

namespace plat {
namespace terminal {

Terminal::Terminal() : moves_(kScreenRows * kScreenCols) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  use_utf8_locale();
  term_.set_up();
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
  // A read returns as soon as one byte is there, with no timer between bytes.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  const Caps& c = *caps_;
  g_take.set(c.smcup + c.smkx + kExtendedKeysOn + c.civis);
  resize_to_terminal();
  // The restore bytes must be ready before the handlers are installed, as a signal may need them
  // at once.
  prepare_restore();
  g_session_open = 1;
  take_signals();
  take_terminal();
  repaint();
}

Terminal::~Terminal() {
  // Cleared first, so that a continue signal arriving during the teardown does not take the
  // terminal again.
  g_session_open = 0;
  give_terminal_back();
  give_back_signals();
}

}  // namespace terminal

namespace {

std::unique_ptr<terminal::Terminal> g_terminal;

}  // namespace

TerminalSession::TerminalSession() {
  if (g_terminal) throw std::logic_error("the terminal is already in use");
  g_terminal = std::make_unique<terminal::Terminal>();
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
