// The terminal backend in a child process on a pseudo-terminal: keys typed
// into the terminal, what reaches the screen, and the terminal given back on
// every way out.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/terminal/screen.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;
namespace key = plat::key;

// Sent once the terminal is set up; written before the first key is read.
constexpr std::string_view kReady = "\x1b[>1u";

// A child process whose terminal is the slave side of a pty; the test
// reads its screen output and types into it through the master side.
class PtyChild {
 public:
  PtyChild(const char* term, int rows, int cols, std::function<int(int report_fd)> body) {
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    tcgetattr(slave, &before_);
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(report[0]);
      login_tty(slave);
      setenv("TERM", term, 1);
      rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      _exit(body(report[1]));
    }
    close(slave);
    close(report[1]);
    report_ = report[0];
  }

  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  // Reads output until it holds `text` after position `from`; false on
  // timeout.
  bool wait_for(std::string_view text, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_some(100)) return false;
    }
    return true;
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void resize(int rows, int cols) {
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Waits for the child to end, reading the rest of its output; the wait
  // status.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the child did not end";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      read_some(20);
    }
    pid_ = -1;
    while (read_some(0)) {
    }
    tcgetattr(master_, &after_);  // the master reports the slave's modes
    return status;
  }

  // The codes the child reported, once it has reported at least n (or
  // after a timeout, with fewer).
  const std::vector<int>& reported(std::size_t n = 0) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    pollfd fd = {report_, POLLIN, 0};
    int code;
    while (reports_.size() < n && std::chrono::steady_clock::now() < end)
      if (poll(&fd, 1, 100) > 0 && read(report_, &code, sizeof code) == sizeof code) reports_.push_back(code);
    while (pid_ < 0 && read(report_, &code, sizeof code) == sizeof code) reports_.push_back(code);
    return reports_;
  }

  const std::string& output() const { return output_; }
  const termios& before() const { return before_; }
  const termios& after() const { return after_; }
  // The terminal's modes as they are now.
  termios modes() const {
    termios now = {};
    tcgetattr(master_, &now);
    return now;
  }

 private:
  bool read_some(int timeout_ms) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  std::vector<int> reports_;
  termios before_ = {}, after_ = {};
};

void report(int fd, int code) { ASSERT_EQ(write(fd, &code, sizeof code), sizeof code); }

// Reports each key read until 'q'.
int report_until_q(int fd) {
  for (int code = 0; code != 'q';) report(fd, code = plat::wait_key());
  return 0;
}

int report_keys(int fd) {
  plat::TerminalSession session;
  return report_until_q(fd);
}

TEST(Terminal, TypedBytesArriveAsKeyCodes) {
  PtyChild child("xterm-256color", 25, 80, report_keys);
  ASSERT_TRUE(child.wait_for(kReady));
  // Ctrl-C is a key, not a signal; Ctrl-L repaints and is no key; a lone
  // Esc comes once nothing has followed it for the Esc delay.
  child.type("\x03\x1b[6;5~\x1b[13;5u\x1bu\x0c\xc3\xa9\x1b");
  ASSERT_EQ(child.reported(6).size(), 6u);
  child.type("\x1b\x1b");
  ASSERT_EQ(child.reported(7).size(), 7u);
  child.type("q");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.reported(), (std::vector<int>{key::ctrl('C'), key::CtrlPgDn, key::CtrlEnter,
                                                key::alt('U'), 0x82, key::Esc, key::CtrlEsc, 'q'}));
}

TEST(Terminal, BackspaceFollowsTheTerminalsDescription) {
  // vt100's Backspace sends BS; xterm's sends DEL, and BS is Ctrl-Backspace.
  PtyChild vt100("vt100", 25, 80, report_keys);
  ASSERT_TRUE(vt100.wait_for(kReady));
  vt100.type("\x08q");
  vt100.finish();
  EXPECT_EQ(vt100.reported(), (std::vector<int>{key::Backspace, 'q'}));

  PtyChild xterm("xterm", 25, 80, report_keys);
  ASSERT_TRUE(xterm.wait_for(kReady));
  xterm.type("\x08\x7fq");
  xterm.finish();
  EXPECT_EQ(xterm.reported(), (std::vector<int>{key::CtrlBackspace, key::Backspace, 'q'}));
}

// Shows a word, then waits for 'q'.
int show_word(int) {
  plat::TerminalSession session;
  plat::put_text(3, 5, "SHOWNWORD", 0x1E);
  while (plat::wait_key() != 'q') {
  }
  return 0;
}

