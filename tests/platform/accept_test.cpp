#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"
#include "support/scripted_keys.h"

namespace plat {

bool operator==(const Accepted& a, const Accepted& b) {
  return a.field == b.field && a.key == b.key && a.changed == b.changed;
}
std::ostream& operator<<(std::ostream& os, const Accepted& a) {
  return os << "{field " << a.field << ", key " << a.key << (a.changed ? ", changed}" : "}");
}

namespace {

// A window whose fields follow a layout string, one letter per field:
// z zero-width, e text entry (8 wide), d date, t time, n number ZZ,ZZ9,
// c choice NO/YES, m menu of three items, l list of 4 lines, w wait field.
// Field n stands on window row n (a menu and a list take more rows).
struct Form {
  static constexpr int kRow = 2, kCol = 5;
  Window w{kRow, kCol, 24, 70, 0x17};
  std::vector<std::string> texts = std::vector<std::string>(16);
  std::vector<int32_t> numbers = std::vector<int32_t>(16);

  explicit Form(std::string_view layout) {
    int r = 1;
    for (char kind : layout) {
      std::size_t i = static_cast<std::size_t>(w.field_count());
      switch (kind) {
        case 'z': w.zero_field(r, 1); break;
        case 'e': w.entry_field(r, 10, 8, text_var(texts[i]), "", 0x1E, 0x70); break;
        case 'd': w.entry_field(r, 10, 8, number_var(numbers[i]), "Z9/99/99", 0x1E, 0x70); break;
        case 't': w.entry_field(r, 10, 8, number_var(numbers[i]), "Z9:99:99", 0x1E, 0x70); break;
        case 'n': w.entry_field(r, 10, 6, number_var(numbers[i]), "ZZ,ZZ9", 0x1E, 0x70); break;
        case 'c':
          w.choice_field({{r, 10, "NO"}, {r, 14, "YES"}}, text_var(texts[i]), 0x1F, 0x70);
          break;
        case 'm':
          w.menu_field({{r, 10, "One"}, {r + 1, 10, "Two"}, {r + 2, 10, "Three"}}, 0x3F, 0x70);
          r += 2;
          break;
        case 'l':
          w.list_field(r, 3, 4, 20, 0x70);
          r += 3;
          break;
        case 'w': w.wait_field(r, 1); break;
      }
      ++r;
    }
  }
  std::string& text(int field) { return texts[static_cast<std::size_t>(field - 1)]; }
  int32_t& number(int field) { return numbers[static_cast<std::size_t>(field - 1)]; }
};

class AcceptTest : public ::testing::Test {
 protected:
  // Keys come one at a time, as the program waits for them.
  void keys(std::initializer_list<int> codes) {
    for (int code : codes) keys_->on_wait(code);
  }
  void type(std::string_view text) {
    for (char c : text) keys_->on_wait(static_cast<uint8_t>(c));
  }
  void new_script() {
    keys_.reset();
    keys_ = std::make_unique<::ScriptedKeys>();
  }
  std::size_t keys_left() const { return keys_->left(); }
  // The screen as it stood at each wait for a key.
  const std::vector<ScreenModel>& seen() const { return keys_->screens(); }

