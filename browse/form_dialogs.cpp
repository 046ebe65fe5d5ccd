// The message line's text and the lose-changes question of the forms.
#include "browse/forms.h"
#include "core/records.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/window.h"

// The text follows RecordAction as it stands at the call; with no action set it is empty, which
// blanks the message line.
std::string ACTIONMSG_() {
  switch (RecordAction) {
    case RecordActions::Add: return "Record will be Added";
    case RecordActions::Change: return "Record will be Changed";
    case RecordActions::Delete: return "Press Enter to Delete";
    case RecordActions::View: return "Press [Enter] to Continue";
    default: return {};
  }
}

// The frame is 8 by 43 in a 9 by 45 window, leaving room for the shadow. The caller acts on the
// letter; nothing is saved or dropped here.
char ABORTEDITYN_() {
  namespace key = plat::key;
  plat::Window w(16, 35, 9, 45, 0x70);
  w.box(1, 1, 8, 43, plat::Frame::Double, 0x70);
  w.drop_shadow(1, 1, 8, 43);
  w.text(1, 16, "LOSE CHANGES?", 0xF4);
  w.text(4, 4, "Ctrl-Esc", 0x71);
  w.text(4, 16, "Quit (and Lose Changes)");
  w.text(5, 4, "Ctrl-Enter", 0x71);
  w.text(5, 16, "Quit after Saving Changes");
  w.text(7, 10, "Any other key to continue");
  for (;;) {
    switch (plat::wait_key()) {
      case key::CtrlEsc: return 'Y';
      case key::CtrlEnter: return 'S';
      // This break leaves only the switch, so the loop waits for another key.
      case key::Esc: break;  // ignored: the question stays
      default: return 'N';
    }
  }
}
