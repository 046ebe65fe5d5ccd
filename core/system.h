// Two small system routines used across the program.
#pragma once
#include <cstdint>

// Ends the program with an exit code: the files are committed and closed,
// the terminal is given back, from wherever the call is made.
[[noreturn]] void GODOS(int16_t exit_code);
// Forgets the last key, so that a test for a particular key fails until
// the next keystroke.
void CLRKCD();