  HeadlessSession session_;
  std::unique_ptr<::ScriptedKeys> keys_ = std::make_unique<::ScriptedKeys>();
};

// One accept on a fresh window: the fields, where input starts, the key
// set-up, the keys typed and what the accept reports.
struct AcceptCase {
  const char* what;
  const char* layout;
  int start;
  std::vector<int> alerts;
  std::vector<std::pair<int, int>> aliases;
  std::vector<int> keys;
  Accepted expected;
};

TEST_F(AcceptTest, Table) {
  using namespace key;
  const AcceptCase cases[] = {
      {"a zero-width field passes at once with the last key", "zee", 1, {}, {}, {}, {1, Tab, false}},
      {"Esc moves back field by field to the zero-width one", "zee", 3, {}, {}, {Esc, Esc},
       {1, Esc, false}},
      {"Esc moves back into an entry, whose Enter completes it", "zee", 3, {}, {}, {Esc, Enter},
       {2, Enter, false}},
      {"Esc on a waiting first field returns it", "ce", 1, {}, {}, {Esc}, {1, Esc, false}},
      {"an alerted key returns where it was pressed; the edit counts", "ze", 2, {CtrlEnter}, {},
       {'a', CtrlEnter}, {2, CtrlEnter, true}},
      {"an alerted Esc ends input instead of moving back", "zee", 3, {Esc}, {}, {Esc},
       {3, Esc, false}},
      {"an alias acts: Down as Enter completes an entry", "zee", 2, {}, {{Down, Enter}}, {Down},
       {2, Enter, false}},
      {"the alias is applied before the alert test", "zc", 2, {CtrlEnter}, {{f(10), CtrlEnter}},
       {f(10)}, {2, CtrlEnter, false}},
      {"keys aliased to the inert code do nothing", "zc", 2, {}, {{Esc, kInertKey}, {Up, kInertKey}},
       {Esc, Up, Enter}, {2, Enter, false}},
      {"Esc on the menu goes back to the field in front", "zzm", 3, {}, {}, {Down, Esc},
       {2, Esc, false}},
      {"a list hands back a printable key", "zzl", 3, {}, {}, {'x'}, {3, 'x', false}},
      {"a list hands back Enter", "zzl", 3, {}, {}, {Enter}, {3, Enter, false}},
      {"Up on the list's top line is handed back", "zzl", 3, {}, {}, {Up}, {3, Up, false}},
      {"Down moves the bar to the bottom line, then is handed back", "zzl", 3, {}, {},
       {Down, Down, Down, Down}, {3, Down, false}},
      {"Esc on the list moves back to the field in front", "zzl", 3, {}, {}, {Down, Esc},
       {2, Esc, false}},
      {"F1 without a help topic is handed back by a list", "zzl", 3, {}, {}, {f(1)},
       {3, f(1), false}},
      {"a wait field hands back any key, Esc too", "zew", 3, {}, {}, {Esc}, {3, Esc, false}},
      {"a wait field hands back Enter", "zew", 3, {}, {}, {Enter}, {3, Enter, false}},
      {"Tab not alerted completes an entry", "zee", 2, {}, {}, {'a', Tab}, {2, Tab, true}},
      {"Shift-Tab not alerted moves back as Esc does", "zee", 3, {}, {}, {ShiftTab, ShiftTab},
       {1, ShiftTab, false}},
      {"an invalid date is refused until corrected", "zd", 2, {}, {},
       {'1', '3', '/', '4', '5', '/', '9', '1', Enter, CtrlBackspace, '1', '/', '5', '/', '9', '1',
        Enter},
       {2, Enter, true}},
      {"a digit beyond the template's digits is not taken", "zn", 2, {}, {},
       {'9', '9', '9', '9', '9', '9', Enter}, {2, Enter, true}},
      {"a moved choice counts as changed", "zc", 2, {}, {}, {Right, Enter}, {2, Enter, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_alerts();
    clear_aliases();
    new_script();
    set_last_key(key::Tab);
    Form form(c.layout);
    for (int code : c.alerts) alert(code);
    for (auto [from, to] : c.aliases) alias(from, to);
    for (int code : c.keys) keys_->on_wait(code);
    select(c.start);
    EXPECT_EQ(accept(), c.expected);
    EXPECT_EQ(keys_left(), 0u);
  }
}

TEST_F(AcceptTest, WhereTheNextAcceptStarts) {
  using namespace key;
  Form form("eeew");
  alert(CtrlEnter);
  alert(Tab);
  keys({Enter});
  EXPECT_EQ(accept(), (Accepted{1, Enter, false}));  // completed: on to the next
  keys({CtrlEnter});
  EXPECT_EQ(accept(), (Accepted{2, CtrlEnter, false}));  // alerted: stays
  keys({CtrlEnter});
  EXPECT_EQ(accept(), (Accepted{2, CtrlEnter, false}));
  keys({Tab});
  EXPECT_EQ(accept(), (Accepted{2, Tab, false}));  // alerted Tab: moves on
  keys({Enter});
  EXPECT_EQ(accept(), (Accepted{3, Enter, false}));
  keys({'x'});
  EXPECT_EQ(accept(), (Accepted{4, 'x', false}));  // the last field
  keys({'y'});
  EXPECT_EQ(accept(), (Accepted{4, 'y', false}));  // stays on the last
  EXPECT_EQ(current_field(), 4);
  select(2);
  EXPECT_EQ(current_field(), 4);  // the field last reported, until the next accept
  keys({Enter});
  EXPECT_EQ(accept(), (Accepted{2, Enter, false}));
}

TEST_F(AcceptTest, ZeroWidthFieldsReportTheLastKeyAndPassOn) {
  Form form("zzm");
  set_last_key(key::Esc);
  EXPECT_EQ(accept(), (Accepted{1, key::Esc, false}));
  set_last_key(0);
  EXPECT_EQ(accept(), (Accepted{2, 0, false}));  // passed on without a select
  keys({key::Enter});
  EXPECT_EQ(accept(), (Accepted{3, key::Enter, false}));
}

// The main menu's loop: an entry point and a pre-menu field in front of the
// menu; Esc on the menu runs back through both and forward again.
TEST_F(AcceptTest, MenuHighlightSurvivesEscAndNestedScreens) {
  using namespace key;
  Form form("zzm");
  keys({Down, Down, Esc, Up, Enter});
  std::vector<Accepted> seen;
  for (int pass = 0; pass < 8 && seen.size() < 8; ++pass) {
    clear_alerts();
    clear_aliases();
    Accepted a = accept();
    seen.push_back(a);
    if (a.field == 1) set_last_key(0);
    else if (a.field == 2) select(a.key == Esc ? 1 : 3);
    else if (a.field == 3) {
      EXPECT_EQ(form.w.item(3), 2);
      // A nested screen opens and closes over the menu.
      Window nested(1, 1, 25, 80, 0x70);
      nested.fill(1, 1, 25, 80, 0x70, 0xB0);
      break;
    }
  }
  const std::vector<Accepted> expected = {{1, 0, false}, {2, 0, false},   {2, Esc, false},
                                          {1, Esc, false}, {2, 0, false}, {3, Enter, false}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(form.w.item(3), 2);
  EXPECT_EQ(session_.attr(Form::kRow + 3, Form::kCol + 9), 0x70);  // "Two" still highlighted
  EXPECT_EQ(session_.attr(Form::kRow + 4, Form::kCol + 9), 0x3F);
  keys({Enter});
  EXPECT_EQ(accept(), (Accepted{3, Enter, false}));
  EXPECT_EQ(form.w.item(3), 2);
}

TEST_F(AcceptTest, CompletionRunsThroughTheFields) {
  using namespace key;
  Form form("zeenz");
  form.text(2) = "OLD";
  display();
  alert(CtrlEnter);
  select(2);
  type("new");
  keys({CtrlEnter});
  EXPECT_EQ(accept(), (Accepted{2, CtrlEnter, true}));
  EXPECT_EQ(form.text(2), "OLD");  // an alerted key stores nothing
  update();
  EXPECT_EQ(form.text(2), "new");
  select(2);
  request_completion();
  std::vector<std::pair<Accepted, bool>> run;
  for (int i = 0; i < 4; ++i) {
    Accepted a = accept();
    run.push_back({a, completion_pending()});
  }
  const std::vector<std::pair<Accepted, bool>> expected = {
      {{2, 0, false}, true}, {{3, 0, false}, true}, {{4, 0, false}, true}, {{5, 0, false}, false}};
  EXPECT_EQ(run, expected);
  // The run is over: input waits on the last field again... which is
  // zero-width, so it passes with the last key.
  set_last_key(Tab);
  EXPECT_EQ(accept(), (Accepted{5, Tab, false}));
}

TEST_F(AcceptTest, ASelectEndsACompletionRun) {
  Form form("zeee");
  select(2);
  request_completion();
  EXPECT_EQ(accept(), (Accepted{2, 0, false}));
  EXPECT_TRUE(completion_pending());
  select(2);  // a check refused the field: input waits there
  EXPECT_FALSE(completion_pending());
  keys({key::Enter});
  EXPECT_EQ(accept(), (Accepted{2, key::Enter, false}));
}

TEST_F(AcceptTest, CompletionRunStopsAtAWaitFieldAndAtAnInvalidEntry) {
  using namespace key;
  {
    Form form("zew");
    select(2);
    request_completion();
    EXPECT_EQ(accept(), (Accepted{2, 0, false}));
    keys({'q'});
    EXPECT_EQ(accept(), (Accepted{3, 'q', false}));  // the wait field waited
    EXPECT_FALSE(completion_pending());
  }
  {
    Form form("zdz");
    alert(CtrlEnter);
    select(2);
    type("99/99/99");
    keys({CtrlEnter});
    EXPECT_EQ(accept(), (Accepted{2, CtrlEnter, true}));
    update();
    EXPECT_EQ(form.number(2), 0);  // no valid date: nothing stored
    sound_trace().clear();
    select(2);
    request_completion();
    keys({End, Backspace, Backspace, '1', Enter});  // "99/99/1" is no date either
    keys({CtrlBackspace});
    type("2/28/91");
    keys({Enter});
    EXPECT_EQ(accept(), (Accepted{2, Enter, true}));
    EXPECT_EQ(sound_trace().size(), 2u);  // the run's refusal and the Enter on 99/99/91
    EXPECT_EQ(form.number(2), date_value(1991, 2, 28));
    EXPECT_FALSE(completion_pending());
  }
}

TEST_F(AcceptTest, NarrowTextFieldLeavesItsVariableUnlessEdited) {
  Window w(1, 1, 10, 40, 0x17);
  std::string id = "ABCDEFGHIJKLMNO";
  int field = w.entry_field(2, 5, 8, text_var(id), "", 0x1E, 0x70);
  EXPECT_EQ(session_.row(2, 5, 8), "ABCDEFGH");
  keys({key::Enter});
  accept();
  update();
  EXPECT_EQ(id, "ABCDEFGHIJKLMNO");

  select(field);
  keys({key::End, key::Backspace, 'X', key::Enter});
  EXPECT_EQ(accept(), (Accepted{field, key::Enter, true}));
  EXPECT_EQ(id, "ABCDEFGX");  // exactly the field's text
}

TEST_F(AcceptTest, EntryEditing) {
  using namespace key;
  Window w(1, 1, 10, 40, 0x17);
  std::string s = "HELLO";
  int field = w.entry_field(2, 5, 8, text_var(s), "", 0x1E, 0x70);
  struct Case {
    std::vector<int> keys;
    const char* result;
  };
  const Case cases[] = {
      {{'a', 'b', Enter}, "ab"},                        // the first key replaces the text
      {{End, '!', Enter}, "HELLO!"},                    // moving first edits in place
      {{Right, Right, 'x', Enter}, "HExLLO"},           // inserting
      {{Ins, Right, 'a', Ins, Enter}, "HaLLO"},         // overwriting
      {{Del, Enter}, "ELLO"},                           // deleting at the cursor
      {{End, Backspace, Backspace, Enter}, "HEL"},      // deleting before it
      {{CtrlBackspace, Enter}, ""},                     // clearing
      {{End, '1', '2', '3', '4', Enter}, "HELLO123"},   // no more than the width
      {{Home, Left, 'x', End, Right, Enter}, "xHELLO"}, // the cursor stays inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    s = "HELLO";
    display(field);
    for (int code : c.keys) keys_->on_wait(code);
    select(field);
    accept();
    EXPECT_EQ(s, c.result);
  }
}

TEST_F(AcceptTest, NumberDateAndTimeEntries) {
  using namespace key;
  Window w(1, 1, 10, 40, 0x17);
  int32_t size = 1234567, date = date_value(1991, 1, 5), time = 0;
  int fsize = w.entry_field(1, 5, 8, number_var(size), "ZZZZ,ZZ9", 0x1E, 0x70);
  int fdate = w.entry_field(2, 5, 8, number_var(date), "Z9/99/99", 0x1E, 0x70);
  int ftime = w.entry_field(3, 5, 8, number_var(time), "Z9:99:99", 0x1E, 0x70);
  EXPECT_EQ(session_.row(1, 5, 8), "1234,567");
  EXPECT_EQ(session_.row(2, 5, 8), " 1/05/91");
  EXPECT_EQ(session_.row(3, 5, 8), "        ");  // no time shows blank

  select(fsize);
  type("12,000");
  keys({Enter});
  accept();
  EXPECT_EQ(size, 12000);
  EXPECT_EQ(session_.row(1, 5, 8), "  12,000");

  type("x12/25/9a1");  // letters are not taken by a date field
  keys({Enter});
  EXPECT_EQ(accept().field, fdate);
  EXPECT_EQ(date, date_value(1991, 12, 25));
  EXPECT_EQ(session_.row(2, 5, 8), "12/25/91");

  type("9:05:03");
  keys({Enter});
  EXPECT_EQ(accept().field, ftime);
  EXPECT_EQ(time, time_value(9, 5, 3));
  EXPECT_EQ(session_.row(3, 5, 8), " 9:05:03");
}

TEST_F(AcceptTest, AnUneditedNumberTheTemplateCannotShowCompletesAndKeepsItsValue) {
  using namespace key;
  Window w(1, 1, 10, 40, 0x17);
  int32_t size = 123456789, negative = -5;
  int fsize = w.entry_field(1, 5, 8, number_var(size), "ZZZZ,ZZ9", 0x1E, 0x70);
  int fneg = w.entry_field(2, 5, 8, number_var(negative), "ZZZZ,ZZ9", 0x1E, 0x70);
  EXPECT_EQ(session_.row(1, 5, 8), "********");
  EXPECT_EQ(session_.row(2, 5, 8), "      -5");

  keys({Enter, Enter});  // through both fields as they are
  EXPECT_EQ(accept(), (Accepted{fsize, Enter, false}));
  EXPECT_EQ(accept(), (Accepted{fneg, Enter, false}));
  select(fsize);
  request_completion();
  EXPECT_EQ(accept(), (Accepted{fsize, 0, false}));
  EXPECT_EQ(accept(), (Accepted{fneg, 0, false}));
  EXPECT_TRUE(sound_trace().empty());
  EXPECT_EQ(size, 123456789);
  EXPECT_EQ(negative, -5);

  select(fsize);  // edited, the stars are no number: refused until corrected
  keys({End, Backspace, Enter, CtrlBackspace, '7', Enter});
  EXPECT_EQ(accept(), (Accepted{fsize, Enter, true}));
  EXPECT_EQ(sound_trace().size(), 1u);
  EXPECT_EQ(size, 7);
}

TEST_F(AcceptTest, UpperCaseEntry) {
  Window w(1, 1, 10, 40, 0x17);
  std::string s;
  int field = w.entry_field(1, 1, 8, text_var(s), "", 0x1E, 0x70);
  w.upper_case(field);
  type("ab{1z");
  keys({key::Enter});
  accept();
  EXPECT_EQ(s, "AB{1Z");
}

// A character an entry cannot hold is refused with a beep, in every kind
// of entry: the text field's refused characters, and what is no part of a
// number, a date or a time.
TEST_F(AcceptTest, ACharacterTheEntryCannotHoldBeeps) {
  const struct Case {
    const char* what;
    char layout;  // the entry field's letter in Form's layout
    const char* typed;
    std::string text;  // the field's text at the Enter
    std::size_t beeps;
  } cases[] = {
      {"a text field that refuses commas", 'e', "a,b,,c", "abc", 3},
      {"other characters pass", 'e', "a;b.c-", "a;b.c-", 0},
      {"a letter in a number", 'n', "1x2", "12", 1},
      {"a letter in a date", 'd', "x1/5/91", "1/5/91", 1},
      {"a slash in a time", 't', "9/05", "905", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_script();
    sound_trace().clear();
    Form form(std::string("z") + c.layout);
    form.w.refuse(2, ",");
    select(2);
    type(c.typed);
    keys({key::CtrlEnter});
    alert(key::CtrlEnter);
    accept();
    clear_alerts();
    EXPECT_EQ(plat::clip(seen().back().text(Form::kRow + 1, Form::kCol + 9, 8)), c.text);
    EXPECT_EQ(sound_trace().size(), c.beeps);
  }
}

// The commas of a number are separators: they take no digit's place, so a
// number typed with them may be longer than its field, which shows the part
// at the cursor; a digit that finds no place left beeps and is not taken,
// and commas without a digit are no number, refused at Enter.
TEST_F(AcceptTest, TheCommasOfANumberAreSeparators) {
  using namespace key;
  const struct Case {
    const char* what;
    int32_t before;          // the field's variable (ZZ,ZZ9: five digits)
    std::vector<int> keys;   // typed, the last an Enter that completes
    int32_t stored;
    std::string shown;       // the field at that Enter
    std::size_t beeps;
  } cases[] = {
      {"commas where the template has them", 0, {'1', '2', ',', '3', '4', '5', Enter}, 12345, "12,345", 0},
      {"commas anywhere, longer than the field", 0, {'1', ',', '2', ',', '3', ',', '4', ',', '5', Enter}, 12345,
       ",3,4,5", 0},
      {"a sixth digit", 0, {'1', '2', '3', '4', '5', '6', Enter}, 12345, "12345", 1},
      {"a sixth digit after commas", 0, {'1', ',', '2', '3', '4', ',', '5', '6', Enter}, 12345, ",234,5", 1},
      {"a comma alone", 0, {',', Enter, Backspace, '7', Enter}, 7, "7", 1},
      {"commas in a row", 0, {',', ',', ',', Enter, '-', CtrlBackspace, Enter}, 0, "", 2},
      {"a shown number edited in place", 1234, {End, '5', '6', Enter}, 12345, "1,2345", 1},
      {"back to the start of a long text", 0, {'1', ',', '2', ',', '3', ',', '4', Home, Del, Enter}, 234,
       ",2,3,4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_script();
    sound_trace().clear();
    Form form("zn");
    form.number(2) = c.before;
    display(2);
    select(2);
    for (int k : c.keys) keys_->on_wait(k);
    accept();
    update(2);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(form.number(2), c.stored);
    EXPECT_EQ(plat::clip(seen().back().text(Form::kRow + 1, Form::kCol + 9, 6)), c.shown);
    EXPECT_EQ(sound_trace().size(), c.beeps);
  }
}

// A text edited while it still holds a refused character is refused at its
// end, as an invalid date is, until the character is taken out.
TEST_F(AcceptTest, AnEditedTextHoldingARefusedCharacterIsRefused) {
  Window w(1, 1, 10, 40, 0x17);
  std::string s = "A,B";
  int field = w.entry_field(1, 1, 8, text_var(s), "", 0x1E, 0x70);
  w.refuse(field, ",");
  keys({key::End, 'C', key::Enter, key::Home, key::Right, key::Del, key::Enter});
  accept();
  update();
  EXPECT_EQ(s, "ABC");
  EXPECT_EQ(sound_trace().size(), 1u);
  EXPECT_EQ(keys_left(), 0u);
}

TEST_F(AcceptTest, EditedEntryShowsHighlightAndCursorWhileWaiting) {
  screen().cursor_visible = false;
  Window w(3, 10, 10, 40, 0x17);
  std::string s = "abc";
  w.entry_field(2, 5, 8, text_var(s), "", 0x1E, 0x70);
  keys({key::End, key::Enter});
  accept();
  const ScreenModel& waiting = seen().back();  // at the Enter
  EXPECT_TRUE(waiting.cursor_visible);
  EXPECT_EQ(waiting.cursor_row, 4);
  EXPECT_EQ(waiting.cursor_col, 17);  // after "abc"
  EXPECT_EQ(waiting.at(4, 14).attr, 0x70);
  EXPECT_FALSE(screen().cursor_visible);  // the caller's cursor is back
  EXPECT_EQ(session_.attr(4, 14), 0x1E);
}

TEST_F(AcceptTest, EscKeepsAnEditOnScreenForALaterUpdate) {
  Form form("zee");
  form.text(3) = "old";
  display();
  select(3);
  type("typed");
  keys({key::Esc, key::Esc});
  EXPECT_EQ(accept(), (Accepted{1, key::Esc, true}));
  EXPECT_EQ(form.text(3), "old");
  EXPECT_EQ(session_.row(Form::kRow + 2, Form::kCol + 9, 8), "typed   ");
  update();
  EXPECT_EQ(form.text(3), "typed");
}

TEST_F(AcceptTest, ChoiceFollowsItsVariable) {
  using namespace key;
  Window w(1, 1, 10, 40, 0x17);
  std::string answer = " yes";
  int field = w.choice_field({{2, 5, "NO"}, {2, 9, "YES"}, {2, 14, "MAYBE"}}, text_var(answer), 0x1F,
                             0x70);
  w.value_box(field, 4, 5, 6);
  EXPECT_EQ(w.item(field), 2);  // matched regardless of case and blanks
  EXPECT_EQ(session_.attr(2, 9), 0x70);
  EXPECT_EQ(session_.row(4, 5, 6), "YES   ");

  struct Case {
    std::vector<int> keys;
    const char* chosen;
  };
  const Case cases[] = {
      {{Enter}, "YES"},       {{Right, Enter}, "MAYBE"}, {{Down, Enter}, "MAYBE"},
      {{Left, Enter}, "NO"},  {{Up, Enter}, "NO"},       {{Left, Left, Enter}, "MAYBE"},
      {{End, Enter}, "MAYBE"}, {{Home, Enter}, "NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    answer = "YES";
    for (int code : c.keys) keys_->on_wait(code);
    accept();
    EXPECT_EQ(answer, c.chosen);
  }
  answer = "unknown";
  keys({Enter});
  accept();
  EXPECT_EQ(answer, "NO");  // no match: the first item

  w.set_item(field, 3);
  EXPECT_EQ(answer, "MAYBE");
  EXPECT_EQ(session_.row(4, 5, 6), "MAYBE ");
}

TEST_F(AcceptTest, ListBarShowsOnlyWhileInputWaits) {
  using namespace key;
  Window w(2, 10, 12, 40, 0x17);
  w.zero_field(1, 1);
  int list = w.list_field(3, 2, 4, 20, 0x4F);
  EXPECT_EQ((w.list_geometry(list)), (ListGeometry{4, 11, 4, 20}));
  w.fill(3, 2, 6, 21, 0x70, '.');
  select(list);
  keys({Down, 'a'});
  EXPECT_EQ(accept(), (Accepted{list, 'a', false}));
  EXPECT_EQ(seen()[0].at(4, 11).attr, 0x4F);  // bar on line 1 at the Down
  EXPECT_EQ(seen()[1].at(5, 30).attr, 0x4F);  // on line 2 at the 'a'
  EXPECT_EQ(seen()[1].at(4, 11).attr, 0x70);
  EXPECT_NE(seen()[1].at(5, 31).attr, 0x4F);  // not wider than the list
  EXPECT_EQ(w.item(list), 2);
  EXPECT_EQ(session_.attr(5, 11), 0x70);  // gone after the hand-back
  EXPECT_EQ(session_.row(5, 11, 20), std::string(20, '.'));

  keys({Up, Up});  // the list stays current after a hand-back
  EXPECT_EQ(accept(), (Accepted{list, Up, false}));
  EXPECT_EQ(w.item(list), 1);
}

TEST_F(AcceptTest, PartialAndEmptyPages) {
  using namespace key;
  Window w(2, 10, 12, 40, 0x17);
  int list = w.list_field(3, 2, 4, 20, 0x4F);
  w.set_list_lines(list, 2);
  keys({Down, Down});
  EXPECT_EQ(accept(), (Accepted{list, Down, false}));  // line 2 is the bottom line
  EXPECT_EQ(w.item(list), 2);

  w.set_list_lines(list, 0);
  EXPECT_EQ(accept(), (Accepted{list, 0, false}));  // at once, no key read

  w.set_list_lines(list, 3);
  w.set_item(list, 4);
  keys({Down});
  EXPECT_EQ(accept(), (Accepted{list, Down, false}));
  EXPECT_EQ(w.item(list), 3);  // the bar was brought to the last entry held
}

TEST_F(AcceptTest, MultiLineEntriesReachTheCallerWithUpAndDown) {
  Window w(2, 1, 20, 70, 0x17);
  int list = w.list_field(8, 2, 1, 58, 0x0F, 8);
  w.fill(8, 2, 15, 59, 0x1E, ' ');
  keys({key::Down});
  EXPECT_EQ(accept(), (Accepted{list, key::Down, false}));
  keys({key::Up});
  EXPECT_EQ(accept(), (Accepted{list, key::Up, false}));
  EXPECT_EQ(seen()[0].at(9, 2).attr, 0x0F);  // the bar covers all 8 lines
  EXPECT_EQ(seen()[0].at(16, 59).attr, 0x0F);
  EXPECT_NE(seen()[0].at(17, 2).attr, 0x0F);
}

TEST_F(AcceptTest, UpdateAndDisplayOneFieldOrAll) {
  Form form("ee");
  form.text(1) = "one";
  form.text(2) = "two";
  display(2);
  EXPECT_EQ(session_.row(Form::kRow, Form::kCol + 9, 8), "        ");
  EXPECT_EQ(session_.row(Form::kRow + 1, Form::kCol + 9, 8), "two     ");
  display();
  EXPECT_EQ(session_.row(Form::kRow, Form::kCol + 9, 8), "one     ");

  alert(key::Tab);
  type("uno");
  keys({key::Tab});
  accept();
  type("dos");
  keys({key::Tab});
  accept();
  update(1);
  EXPECT_EQ(form.text(1), "uno");
  EXPECT_EQ(form.text(2), "two");
  update();
  EXPECT_EQ(form.text(2), "dos");
}

TEST_F(AcceptTest, NoWindowOrNoFieldsReadsNoKey) {
  keys({key::Enter});
  EXPECT_EQ(accept(), (Accepted{0, 0, false}));
  Window w(1, 1, 5, 5, 0x07);
  EXPECT_EQ(accept(), (Accepted{0, 0, false}));
  EXPECT_EQ(keys_left(), 1u);
  update(7);  // no such field: nothing happens
  display(7);
  select(3);
}

}  // namespace
}  // namespace plat
