/*
 * Runs a child program with one pipe to or from it and /dev/null on its other standard streams.
 * start() spawns it and keeps this side's pipe end; write() feeds it, and finish() closes its
 * input, then alternates between draining output and looking for its end until the time limit. The
 * child stays unreaped until kill_and_reap(), which finish() and the destructor share, so its pid
 * and process group remain its own while they may still be signalled. After that the object can
 * start another command.
 */
#include "platform/printer/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// More output than any status report holds; the rest is read and dropped.
constexpr std::size_t kOutputLimit = 1 << 20;
// Without a process descriptor to wait on, how often the end is looked for.
constexpr auto kEndPoll = std::chrono::milliseconds(10);

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This program's environment with the entries of env replacing or added.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const std::string name = name_of(entry);
    // An inherited entry is dropped when env names it too, so the child does not find the old
    // value ahead of the new one.
    if (std::none_of(env.begin(), env.end(), [&](const auto& x) { return name_of(x) == name; }))
      out.push_back(std::move(entry));
  }
  out.insert(out.end(), env.begin(), env.end());
  return out;
}

// The pointers lead into strings, which must outlive the result and stay unchanged meanwhile; the
// final null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The spawn settings, released on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return 0;
}

int milliseconds_until(Clock::time_point deadline) {
  // Cut down to whole milliseconds, so 0.9 ms left counts as 0; a passed deadline is raised to 0,
  // since poll() would take a negative wait as endless.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

Command::~Command() {
  if (running()) kill_and_reap();
}

int Command::start(const std::vector<std::string>& argv, Mode mode,
                   const std::vector<std::string>& env) {
  if (running() || argv.empty()) return EINVAL;
  output_.clear();
  // The child's end is closed here when start() returns; were it kept open, read_output() would
  // never see the end of the output.
  UniqueFd child_end, parent_end;
  if (int err = mode == Mode::Feed ? make_pipe(child_end, parent_end) : make_pipe(parent_end, child_end))
    return err;

  SpawnSetup setup;
  const int piped = mode == Mode::Feed ? STDIN_FILENO : STDOUT_FILENO;
  const int other = mode == Mode::Feed ? STDOUT_FILENO : STDIN_FILENO;
  posix_spawn_file_actions_adddup2(&setup.actions, child_end.get(), piped);
  posix_spawn_file_actions_addopen(&setup.actions, other, "/dev/null",
                                   other == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // A group of its own, so that a time-out ends all it started; signals at
  // their defaults and none blocked, whatever this program does with them.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args(argv.begin(), argv.end());
  std::vector<std::string> envs = environment_with(env);
  std::vector<char*> arg_ptrs = pointers(args), env_ptrs = pointers(envs);
  pid_t pid;
  if (int err = posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, arg_ptrs.data(),
                             env_ptrs.data()))
    return err;
  pid_ = pid;
  // Only this side stops blocking: the two ends of a pipe have separate flags, so the child still
  // gets ordinary blocking input or output.
  fcntl(parent_end.get(), F_SETFL, O_NONBLOCK);
  (mode == Mode::Feed ? in_ : out_) = std::move(parent_end);
  // Where the call fails, the -1 leaves pidfd_ empty and finish() looks for the end every kEndPoll
  // instead.
  pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  return 0;
}

int Command::write(std::string_view data, std::chrono::milliseconds stall_limit) {
  if (!in_) return EPIPE;
  return write_within(in_.get(), data, stall_limit);
}

void Command::read_output() {
  char buf[4096];
  while (out_) {
    const ssize_t n = ::read(out_.get(), buf, sizeof buf);
    if (n > 0) {
      // With 1048000 bytes kept, a read of 4096 adds only the 576 that still fit. Reading goes on
      // past the limit so that the command does not stall on a full pipe.
      const std::size_t room = output_.size() < kOutputLimit ? kOutputLimit - output_.size() : 0;
      output_.append(buf, std::min(static_cast<std::size_t>(n), room));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) out_.reset();
      return;
    }
  }
}

bool Command::ended(End& end) {
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped later. With WNOHANG a child still running also gives 0,
  // told apart by si_pid, which is why info starts zeroed.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return false;
  end.kind = info.si_code == CLD_EXITED ? End::Exited : End::Signalled;
  end.code = info.si_status;
  return true;
}

void Command::kill_and_reap() {
  // The command is not reaped yet, so its process group cannot be anyone
  // else's.
  ::kill(-pid_, SIGKILL);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Closed only after the kill: a command given up halfway must not take the closing for the
  // normal end of its input and act on partial data.
  in_.reset();
  out_.reset();
  pidfd_.reset();
}

Command::End Command::finish(std::chrono::milliseconds limit) {
  End end;
  if (!running()) return end;
  in_.reset();
  const auto deadline = Clock::now() + limit;
  for (;;) {
    read_output();
    if (ended(end)) break;
    const int left = milliseconds_until(deadline);
    if (left == 0) {
      end = {End::TimedOut, 0};
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (out_) fds[n++] = {out_.get(), POLLIN, 0};
    if (pidfd_) fds[n++] = {pidfd_.get(), POLLIN, 0};
    const int wait = pidfd_ ? left : std::min(left, static_cast<int>(kEndPoll.count()));
    ::poll(fds, n, wait);
  }
  // Takes what was written between the last read and the end; it must come before kill_and_reap(),
  // which closes out_.
  read_output();
  kill_and_reap();
  return end;
}

}  // namespace plat
