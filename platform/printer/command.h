// Another program run for a moment, such as a print spooler's command. It
// is started from an argument vector (looked up on PATH, never through a
// shell) in a process group of its own, reads nothing from the terminal and
// writes nothing to it, and is killed with everything it started when it
// outlives its time limit.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"

namespace plat {

class Command {
 public:
  // Feed: its input comes from write(), its output is dropped.
  // Read: its input is empty, its output is kept for output().
  enum class Mode { Feed, Read };

  struct End {
    enum Kind { Exited, Signalled, TimedOut, NotStarted } kind = NotStarted;
    int code = 0;  // the exit code, or the signal's number
    bool ok() const { return kind == Exited && code == 0; }
  };

  Command() = default;
  // A command still running is killed and reaped.
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Starts argv; env entries ("NAME=value") replace or add to this
  // program's environment for the command. 0, or the errno that kept it
  // from starting (ENOENT for a program not found).
  int start(const std::vector<std::string>& argv, Mode mode,
            const std::vector<std::string>& env = {});
  bool running() const { return pid_ > 0; }

  // Feed mode: hands data to the command's input; 0, ETIMEDOUT when it took
  // nothing for stall_limit, EPIPE when it stopped reading.
  int write(std::string_view data, std::chrono::milliseconds stall_limit);

  // Ends the input and waits at most `limit` for the command to end; then
  // kills it. Whatever it left running in its process group is killed too.
  End finish(std::chrono::milliseconds limit);
  const std::string& output() const { return output_; }

 private:
  void read_output();  // takes what output is waiting
  bool ended(End& end);  // true once the command has ended (not yet reaped)
  void kill_and_reap();

  pid_t pid_ = -1;
  UniqueFd in_, out_, pidfd_;
  std::string output_;
};

}  // namespace plat
