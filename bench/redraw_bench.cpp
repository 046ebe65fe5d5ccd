// The screen's cost on a real terminal backend, run in a child process whose
// terminal is a pseudo-terminal (xterm-256color, 80x25) that this process
// reads as fast as it can:
//  1. one keystroke's redraw: update the whole 80x25 model and send it to
//     the terminal (budget 200 us of processor time, the kernel's share of
//     the write included; the wall time, which also holds waits for the
//     reader and for other processes, is shown beside it);
//  2. the processor share of a wait for a key with an idle procedure that
//     keeps a clock on row 25, over two seconds (budget 1 %).
//
//   redraw_bench [FRAMES]      (2000 by default)
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRedrawBudgetUs = 200;
constexpr double kIdleBudgetPercent = 1;

struct Timing {
  double cpu_median_us, cpu_p99_us, wall_median_us;
};

struct Results {
  Timing text, colour;
  double idle_percent;
};

// A screen of windows: every cell differs from the frame before, in the
// colours of a few framed areas.
void draw_text_frame(int n) {
  const uint8_t fill_ch = n % 2 ? 0xB0 : 0xB1;
  plat::fill(1, 1, 24, 80, fill_ch, 0x70);
  plat::fill(3 + n % 2, 10, 15, 60, ' ', 0x1F);
  for (int r = 4; r <= 14; ++r) plat::put_text(r, 12, n % 2 ? "File Activity  Export" : "BBS Statistics Order", 0x1E);
  plat::fill(25, 1, 25, 80, n % 2 ? '-' : '=', 0x70);
  plat::set_cursor(5, 12 + n % 7);
}

// The worst case: every cell's colour differs from its neighbour's.
void draw_colour_frame(int n) {
  for (int r = 1; r <= plat::kScreenRows; ++r)
    for (int c = 1; c <= plat::kScreenCols; ++c) {
      plat::Cell& cell = plat::screen().at(r, c);
      cell.ch = static_cast<uint8_t>('A' + (r + c + n) % 26);
      cell.attr = static_cast<uint8_t>(((r + c + n) % 8) << 4 | ((r * 3 + c + n) % 16));
    }
}

double cpu_us() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

Timing time_frames(int frames, void (*draw)(int)) {
  std::vector<double> cpu, wall;
  for (int n = 0; n < frames; ++n) {
    const auto start = Clock::now();
    const double cpu_start = cpu_us();
    draw(n);
    plat::refresh();
    cpu.push_back(cpu_us() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], cpu[cpu.size() * 99 / 100], wall[wall.size() / 2]};
}

void show_clock() {
  char text[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
  plat::put_text(25, 72, text, 0x70);
}

double cpu_seconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Results measure(int frames, int report_fd) {
  Results r = {};
  plat::TerminalSession session;
  r.text = time_frames(frames, draw_text_frame);
  r.colour = time_frames(frames, draw_colour_frame);
  plat::set_idle(show_clock);
  [[maybe_unused]] ssize_t n = write(report_fd, "w", 1);  // about to wait
  const double cpu = cpu_seconds();
  const auto start = Clock::now();
  plat::wait_key();  // the parent types a key after two seconds
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  r.idle_percent = 100 * (cpu_seconds() - cpu) / wall;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  int results[2];
  if (pipe(results) != 0) return 2;
  winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 2;
  }
  if (child == 0) {
    close(results[0]);
    setenv("TERM", "xterm-256color", 1);
    const Results r = measure(frames, results[1]);
    [[maybe_unused]] ssize_t n = write(results[1], &r, sizeof r);
    _exit(0);
  }
  close(results[1]);

  // Read the terminal's output all along; type a key two seconds after the
  // child says it waits.
  char buffer[65536];
  auto drain_until = [&](Clock::time_point end, bool stop_at_report) {
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      pollfd fds[2] = {{master, POLLIN, 0}, {results[0], POLLIN, 0}};
      const int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
      if (poll(fds, stop_at_report ? 2 : 1, wait) <= 0) continue;
      if ((fds[0].revents & POLLIN) && read(master, buffer, sizeof buffer) <= 0) return;
      if (stop_at_report && (fds[1].revents & POLLIN)) return;
    }
  };
  drain_until(Clock::now() + std::chrono::minutes(2), true);
  char waiting = 0;
  if (read(results[0], &waiting, 1) != 1 || waiting != 'w') {
    std::fprintf(stderr, "redraw_bench: the measuring process failed\n");
    return 2;
  }
  drain_until(Clock::now() + std::chrono::seconds(2), false);
  [[maybe_unused]] ssize_t typed = write(master, "x", 1);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) drain_until(Clock::now() + std::chrono::milliseconds(20), false);

  Results r = {};
  if (read(results[0], &r, sizeof r) != sizeof r) {
    std::fprintf(stderr, "redraw_bench: the measuring process failed\n");
    return 2;
  }
  const bool ok = r.text.cpu_median_us <= kRedrawBudgetUs && r.idle_percent <= kIdleBudgetPercent;
  std::printf("redraw of a full 80x25 change (%d frames): processor median %.0f us, p99 %.0f us "
              "(budget %.0f us); wall median %.0f us\n",
              frames, r.text.cpu_median_us, r.text.cpu_p99_us, kRedrawBudgetUs, r.text.wall_median_us);
  std::printf("the same with every cell in a new colour:   processor median %.0f us, p99 %.0f us; "
              "wall median %.0f us\n",
              r.colour.cpu_median_us, r.colour.cpu_p99_us, r.colour.wall_median_us);
  std::printf("idle wait with a clock on row 25: %.2f %% of one core (budget %.0f %%)\n", r.idle_percent,
              kIdleBudgetPercent);
  std::printf("%s\n", ok ? "redraw_bench: within budget" : "redraw_bench: OVER BUDGET");
  return ok ? 0 : 1;
}