TEST(Terminal, SmallTerminalShowsAMessageUntilItIsLargeEnough) {
  PtyChild child("xterm-256color", 20, 60, show_word);
  ASSERT_TRUE(child.wait_for("at least 80 x 25"));
  // Ctrl-L is handled only once the word is drawn and the child waits for
  // a key: the message painted again shows the word was held back.
  const std::size_t drawn = child.output().size();
  child.type("\x0c");
  ASSERT_TRUE(child.wait_for("at least 80 x 25", drawn));
  EXPECT_EQ(child.output().find("SHOWNWORD"), std::string::npos);
  const std::size_t mark = child.output().size();
  child.resize(25, 80);
  EXPECT_TRUE(child.wait_for("SHOWNWORD", mark));
  // Ctrl-L paints everything again.
  const std::size_t painted = child.output().size();
  child.type("\x0c");
  EXPECT_TRUE(child.wait_for("SHOWNWORD", painted));
  child.type("q");
  EXPECT_EQ(child.finish(), 0);
}

TEST(Terminal, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  PtyChild child("xterm-256color", 20, 60, [](int fd) {
    plat::TerminalSession session;
    plat::put_text(3, 5, "SHOWNWORD", 0x1E);
    return report_until_q(fd);
  });
  ASSERT_TRUE(child.wait_for("at least 80 x 25"));
  // Down, Enter, Del, Esc (as an extended key report), a letter, Ctrl-C;
  // then Ctrl-L, whose repaint shows that the keys before it were read.
  const std::size_t drawn = child.output().size();
  child.type("\x1b[B\r\x1b[3~\x1b[27ux\x03\x0c");
  ASSERT_TRUE(child.wait_for("at least 80 x 25", drawn));
  const std::size_t mark = child.output().size();
  child.resize(25, 80);
  ASSERT_TRUE(child.wait_for("SHOWNWORD", mark));
  child.type("q");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.reported(), (std::vector<int>{'q'}));
}

struct ColourCase {
  const char* term;
  uint8_t attr;
  std::vector<std::string> expected;  // pieces of the output
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.term << " " << int(c.attr); }

// Everything a terminal of type term is sent to show one cell in attr.
std::string output_for(const char* term, uint8_t attr) {
  PtyChild child(term, 25, 80, [&](int) {
    plat::TerminalSession session;
    plat::put_text(1, 1, "X", attr);
    plat::refresh();
    while (plat::wait_key() != 'q') {
    }
    return 0;
  });
  EXPECT_TRUE(child.wait_for(kReady));
  child.type("q");
  child.finish();
  return child.output();
}

class Colours : public testing::TestWithParam<ColourCase> {};

TEST_P(Colours, PcAttributesBecomeTerminalColours) {
  const ColourCase& c = GetParam();
  const std::string output = output_for(c.term, c.attr);
  for (const std::string& piece : c.expected)
    EXPECT_NE(output.find(piece), std::string::npos) << c.term << " lacks " << piece;
}

