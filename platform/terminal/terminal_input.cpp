#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/base/program.h"
#include "platform/terminal/terminal_impl.h"

namespace plat::terminal {
namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr auto kEscDelay = std::chrono::milliseconds(50);

}  // namespace

// Extended key reporting: xterm's modifyOtherKeys and the CSI-u protocol
// (kept per screen, so switched on after entering the alternate screen and
// off before leaving it).
const char kExtendedKeysOn[] = "\x1b[>4;2m\x1b[>1u";
const char kExtendedKeysOff[] = "\x1b[<u\x1b[>4m";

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

}  // namespace plat::terminal
