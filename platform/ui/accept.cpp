// The accept step: field input on the top window until a field is completed
// or an alerted key is pressed.
#include <algorithm>

#include "platform/ui/field_state.h"
#include "platform/ui/fresh_state.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"

namespace plat {
namespace {

bool g_overwrite = false;  // Ins switches entries between inserting and overwriting

struct CursorState {
  int row, col;
  bool visible;
};

CursorState cursor_state() {
  const ScreenModel& s = screen();
  return {s.cursor_row, s.cursor_col, s.cursor_visible};
}

void restore_cursor(const CursorState& c) {
  ScreenModel& s = screen();
  s.cursor_row = c.row;
  s.cursor_col = c.col;
  s.cursor_visible = c.visible;
}

// How input in one field ended.
enum class Outcome { Completed, Alerted, HandedBack, Back };
struct FieldEnd {
  Outcome outcome;
  int key;
};

struct Key {
  int code;
  bool alerted;
};

// The next key for field input. Keys aliased to the inert code are dropped;
// F1 (not alerted) shows the help topic when there is one.
Key next_key(const std::string& topic) {
  for (;;) {
    int code = wait_key();
    if (code == 0 || code == kInertKey) continue;
    if (is_alerted(code)) return {code, true};
    if (code == key::F1 && !topic.empty()) {
      show_help(topic);
      continue;
    }
    return {code, false};
  }
}

bool printable(int code) { return code >= 32 && code <= 254; }

bool allowed_in(const FieldState& f, char ch) {
  switch (f.entry) {
    case EntryKind::Text: return f.refused.find(ch) == std::string::npos;
    case EntryKind::Number:
      return (ch >= '0' && ch <= '9') || ch == ',' || ch == ' ' ||
             (ch == '-' && f.picture.find('-') != std::string::npos);
    case EntryKind::Date: return (ch >= '0' && ch <= '9') || ch == '/' || ch == ' ';
    case EntryKind::Time: return (ch >= '0' && ch <= '9') || ch == ':' || ch == ' ';
  }
  return false;
}

// The positions of an entry that a text takes. In a number the commas are
// separators, which take no digit's place: the digits (and the sign) have
// the positions of the picture that are not commas.
std::size_t positions_used(const FieldState& f, std::string_view text) {
  if (f.entry != EntryKind::Number) return text.size();
  return text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
}

std::size_t positions(const FieldState& f) {
  const auto width = static_cast<std::size_t>(f.width);
  if (f.entry != EntryKind::Number) return width;
  return std::max<std::size_t>(1, std::min(width, positions_used(f, f.picture)));
}

// The part of a text longer than the field that is shown: the cursor in it,
// and no blank beyond the text's end.
void follow_cursor(FieldState& f, std::size_t pos) {
  const auto width = static_cast<std::size_t>(f.width);
  std::size_t& first = f.first_shown;
  first = std::min(first, pos);
  if (pos >= first + width) first = pos - width + 1;
  first = std::min(first, f.text.size() > width ? f.text.size() - width : 0);
}

// An entry field: the cursor starts on its first position, and the first
// character typed there replaces the whole text; moving or deleting first
// edits the text in place. With the field full, the cursor stands on its
// last position also when it is after the text. A number's character that
// finds no position left beeps and is not taken; its commas take none, so
// that its text may be longer than the field, which then shows the part
// where the cursor is.
FieldEnd input_entry(Window& w, FieldState& f, const std::string& topic) {
  const auto width = static_cast<std::size_t>(f.width);
  const bool number = f.entry == EntryKind::Number;
  std::string& text = f.text;
  std::size_t pos = 0;
  bool replace = true;
  for (;;) {
    pos = std::min(pos, text.size());
    follow_cursor(f, pos);
    draw_field(w, f, true);
    w.set_cursor(f.row, f.col + static_cast<int>(std::min(pos - f.first_shown, width - 1)));
    Key k = next_key(topic);
    if (k.alerted) return {Outcome::Alerted, k.code};
    switch (k.code) {
      case key::Enter:
      case key::CtrlEnter:
      case key::Tab:
        if (entry_valid(f)) return {Outcome::Completed, k.code};
        beep();
        continue;
      case key::Esc:
      case key::ShiftTab: return {Outcome::Back, k.code};
      case key::Ins: g_overwrite = !g_overwrite; continue;
      case key::Left: pos = pos > 0 ? pos - 1 : 0; break;
      case key::Right: ++pos; break;
      case key::Home: pos = 0; break;
      case key::End: pos = text.size(); break;
      case key::Backspace:
        if (pos > 0) text.erase(--pos, 1);
        break;
      case key::Del:
        if (pos < text.size()) text.erase(pos, 1);
        break;
      case key::CtrlBackspace: text.clear(); break;
      default: {
        if (!printable(k.code)) continue;
        char ch = static_cast<char>(k.code);
        if (f.upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (!allowed_in(f, ch)) {
          beep();
          continue;
        }
        std::string typed = replace ? std::string() : text;
        std::size_t at = replace ? 0 : pos;
        if (g_overwrite && at < typed.size()) typed[at] = ch;
        else typed.insert(at, 1, ch);
        if (positions_used(f, typed) > positions(f)) {
          if (number) beep();
          continue;
        }
        text = std::move(typed);
        pos = at + 1;
        break;
      }
    }
    replace = false;
  }
}

// A menu or a choice: the arrows move the highlight round the items.
FieldEnd input_items(Window& w, FieldState& f, const std::string& topic) {
  const int n = static_cast<int>(f.items.size());
  for (;;) {
    draw_field(w, f, true);
    Key k = next_key(topic);
    if (k.alerted) return {Outcome::Alerted, k.code};
    switch (k.code) {
      case key::Enter:
      case key::CtrlEnter:
      case key::Tab: return {Outcome::Completed, k.code};
      case key::Esc:
      case key::ShiftTab: return {Outcome::Back, k.code};
      case key::Left:
      case key::Up:
        if (n > 0) f.item = f.item > 1 ? f.item - 1 : n;
        break;
      case key::Right:
      case key::Down:
        if (n > 0) f.item = f.item % n + 1;
        break;
      case key::Home: f.item = 1; break;
      case key::End: f.item = std::max(n, 1); break;
      default: break;
    }
  }
}

// The list's bar: the cells of the bar's entry recoloured while it is up,
// their own attributes back when it goes.
class Bar {
 public:
  Bar(Window& w, const FieldState& f) {
    r1_ = std::max(w.row() + f.row - 1 + (f.item - 1) * f.entry_lines, 1);
    r2_ = std::min({r1_ + f.entry_lines - 1, w.row() + w.rows() - 1, kScreenRows});
    c1_ = std::max(w.col() + f.col - 1, 1);
    c2_ = std::min({c1_ + f.width - 1, w.col() + w.cols() - 1, kScreenCols});
    for (int r = r1_; r <= r2_; ++r)
      for (int c = c1_; c <= c2_; ++c) {
        saved_.push_back(screen().at(r, c).attr);
        screen().at(r, c).attr = f.hilite;
      }
  }
  ~Bar() {
    std::size_t i = 0;
    for (int r = r1_; r <= r2_; ++r)
      for (int c = c1_; c <= c2_; ++c) screen().at(r, c).attr = saved_[i++];
  }
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

 private:
  int r1_, r2_, c1_, c2_;
  std::vector<uint8_t> saved_;
};

// A list: Up and Down move the bar within the entries held; everything else
// goes back to the caller. An empty list hands back at once with key 0.
FieldEnd input_list(Window& w, FieldState& f, const std::string& topic) {
  if (f.lines == 0) return {Outcome::HandedBack, 0};
  f.item = std::clamp(f.item, 1, f.lines);
  for (;;) {
    Bar bar(w, f);
    Key k = next_key(topic);
    if (k.alerted) return {Outcome::Alerted, k.code};
    if (k.code == key::Esc) return {Outcome::Back, k.code};
    if (k.code == key::Up && f.item > 1) --f.item;
    else if (k.code == key::Down && f.item < f.lines) ++f.item;
    else return {Outcome::HandedBack, k.code};
  }
}

FieldEnd input_wait(const std::string& topic) {
  Key k = next_key(topic);
  return {k.alerted ? Outcome::Alerted : Outcome::HandedBack, k.code};
}

std::string topic_of(const Window& w, const FieldState& f) {
  return f.help.empty() ? w.help() : f.help;
}

// Input in one field; `changed` is set when it altered the field's value.
FieldEnd input(Window& w, FieldState& f, bool& changed) {
  const std::string topic = topic_of(w, f);
  switch (f.kind) {
    case FieldKind::Entry: {
      std::string before = f.text;
      FieldEnd end = input_entry(w, f, topic);
      changed = changed || f.text != before;
      return end;
    }
    case FieldKind::Choice: {
      int before = f.item;
      FieldEnd end = input_items(w, f, topic);
      changed = changed || f.item != before;
      return end;
    }
    case FieldKind::Menu: return input_items(w, f, topic);
    case FieldKind::List: return input_list(w, f, topic);
    case FieldKind::Wait: return input_wait(topic);
    case FieldKind::Zero: break;
  }
  return {Outcome::Completed, last_key()};
}

// Completes a field without input, as a completion run does; false when the
// field cannot be completed so (a wait field, an entry whose text is no
// value of its kind).
bool complete_without_input(Window& w, FieldState& f) {
  if (f.kind == FieldKind::Wait) return false;
  if (f.kind == FieldKind::Entry && !entry_valid(f)) {
    beep();
    return false;
  }
  store_field(w, f);
  return true;
}

}  // namespace

Accepted accept() {
  Window* w = top_with_fields();
  if (!w) return {0, 0, false};
  const int n = w->field_count();
  int& selected = WindowAccess::selected(*w);
  int& current = WindowAccess::current(*w);
  bool& completing = WindowAccess::completing(*w);
  auto after = [n](int field) { return std::min(field + 1, n); };

  const CursorState cursor = cursor_state();
  bool changed = false;
  int field = std::clamp(selected, 1, n);
  for (;;) {
    FieldState& f = *field_of(*w, field);
    current = field;
    if (completing) {
      if (complete_without_input(*w, f)) {
        completing = field < n;
        selected = after(field);
        return {field, 0, false};
      }
      completing = false;  // the run stops here; input waits in the field
    }
    if (f.kind == FieldKind::Zero) {
      selected = after(field);
      return {field, last_key(), changed};
    }
    if (f.kind == FieldKind::Choice) show_variable(*w, f);
    FieldEnd end = input(*w, f, changed);
    restore_cursor(cursor);
    draw_field(*w, f, false);
    switch (end.outcome) {
      case Outcome::Completed:
        store_field(*w, f);
        selected = after(field);
        return {field, end.key, changed};
      case Outcome::Alerted:
        selected = end.key == key::Tab ? after(field) : field;
        return {field, end.key, changed};
      case Outcome::HandedBack:
        selected = field;
        return {field, end.key, changed};
      case Outcome::Back:
        if (field > 1) {
          --field;
        } else if (end.key == key::Esc) {
          selected = field;
          return {field, end.key, changed};
        }
        break;
    }
  }
}

void select(int field) {
  Window* w = top_with_fields();
  if (!w) return;
  WindowAccess::selected(*w) = std::clamp(field, 1, w->field_count());
  WindowAccess::completing(*w) = false;
}

int current_field() {
  Window* w = top_with_fields();
  return w ? WindowAccess::current(*w) : 0;
}

void request_completion() {
  if (Window* w = top_with_fields()) WindowAccess::completing(*w) = true;
}

bool completion_pending() {
  Window* w = top_with_fields();
  return w && WindowAccess::completing(*w);
}

void reset_insert_mode() { g_overwrite = false; }

}  // namespace plat