// A direct-colour terminal (as the *-direct entries describe them), built
// into a terminfo directory of the test's own: its colour numbers are RGB
// values, but for those below CO, which are palette colours.
class DirectColourTerminfo {
 public:
  DirectColourTerminfo() {
    const std::string source = dir_.path() + "/direct.ti";
    std::ofstream(source) << "tally-direct|direct-colour terminal for tests,\n"
                             "\tcolors#0x1000000, pairs#0x10000, CO#8, RGB,\n"
                             "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38\\:2\\:\\:%p1%{65536}%/%d\\:"
                             "%p1%{256}%/%{255}%&%d\\:%p1%{255}%&%d%;m,\n"
                             "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48\\:2\\:\\:%p1%{65536}%/%d\\:"
                             "%p1%{256}%/%{255}%&%d\\:%p1%{255}%&%d%;m,\n"
                             "\tuse=xterm-256color,\n";
    const std::string tic = "tic -x -o " + dir_.path() + " " + source + " 2>&1";
    built_ = std::system(tic.c_str()) == 0;
    if (built_) setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  ~DirectColourTerminfo() { unsetenv("TERMINFO"); }
  bool built() const { return built_; }

 private:
  WorkDir dir_;
  bool built_ = false;
};

TEST(Terminal, DirectColourTerminalsGetThePcColoursAsRgb) {
  DirectColourTerminfo terminfo;
  if (!terminfo.built()) GTEST_SKIP() << "tic cannot build the test's terminal description";
  struct Case {
    uint8_t attr;
    std::vector<std::string> expected;
  } cases[] = {
      // Yellow on blue.
      {0x1E, {"\x1b[38:2::255:255:85m", "\x1b[48:2::0:0:170m"}},
      // Bright white on red, blinking.
      {0xCF, {"\x1b[5m\x1b[38:2::255:255:255m\x1b[48:2::170:0:0m"}},
      // Light grey on black: black is below CO, so one step of green
      // keeps it an RGB value.
      {0x07, {"\x1b[38:2::170:170:170m", "\x1b[48:2::0:1:0m"}},
  };
  for (const Case& c : cases) {
    const std::string output = output_for("tally-direct", c.attr);
    for (const std::string& piece : c.expected)
      EXPECT_NE(output.find(piece), std::string::npos) << int(c.attr) << " lacks " << piece.substr(1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Colours,
    testing::Values(
        // Yellow on blue, in the 256-colour palette.
        ColourCase{"xterm-256color", 0x1E, {"\x1b[38;5;227m", "\x1b[48;5;19m"}},
        // Red on blue: PC and terminal number red and blue the other way.
        ColourCase{"xterm", 0x14, {"\x1b[31m", "\x1b[44m"}},
        // Bright on 8 colours is bold; 0x80 blinks.
        ColourCase{"xterm", 0x9E, {"\x1b[5m\x1b[1m\x1b[33m\x1b[44m"}},
        // Without colours: bright is bold, a background is reverse video.
        ColourCase{"vt100", 0x7F, {"\x1b[m\x0f\x1b[1m\x1b[7m"}}));

enum class Way { Return, Exception, Halt, Exit, Raise, RaiseIgnored, Abort };

struct WayOut {
  const char* name;
  Way way;
  int exit_code;  // -1: killed by `signal`
  int signal;     // the signal raised, or the one that kills
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

int leave(const WayOut& w) {
  // Ignored before the terminal is taken, as a nohup-like parent leaves it.
  if (w.way == Way::RaiseIgnored) std::signal(w.signal, SIG_IGN);
  try {
    plat::TerminalSession session;
    plat::put_text(1, 1, "READY", 0x1E);
    plat::refresh();
    switch (w.way) {
      case Way::Return: return 0;
      case Way::Exception: throw std::runtime_error("unwinding");
      case Way::Halt: plat::halt(1);
      case Way::Exit: std::exit(1);
      case Way::Raise: raise(w.signal); break;
      case Way::RaiseIgnored: raise(w.signal); return 0;
      case Way::Abort: std::abort();
    }
  } catch (const std::runtime_error&) {
    return 3;
  } catch (const plat::ProgramExit& e) {
    return e.code;
  }
  return 99;
}

class GivesTheTerminalBack : public testing::TestWithParam<WayOut> {};

TEST_P(GivesTheTerminalBack, Modes) {
  const WayOut& w = GetParam();
  PtyChild child("xterm-256color", 25, 80, [&](int) { return leave(w); });
  const int status = child.finish();
  if (w.exit_code >= 0) {
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), w.exit_code);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), w.signal);
  }
  const termios& a = child.before();
  const termios& b = child.after();
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));

  const std::string& out = child.output();
  const std::size_t taken = out.rfind(kReady);
  ASSERT_NE(taken, std::string::npos);
  // Extended keys and keypad mode off, cursor shown, normal screen back.
  for (const char* piece : {"\x1b[<u", "\x1b[>4m", "\x1b[?1l\x1b>", "\x1b[?25h", "\x1b[?1049l"})
    EXPECT_NE(out.find(piece, taken), std::string::npos) << "missing restore of " << piece + 1;
}

// Every way out: the ordinary ones, each signal that ends the program from
// outside (exit code 128 + the signal; before, most of them left the
// terminal raw on the alternate screen), each that ends it as a fault does
// (with the signal itself), and signals ignored before the start, which
// stay ignored.
std::vector<WayOut> ways_out() {
  std::vector<WayOut> ways = {{"return", Way::Return, 0, 0},
                              {"exception", Way::Exception, 3, 0},
                              {"halt", Way::Halt, 1, 0},
                              {"exit", Way::Exit, 1, 0},
                              {"abort", Way::Abort, -1, SIGABRT},
                              {"ignored_sigpipe", Way::RaiseIgnored, 0, SIGPIPE},
                              {"ignored_sigusr1", Way::RaiseIgnored, 0, SIGUSR1}};
  const std::pair<const char*, int> ending[] = {
      {"sigterm", SIGTERM}, {"sighup", SIGHUP},       {"sigint", SIGINT},   {"sigquit", SIGQUIT},
      {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2},     {"sigalrm", SIGALRM}, {"sigpipe", SIGPIPE},
      {"sigprof", SIGPROF}, {"sigvtalrm", SIGVTALRM}, {"sigpoll", SIGPOLL}, {"sigpwr", SIGPWR},
      {"realtime", SIGRTMIN + 6}};
  const std::pair<const char*, int> fatal[] = {
      {"sigsegv", SIGSEGV}, {"sigbus", SIGBUS}, {"sigfpe", SIGFPE},   {"sigill", SIGILL},
      {"sigtrap", SIGTRAP}, {"sigsys", SIGSYS}, {"sigxcpu", SIGXCPU}};
  for (const auto& [name, sig] : ending) ways.push_back({name, Way::Raise, 128 + sig, sig});
  for (const auto& [name, sig] : fatal) ways.push_back({name, Way::Raise, -1, sig});
  return ways;
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, GivesTheTerminalBack, testing::ValuesIn(ways_out()),
                         [](const auto& way) { return std::string(way.param.name); });

