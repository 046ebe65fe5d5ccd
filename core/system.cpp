/*
 * Thin wrappers over the platform layer that keep no state.
 */
#include "core/system.h"

#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"

void GODOS(int16_t exit_code) { plat::halt(exit_code); }

void CLRKCD() { plat::set_last_key(0); }
