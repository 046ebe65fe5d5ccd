/*
 * Shows a one-line message on row 25 and blocks until a key is pressed.
 */
#include <string>

#include "browse/dialogs.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

void PAUSEMSG_(std::string_view message, std::optional<uint8_t> beep) {
  plat::IdleProc idle = plat::idle_proc();
  // No idle procedure runs while the message waits; the saved one returns after the window has
  // closed.
  plat::set_idle(nullptr);
  {
    plat::Window w(25, 1, 1, 80, 0xB4);
    w.text(1, 1, plat::center(message, 80));
    if (beep && *beep != 0) plat::beep();
    plat::wait_key();
  }
  plat::set_idle(idle);
}

void NORECS() {
  PAUSEMSG_(std::string("No Records Available!") + "    Press Any Key to Continue", 1);
}
