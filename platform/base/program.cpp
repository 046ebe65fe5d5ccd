/*
 * Keeps one list of end handlers, which halt runs newest first before it throws ProgramExit.
 */
#include "platform/base/program.h"

#include <vector>

namespace plat {
namespace {

struct Handler {
  unsigned long id;  // 0: for the whole run
  std::function<void()> run;
};

std::vector<Handler>& handlers() {
  static std::vector<Handler> list;
  return list;
}

unsigned long g_last_id = 0;

}  // namespace

void at_end(std::function<void()> handler) { handlers().push_back({0, std::move(handler)}); }

void run_end_handlers() {
  // The list is emptied before the first handler runs, so a handler that ends the program again
  // does not start the same ones twice.
  auto list = std::move(handlers());
  handlers().clear();
  for (auto it = list.rbegin(); it != list.rend(); ++it) it->run();
}

void halt(int code) {
  run_end_handlers();
  throw ProgramExit{code};
}

// Ids start at 1, as 0 marks at_end handlers.
EndHandler::EndHandler(std::function<void()> handler) : id_(++g_last_id) {
  handlers().push_back({id_, std::move(handler)});
}

// Gone already when the program end ran it.
EndHandler::~EndHandler() {
  std::erase_if(handlers(), [this](const Handler& h) { return h.id == id_; });
}

}  // namespace plat
