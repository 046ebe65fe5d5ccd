// The browse's start, its main loop, the list step with the locator, the
// list keys and leaving. The page steps are in page_steps.cpp.
#include <algorithm>
#include <cstring>
#include <utility>

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "browse/dialogs.h"
#include "core/records.h"
#include "core/status_trail.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"

namespace {

namespace key = plat::key;
using namespace RecordActions;

bool printable(int k) { return k >= 32 && k <= 254; }

void refuse(std::string_view message) {
  MessageText = message;
  plat::beep();
}

// The locator field shows the typed text, the cursor just after it.
void show_locator(BrowseRun& b, bool cursor = true) {
  if (b.d.locator_width == 0) return;
  b.w.text(b.d.locator_row, b.d.locator_col, plat::pad(b.locator, b.d.locator_width), 0x70);
  if (cursor) b.w.set_cursor(b.d.locator_row, b.d.locator_col + static_cast<int>(b.locator.size()));
}

void take_copy(BrowseRun& b) {
  std::memcpy(b.copy.record.data(), b.d.record, b.d.record_size);
  b.have_copy = true;
}

// The form on the record buffer, with the selected line marked meanwhile.
void call_form(BrowseRun& b, int16_t action) {
  RecordAction = action;
  MarkWindow mark(b);
  b.d.form();
}

// The form adding a record from a cleared buffer (or the copy template);
// true when it added one.
bool form_adds(BrowseRun& b) {
  b.d.file->clear();
  b.d.file->get_record(0);  // no current record: the form's write adds
  if (b.have_copy) std::memcpy(b.d.record, b.copy.record.data(), b.d.record_size);
  if (b.d.new_record) b.d.new_record(b);
  call_form(b, Add);
  if (RecordAction != None) return false;
  if (b.d.options.keep_last_added) take_copy(b);
  return true;
}

// One add through the form; the page then shows the new record.
bool add_through_form(BrowseRun& b) {
  if (!form_adds(b)) return false;
  if (b.d.form_done) b.d.form_done(b, Add);
  if (b.d.in_range && !b.d.in_range(b)) {
    same_page(b);  // added outside the range: it is not on this list
  } else {
    b.target = b.d.file->pointer();
    find_record(b);
  }
  return true;
}

void leave_to_leading_field(BrowseRun& b) {
  b.records = false;
  plat::select(kLeading);
}

// The list holds nothing when it gets a key.
void empty_list(BrowseRun& b) {
  if (!b.d.options.may_add || !b.d.form) {
    NORECS();
    leave_to_leading_field(b);
    return;
  }
  if (CONFIRM("There are no records on file.", "Do you wish to add records?", "", "NO") != 1) {
    leave_to_leading_field(b);
    return;
  }
  form_adds(b);
  b.target = b.d.file->pointer();
  first_page(b);
  if (b.page.count() == 0) leave_to_leading_field(b);
}

// A list without a form (the statistics) only marks the shown entry a moment.
void mark_only(BrowseRun& b) {
  get_selected(b);
  MarkWindow mark(b);
}

void list_keys(BrowseRun& b, int k) {
  const BrowseOptions& o = b.d.options;
  if (k == key::Ins) {
    if (o.may_add && b.d.form) add_through_form(b);
    else refuse("You may not add records!");
  } else if (k == key::Enter || k == key::CtrlEnter) {
    PageEntry selected;
    b.page.get(b.line, selected);
    bool read = get_selected(b);
    if (!b.d.form) {
      MarkWindow mark(b);
    } else if (o.may_change) {
      if (read) {
        call_form(b, Change);
        if (RecordAction != None) return;
        if (b.d.form_done) b.d.form_done(b, Change);
      }
      // Saved, or gone meanwhile: the page is rebuilt around the record.
      if (!read) std::memcpy(b.d.record, selected.record.data(), b.d.record_size);
      b.target = selected.recno;
      find_record(b);
    } else if (o.may_view) {
      if (read) call_form(b, View);
    } else {
      plat::beep();
    }
  } else if (k == key::Del) {
    if (!o.may_delete || !b.d.form) {
      refuse("You may not delete records!");
    } else if (get_selected(b)) {
      call_form(b, Delete);
      if (RecordAction == None) {
        if (b.d.form_done) b.d.form_done(b, Delete);
        int keep = b.line;
        same_page(b);
        b.line = keep;
      }
    }
  } else if (k == o.copy_key) {
    if (!b.d.form) {
      mark_only(b);
      RecordAction = Add;  // and nothing is added
    } else if (get_selected(b)) {
      take_copy(b);
      add_through_form(b);
    }
  } else if (k == o.repeat_key) {
    if (!b.d.form) {
      mark_only(b);
      RecordAction = Add;
    } else {
      b.have_copy = false;
      while (add_through_form(b)) {
      }
    }
  } else if (k == key::Down) {
    line_down(b);
  } else if (k == key::Up) {
    line_up(b);
  } else if (k == key::PgDn) {
    set_next(b);
    next_page(b);
  } else if (k == key::PgUp) {
    set_previous(b);
    previous_page(b);
  } else if (k == key::CtrlPgDn) {
    last_page(b);
    b.line = static_cast<int>(b.page.count());
  } else if (k == key::CtrlPgUp) {
    first_page(b);
    b.line = 1;
  }
}

// Edits the locator by the key and searches for it; keys typed ahead are
// taken before any search, so fast typing searches once for the whole text.
// Returns the key that ended the typing.
int locate(BrowseRun& b, int k) {
  for (;;) {
    b.typing = true;
    const std::size_t width = static_cast<std::size_t>(b.d.locator_width);
    if (printable(k)) {
      if (b.locator.size() < width) b.locator += static_cast<char>(k);
    } else if (k == key::Backspace) {
      if (!b.locator.empty()) b.locator.pop_back();
    } else {
      b.locator.clear();
    }
    show_locator(b);
    if (!printable(k) && k != key::Backspace) break;
    if (locator_key_waiting() || !locator_search(b)) {
      k = plat::read_key();
      continue;
    }
    break;
  }
  b.typing = false;
  return k;
}

void list_step(BrowseRun& b, int k) {
  if (b.page.count() == 0) {
    empty_list(b);
    return;
  }
  if (b.d.locator_width > 0) k = locate(b, k);
  list_keys(b, k);
}

void register_keys(const BrowseDesc& d) {
  plat::alert(key::CtrlEsc);
  plat::alert(key::CtrlEnter);
  if (d.options.tab_keys) {
    plat::alert(key::Tab);
    plat::alert(key::ShiftTab);
  }
  for (int k : {d.options.copy_key, d.options.repeat_key})
    if (!printable(k)) plat::alert(k);
  plat::alert(key::CtrlBackspace);
  if (d.options.alt_u) plat::alert(key::alt('U'));
}

}  // namespace

