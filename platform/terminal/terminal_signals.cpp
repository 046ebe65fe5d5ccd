#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "platform/terminal/terminal_impl.h"

namespace plat::terminal {

Bytes g_restore, g_take;
termios g_saved_modes, g_raw_modes;
volatile sig_atomic_t g_session_open = 0;

namespace {

volatile sig_atomic_t g_terminal_taken = 0;

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace plat::terminal
