// Ending the program from anywhere. halt() unwinds to main() by throwing
// ProgramExit, so that every window, file and terminal handle is released
// by its destructor on the way out; main() then returns the code.
#pragma once
#include <functional>

namespace plat {

struct ProgramExit {
  int code;
};

// Runs the registered end handlers (newest first) once, then throws
// ProgramExit{code}.
[[noreturn]] void halt(int code);

// An end handler runs once at the ordinary program end (halt or
// run_end_handlers), for example to commit and close the data files.
void at_end(std::function<void()> handler);
void run_end_handlers();

// An end handler for a stretch of the program: while the object lives, an
// end of the program runs it, before every handler registered earlier.
class EndHandler {
 public:
  explicit EndHandler(std::function<void()> handler);
  ~EndHandler();
  EndHandler(const EndHandler&) = delete;
  EndHandler& operator=(const EndHandler&) = delete;

 private:
  unsigned long id_;
};

}  // namespace plat