void browse(const BrowseDesc& d, void* state) {
  StatusTrail trail(d.short_name);
  plat::Window w(d.row, d.col, d.rows + 1, d.cols + 2, 0x1E, d.help);
  plat::cursor_off();
  BrowseRun b(d, w, state);
  d.draw(b);
  w.zero_field(d.list.row, d.list.col);
  w.zero_field(d.list.row, d.list.col);
  w.list_field(d.list.row, d.list.col, d.list.height, d.list.width, d.bar_attr, d.entry_lines);
  b.list = w.list_geometry(kList);

  SAVEKEYS(b.caller_keys);
  plat::clear_alerts();
  plat::clear_aliases();
  if (d.own_keys) d.own_keys(b);
  register_keys(d);
  SAVEKEYS(b.own_keys);
  b.saved_action = RecordAction;
  d.file->buffer(2 * b.rows());
  if (!d.opening) first_page(b);

  for (;;) {
    RecordAction = b.saved_action;
    MessageText = plat::center(MessageText.str(), 30);
    RESTKEYS(b.own_keys, 4);
    d.show_count(b);
    w.set_list_lines(kList, static_cast<int>(b.page.count()));
    b.line = std::clamp(b.line, 1, std::max(1, static_cast<int>(b.page.count())));
    w.set_item(kList, b.line);

    plat::Accepted a = plat::accept();
    const int field = plat::current_field();
    const bool first_pass = std::exchange(b.first_pass, false);
    if (field == kList) b.line = w.item(kList);
    if (d.key_hook && d.key_hook(b, a.key)) continue;
    if (a.key == key::alt('U') && d.options.alt_u) {
      if (field == kList) get_selected(b);
      b.locator.clear();
      show_locator(b);
      {
        MarkWindow mark(b);
        TBBS_STATS();
      }
      same_page(b);
      continue;
    }
    if (a.key == key::CtrlEsc) break;
    if (a.key == key::Tab) plat::update(field);
    if (a.key == key::ShiftTab && field != kLeading) {
      plat::update(field);
      plat::select(field - 1);
    }
    if (a.key == key::CtrlEnter && field != kList) {
      plat::update();
      plat::select(field);
      plat::request_completion();
      continue;
    }

    if (field == kLeading) {
      if (first_pass && d.opening && a.key != key::Esc) {
        d.opening(b);
        b.page.clear();
        first_page(b);
        b.records = true;
      } else if (a.key == key::Esc || !b.records) {
        break;
      }
    } else if (field == kBeforeList) {
      b.locator.clear();
      if (a.key == key::Esc) {
        plat::select(kLeading);
        show_locator(b, false);
        plat::cursor_off();
      } else {
        plat::select(kList);
        show_locator(b);
      }
    } else {
      list_step(b, a.key);
    }
  }

  d.file->buffer(0);
  b.page.clear();
  RESTKEYS(b.own_keys, 3);
  RESTKEYS(b.caller_keys, 3);
  trail.restore();
}
