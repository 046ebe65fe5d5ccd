/*
 * Runs a function in a forked child and lets the parent follow it through a pipe of 64-bit reports
 * and an exit code. The child gets the write end and the parent keeps the read end, so once the
 * child's copies are closed, reading finds the end of the pipe. wait reaps the child and clears
 * pid_, after which kill does nothing and wait returns -1; the destructor kills and reaps a child
 * that is still held.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ChildProcess::ChildProcess(std::function<int(int)> body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[0]);
    int code = 99;
    try {
      code = body(fds[1]);
    } catch (...) {
    }
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent. An
    // exception in the body ends here as code 99.
    _exit(code);
  }
  ::close(fds[1]);
  read_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill();
    wait();
  }
  if (read_fd_ >= 0) ::close(read_fd_);
}

void ChildProcess::report(int report_fd, int64_t value) {
  ssize_t n = ::write(report_fd, &value, sizeof value);
  (void)n;
}

// Returns -1 at the end of the pipe or on an error, so real reports must not be negative.
int64_t ChildProcess::next_report() {
  int64_t value;
  std::size_t got = 0;
  while (got < sizeof value) {
    ssize_t n = ::read(read_fd_, reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return value;
}

int64_t ChildProcess::latest_report(int64_t none) {
  const int flags = fcntl(read_fd_, F_GETFL);
  fcntl(read_fd_, F_SETFL, flags | O_NONBLOCK);
  int64_t latest = none;
  // Reports are written whole (a few bytes, below the pipe's atomic size),
  // so a read that finds the pipe empty ends at a report's boundary.
  for (int64_t value; (value = next_report()) >= 0;) latest = value;
  fcntl(read_fd_, F_SETFL, flags);
  return latest;
}

bool ChildProcess::wait_for(std::chrono::nanoseconds limit, int& end) {
  const long ns = static_cast<long>(limit.count());
  const timespec pause{ns / 1'000'000'000, ns % 1'000'000'000};
  // Without a process descriptor, as after the child was reaped, the call just sleeps for the
  // limit and returns false.
  const int pidfd = pid_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)) : -1;
  if (pidfd < 0) {
    nanosleep(&pause, nullptr);
    return false;
  }
  pollfd ended{pidfd, POLLIN, 0};
  int ready;
  while ((ready = ppoll(&ended, 1, &pause, nullptr)) < 0 && errno == EINTR) {
  }
  ::close(pidfd);
  if (ready != 1) return false;
  end = wait();
  return true;
}

void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A signal gives a negative number, for example -9 for SIGKILL.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int run_in_child(const std::function<int()>& body) {
  ChildProcess child([&](int) { return body(); });
  return child.wait();
}

int run_unprivileged(const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  return run_in_child([&] {
    // Groups go first, because after setuid the process may no longer change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return 98;
    return body();
  });
}
