// The stop box: "Program Stop  <message>" above "Press Esc to quit program,
// Enter to continue". Esc or Ctrl-Esc end the program (exit code 1), Enter
// or Ctrl-Enter return to the caller.
#pragma once
#include <functional>
#include <string_view>

namespace plat {

void stop(std::string_view message = {});

// Tests replace the box: the handler gets each message (nullptr: the box).
void set_stop_handler(std::function<void(std::string_view)> handler);

}  // namespace plat
