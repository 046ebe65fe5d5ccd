/*
 * Lets a signal handler ask for a repaint through a byte in a pipe, which the key loop's poll
 * notices and answers outside the handler.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal_impl.h"

namespace plat::terminal {

int g_wake_pipe[2] = {-1, -1};

void wake_for_repaint() {
  const int saved = errno;
  [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], "r", 1);
  errno = saved;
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
  // The restore string can hold the last row's number.
  if (rows_ != rows) prepare_restore();
  repaint();
}

}  // namespace plat::terminal
