/*
 * Keeps functions to run at the program's end; halt() runs them, newest first, then throws
 * ProgramExit.
 */
#include "platform/program.h"

#include <vector>

namespace plat {
namespace {
std::vector<std::function<void()>>& handlers() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

void at_end(std::function<void()> handler) { handlers().push_back(std::move(handler)); }

void run_end_handlers() {
  // Emptied before running, so a handler that calls halt() does not start the list again.
  auto list = std::move(handlers());
  handlers().clear();
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

void halt(int code) {
  run_end_handlers();
  throw ProgramExit{code};
}

}  // namespace plat
