/*
 * Draws a framed menu window, then loops on plat::accept(): each pass deals first with the key
 * that ended the input, then with the field it ended in. In the menu field the chosen item calls
 * its function and the loop goes on afterwards. Quitting is the one return, taken after the status
 * trail is restored.
 */
#include "app/main_menu.h"

#include "browse/browses.h"
#include "core/records.h"
#include "core/status_trail.h"
#include "core/system.h"
#include "logproc/export.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/window.h"
#include "print/order_form.h"

namespace {

// These match the order in which the fields are made below: two zero_field calls, then menu_field.
// Adding or moving a field there shifts them.
enum Field { kEntryPoint = 1, kPreMenu = 2, kMenu = 3 };
// Counted from 1 in the order of the menu_field entries, so "Quit Program", the fifth, is kQuit.
enum Item { kFileActivity = 1, kBbsActivity, kExport, kOrderForm, kQuit };

}  // namespace

void FWMAINMENU() {
  namespace key = plat::key;
  StatusTrail trail("fwMainMenu");
  plat::Window w(7, 50, 11, 28, 0x31, "Main");
  plat::cursor_off();
  w.box(1, 1, 10, 26, plat::Frame::Single, 0x31);
  w.drop_shadow(1, 1, 10, 26);
  w.text(1, 9, " Main Menu ", 0x6E);
  w.text(10, 8, "\xB4");
  w.text(10, 9, "[F1] = Help", 0x3A);
  w.text(10, 20, "\xC3");
  w.zero_field(10, 20);
  w.zero_field(10, 20);
  w.menu_field({{3, 8, "File Activity"},
                {4, 8, "BBS Activity"},
                {5, 3, "Export To TRANSFER.LOG"},
                {6, 6, "Print Order Form"},
                {8, 8, "Quit Program"}},
               0x3F, 0x70);

  for (;;) {
    // Set anew on every pass, so that whatever a called function left set does not carry over.
    plat::clear_alerts();
    plat::clear_aliases();
    plat::alert(key::CtrlEnter);
    plat::alert(key::Tab);
    plat::alert(key::ShiftTab);
    plat::alert(key::alt('U'));

    plat::Accepted a = plat::accept();
    if (a.key == key::alt('U')) {
      plat::update(plat::current_field());
      // TBBS_STATS may change this global; the menu puts its own value back.
      int16_t saved_action = RecordAction;
      TBBS_STATS();
      RecordAction = saved_action;
      plat::select(plat::current_field());
      continue;
    }
    switch (a.key) {
      case key::Tab:
        plat::update(plat::current_field());
        break;
      case key::ShiftTab:
        // The first field has none before it to select.
        if (plat::current_field() != kEntryPoint) {
          plat::update(plat::current_field());
          plat::select(plat::current_field() - 1);
        }
        break;
      case key::CtrlEnter:
        plat::update();
        plat::select(plat::current_field());
        plat::request_completion();
        // Skips the field switch, so this key runs no menu item.
        continue;
      default:
        break;
    }

    switch (a.field) {
      case kEntryPoint:
        CLRKCD();
        break;
      case kPreMenu:
        plat::select(a.key == key::Esc ? kEntryPoint : kMenu);
        break;
      case kMenu:
        switch (w.item(kMenu)) {
          case kFileActivity: T1FILEACT(); break;
          case kBbsActivity: T1BBS_ACT(); break;
          case kExport: MEXPORT(); break;
          case kOrderForm: FORDERFORM(); break;
          case kQuit: trail.restore(); return;
        }
        break;
    }
  }
}