// A process that is stopped (state T), waited for up to five seconds.
bool stopped(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    stat >> pid_text >> name >> state;
    if (state == "T") return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
}

// As a shell runs a job: the program in a process group of its own in the
// foreground of the terminal, so that a stop does stop it (the session
// leader's own group has no shell to continue it, and ignores stops).
int run_as_job(int report_fd) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    report(report_fd, getpid());
    _exit(show_word(report_fd));
  }
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(Terminal, AStopGivesTheTerminalBackAndTheContinueTakesItAndPaintsAgain) {
  PtyChild child("xterm-256color", 25, 80, run_as_job);
  ASSERT_EQ(child.reported(1).size(), 1u);
  const pid_t job = child.reported()[0];
  ASSERT_TRUE(child.wait_for("SHOWNWORD"));
  const termios raw = child.modes();
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);

  std::size_t mark = child.output().size();
  ASSERT_EQ(kill(job, SIGTSTP), 0);
  ASSERT_TRUE(stopped(job)) << "the stop stops the program";
  EXPECT_TRUE(child.wait_for("\x1b[?1049l", mark)) << "the normal screen is back";
  EXPECT_NE(child.output().find("\x1b[?25h", mark), std::string::npos) << "with the cursor";
  const termios given_back = child.modes();
  EXPECT_EQ(given_back.c_lflag, child.before().c_lflag);
  EXPECT_EQ(given_back.c_iflag, child.before().c_iflag);

  mark = child.output().size();
  ASSERT_EQ(kill(job, SIGCONT), 0);
  EXPECT_TRUE(child.wait_for("\x1b[?1049h", mark)) << "the program's screen again";
  EXPECT_TRUE(child.wait_for("SHOWNWORD", mark)) << "painted whole";
  const termios taken = child.modes();
  EXPECT_EQ(taken.c_lflag, raw.c_lflag);
  EXPECT_EQ(taken.c_iflag, raw.c_iflag);
  child.type("q");
  EXPECT_EQ(child.finish(), 0);
}

TEST(Terminal, WithoutAnAlternateScreenTheEndClearsAndLeavesTheCursorBottomLeft) {
  for (const char* term : {"vt100", "linux"}) {
    SCOPED_TRACE(term);
    PtyChild child(term, 25, 80, show_word);
    ASSERT_TRUE(child.wait_for("SHOWNWORD"));
    // The terminal grows: the bottom row is the new one.
    std::size_t mark = child.output().size();
    child.resize(30, 90);
    ASSERT_TRUE(child.wait_for("SHOWNWORD", mark));
    child.type("q");
    EXPECT_EQ(child.finish(), 0);
    const std::string& out = child.output();
    const std::string end = "\x1b[H\x1b[J\x1b[30;1H";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
  }
}

TEST(Terminal, AnUnknownTypeNamesThePackageWithMoreDescriptions) {
  PtyChild child("no-such-terminal", 25, 80, [](int) {
    try {
      plat::TerminalSession session;
    } catch (const std::runtime_error& e) {
      std::printf("%s\n", e.what());
      std::fflush(stdout);
      return 7;
    }
    return 0;
  });
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_NE(child.output().find("unknown terminal type \"no-such-terminal\""), std::string::npos);
  EXPECT_NE(child.output().find("ncurses-term"), std::string::npos) << child.output();
}

TEST(Terminal, RefusesWhenNotATerminal) {
  // A child with a pipe for standard input: the session says why it fails.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    try {
      plat::TerminalSession session;
    } catch (const std::runtime_error&) {
      _exit(7);
    }
    _exit(0);
  }
  close(fds[0]);
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
