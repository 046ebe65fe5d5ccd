// A child process for tests that need another process: one that holds a
// file, runs with fewer rights or descriptors, or is killed halfway. The
// child runs body(report_fd) and ends with its result as exit code; it can
// send numbers back through report_fd with report().
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>

class ChildProcess {
 public:
  explicit ChildProcess(std::function<int(int report_fd)> body);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next number the child reported; -1 once it has ended.
  int64_t next_report();
  // The last of the numbers already in the pipe, or `none` when no more
  // have come; never waits. After wait() it reads every report the child
  // sent, however many came since the last next_report().
  int64_t latest_report(int64_t none);
  // Waits at most `limit` for the child to end: whether it did; end is then
  // what wait() gives. Without a process descriptor it only sleeps.
  bool wait_for(std::chrono::nanoseconds limit, int& end);
  void kill();  // SIGKILL
  // The child's exit code, or -signal when a signal ended it.
  int wait();

  static void report(int report_fd, int64_t value);

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
};

// Runs body in a child process and returns its exit code (-signal if killed).
int run_in_child(const std::function<int()>& body);
// The same in a child without root's rights: run as root, the child first
// becomes the unprivileged user nobody (exit code 98 if it cannot), so that
// the permission bits of a file apply to it as to anyone else.
int run_unprivileged(const std::function<int()>& body);
