// Runs a procedure that may end the program; the exit code it ended it
// with, or `returned` when the procedure came back.
#pragma once
#include <functional>

#include "platform/base/program.h"

inline int exit_code_of(const std::function<void()>& run, int returned = -1) {
  try {
    run();
  } catch (const plat::ProgramExit& e) {
    return e.code;
  }
  return returned;
}
