#include "browse/detail_form.h"

#include <string>

#include "browse/forms.h"
#include "core/chkerr.h"
#include "core/key_state.h"
#include "core/status_trail.h"
#include "core/system.h"
#include "platform/base/error.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"

namespace detail_form {
namespace {

namespace key = plat::key;
using namespace RecordActions;

// The caller's keys, saved on entry and put back on every way out.
struct CallerKeys {
  KeySave save;
  CallerKeys() { SAVEKEYS(save); }
  ~CallerKeys() { RESTKEYS(save, 3); }
  CallerKeys(const CallerKeys&) = delete;
  CallerKeys& operator=(const CallerKeys&) = delete;
};

void draw_frame(plat::Window& w, const Place& p) {
  w.box(1, 1, p.rows, p.cols, plat::Frame::Double, kFrame);
  w.fill(2, 2, p.rows - 1, p.cols - 1, kText);
  w.drop_shadow(1, 1, p.rows, p.cols);
  w.text(1, 13, " Log Detail ", kTitle);
  w.text(p.rows, p.exit_col, "[ESC] = Exit", kHint);
  w.text(p.rows, p.help_col, "[F1] = Help", kHint);
}

// The form's keys, set up afresh on every pass.
void set_keys() {
  plat::clear_alerts();
  plat::clear_aliases();
  plat::alert(key::CtrlEnter);
  plat::alert(key::CtrlEsc);
  plat::alias(key::Down, key::Enter);
  plat::alert(key::Up);
  plat::alert(key::Tab);
  plat::alert(key::ShiftTab);
}

// Takes every field's input and completes the form from `field` on.
void complete_from(int field) {
  plat::update();
  plat::select(field);
  plat::request_completion();
}

// Esc or Ctrl-Esc that would leave the form: true to leave. After an edit
// the user is asked first; "S" saves by a completion run from `field`, "N"
// goes on where the input was.
bool may_leave(bool changed, int field) {
  if (!changed) return true;
  switch (ABORTEDITYN_()) {
    case 'Y': return true;
    case 'S': complete_from(field); return false;
    default: return false;
  }
}

// Would the record buffer duplicate another record in one of the keys?
bool duplicates(const Fields& f) {
  for (int k : f.unique_keys) {
    bool dup = f.file.duplicate(k);
    CHKERR();
    if (dup) return true;
  }
  return false;
}

// The add, rewrite or delete that RecordAction asks for (a view writes
// nothing); false when the file refused it as a duplicate, with its text in
// the message line and input back on the first entry field. The delete was
// confirmed on the confirmation field already, so it is done at once.
bool write(const Fields& f) {
  switch (RecordAction) {
    case Add: f.file.add(); break;
    case Change: f.file.put(); break;
    case Delete: f.file.erase(); break;
    default: return true;
  }
  if (plat::error_code() == plat::kDuplicateKey) {
    MessageText = plat::error_text();
    plat::select(kFirstEntry);
    return false;
  }
  CHKERR();
  return true;
}

}  // namespace

void run(const Place& p, const Fields& f) {
  StatusTrail trail(p.short_name);
  CallerKeys caller;
  CLRKCD();  // the key that opened the form must not act in its leading field
  plat::Window w(p.row, p.col, p.rows + 1, p.cols + 2, kText, p.help);
  draw_frame(w, p);
  plat::cursor_off();
  f.add(w);
  bool changed = false;
  const int16_t action = RecordAction;
  auto leave = [] { MessageText = ""; };

  plat::Accepted a{};
  for (;;) {
    RecordAction = action;
    MessageText = plat::center(MessageText.str(), 30);
    // A completion run does not repaint at every field.
    if (!(plat::completion_pending() && a.key == 0 && a.field > kLeading)) {
      w.text(3, p.message_col, MessageText.view(), kText);
      if (f.show) f.show(w);
    }
    set_keys();
    a = plat::accept();
    changed = changed || a.changed;
    const int field = a.field;

    switch (a.key) {
      case key::CtrlEsc:
        if (may_leave(changed, field)) return leave();
        continue;
      case key::Up:
      case key::ShiftTab:
        if (field == f.confirmation) {
          plat::beep();
        } else if (field != kLeading) {
          plat::update(field);
          plat::select(field - 1);
          CLRKCD();  // input starts afresh: the leading field has no key to act on
        }
        continue;
      case key::Tab:
        plat::update(field);
        if (field == f.completion) {  // past the last entry: round again
          plat::select(kLeading);
          continue;
        }
        break;
      case key::CtrlEnter:
        if (field == f.confirmation) break;  // acts as Enter there
        complete_from(field);
        continue;
      default:
        break;
    }

    MessageText = ACTIONMSG_();
    if (field == kLeading) {
      if (a.key == key::Esc) {
        if (may_leave(changed, field)) return leave();
      } else if (RecordAction == Delete || RecordAction == View) {
        plat::select(f.confirmation);
      }
    } else if (field == f.checked) {
      if (duplicates(f)) {
        MessageText = "Creates Duplicate Entry!";
        plat::select(f.checked);
        plat::beep();
      }
    } else if (field == f.completion) {
      if (write(f)) {
        RecordAction = None;
        return;
      }
    } else if (field == f.confirmation) {
      if (a.key == key::Enter || a.key == key::CtrlEnter) plat::select(f.completion);
      else if (a.key == key::Esc) return leave();
      else plat::beep();
    }
  }
}

}  // namespace detail_form
