/*
 * Checks the file activity list end to end: a test stores transfers, queues its keys, runs the
 * list until it closes, then compares screens, record counts and leftover keys with what it
 * expects. Keys must be queued before the list opens, because the call returns only when the list
 * ends. With keys that come on a wait, the screen at index i shows the effect of the i keys before
 * it, so at(0) is the list as first drawn. Some tests run a copy of the list's descriptor with one
 * hook wrapped, and reach their own counters through the list state pointer handed to browse().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "support/program_exit.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/transfers.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The window stands at row 1, column 18; its list at rows 7 to 22 from
// screen column 20, the file name at column 21.
constexpr int kFirstLine = 7, kLastLine = 22, kListCol = 20;

// GoogleTest builds a new fixture for each TEST_F, but the cases looped over inside one test share
// the same files, screen and core state.
class T1FileActTest : public ::testing::Test {
 protected:
  // Transfers F00.ZIP, F01.ZIP, ... of BBS ALPHA.
  static void store_files(int n) {
    // The two-digit padding makes name order equal number order, F09 before F10. The expected
    // pages rely on that, and it holds up to 100 files.
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.ZIP", i);
      store({.bbs = "ALPHA", .name = name});
    }
  }
  // The file names of the 16 lines, blank for an empty line.
  static std::vector<std::string> names(const plat::ScreenModel& s) {
    // Always 16 entries, one for each row from 7 to 22, so a short list gives trailing empty
    // strings.
    std::vector<std::string> out;
    for (int r = kFirstLine; r <= kLastLine; ++r) out.push_back(plat::clip(s.text(r, 21, 12)));
    return out;
  }
  static std::string name_on(const plat::ScreenModel& s, int line) {
    return plat::clip(s.text(kFirstLine + line - 1, 21, 12));
  }
  // The line (1..16) of the selector bar, 0 when none shows.
  static int bar_line(const plat::ScreenModel& s) {
    // The bar is recognised by colour alone, in the first list column. The topmost row with 0x07
    // wins, so a second bar left behind lower down would go unnoticed.
    for (int r = kFirstLine; r <= kLastLine; ++r)
      if (s.at(r, kListCol).attr == 0x07) return r - kFirstLine + 1;
    return 0;
  }
  // The 12 cells come back unclipped, so expected values need their trailing blanks, as in "F2"
  // followed by ten spaces.
  static std::string locator(const plat::ScreenModel& s) { return s.text(3, 40, 12); }
  // Keys typed one at a time, each when the program waits for it.
  static void type(ScriptedKeys& keys, std::string_view text) {
    // The cast keeps a character above 127 a positive key code where char is signed.
    for (char c : text) keys.on_wait(static_cast<uint8_t>(c));
  }
  // The list as the main menu opens it, with Enter.
  static void open() {
    plat::set_last_key(key::Enter);
    T1FILEACT();
  }
  // The same list, the number of its locator searches counted: each search
  // begins by putting the text into the key, a search given up for a key
  // typed ahead too.
  static int open_counting_searches() {
    // A copy of the real descriptor whose hook counts and then passes the call on, so the list
    // behaves as usual. The lambda captures nothing; it finds the counter through list_state,
    // which is why browse() must be given the address of an int.
    static const BrowseDesc counting = [] {
      BrowseDesc d = kT1FileAct;
      d.set_locator = [](BrowseRun& b, std::string_view text) {
        ++list_state<int>(b);
        kT1FileAct.set_locator(b, text);
      };
      return d;
    }();
    // Local to the call, so the count starts from zero for each run although the descriptor is
    // static.
    int searches = 0;
    plat::set_last_key(key::Enter);
    browse(counting, &searches);
    return searches;
  }

  // Members are built from the top down and destroyed from the bottom up, so the directory and the
  // session exist before the core and the data files and outlast them.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;  // no status trail or buffer of an earlier test
  DataFiles files;
};

TEST_F(T1FileActTest, TheWindow) {
  // The values probe the column widths: the BBS name is cut to 8 characters, and 123456789 with
  // its commas needs 11 places, so its 8-place column fills with asterisks. The second record
  // gives no type and shows as U.
  store({.bbs = "LONGBBSNAME1234", .name = "ARC.ZIP", .type = "D", .date = plat::date_value(1991, 1, 5),
         .time = plat::time_value(9, 5, 3), .size = 12345});
  store({.bbs = "ALPHA", .name = "BIG.ARJ", .date = plat::date_value(1996, 12, 20),
         .time = plat::time_value(17, 45, 0), .size = 123456789});
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  open();

  // A snapshot from while the window was open. The checks on plat::screen() further down look at
  // the live screen after the list has returned.
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, 1, 18, R"(
╔══════════════════════ File Activity ═════════════════════╗
║                                                          ║
║  File Name Locator:                         2 Transfers  ║
║                                                          ║
║              U/L                                         ║
║  File Name:  D/L BBS:      Date:     Time:     Size:     ║
║  ARC.ZIP      D  LONGBBSN   1/05/91   9:05:03    12,345  ║
║  BIG.ARJ      U  ALPHA     12/20/96  17:45:00  ********  ║
║                                                          ║)"));
  EXPECT_TRUE(ScreenText(s, 23, 18, R"(
╚═══════════════╡[ESC] = Exit╞══╡[F1] = Help╞══════════════╝)"));
  // Frame 0x17, text 0x1E, title 0x6E, locator and list 0x70, the bar 0x07,
  // the hints 0x1A, the shadow 0x07.
  const std::map<char, uint8_t> legend = {{'f', 0x17}, {'t', 0x1E}, {'T', 0x6E}, {'l', 0x70},
                                          {'b', 0x07}, {'h', 0x1A}};
  EXPECT_TRUE(ScreenAttrs(s, 1, 18, legend, R"(
fffffffffffffffffffffffTTTTTTTTTTTTTTTffffffffffffffffffffff
fttttttttttttttttttttttttttttttttttttttttttttttttttttttttttfbb
ftttttttttttttttttttttlllllllllllltttttttttttttttttttttttttfbb)"));
  // Row 7 is the first list line, under the bar; row 8 is an ordinary one. The two cells past the
  // frame on the right are the shadow.
  EXPECT_TRUE(ScreenAttrs(s, 7, 18, legend, R"(
ftbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbtfbb
ftlllllllllllllllllllllllllllllllllllllllllllllllllllllllltfbb)"));
  EXPECT_TRUE(ScreenAttrs(s, 23, 18, legend, R"(
fffffffffffffffffhhhhhhhhhhhhffffhhhhhhhhhhhffffffffffffffffbb
..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)"));
  EXPECT_EQ(StatusText.str(), "") << "the trail is put back";
  EXPECT_EQ(plat::screen().at(1, 18).attr, 0x07) << "the window is gone";
}

TEST_F(T1FileActTest, TheTrailNamesTheList) {
  store_files(1);
  // The literal is split because f is a hex digit: written in one piece, the escape would run on
  // into "f" and no longer mean the single character 0xAF.
  StatusText = "\xAF" "fwMainMenu";
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  open();
  EXPECT_EQ(plat::clip(keys.screens().at(0).text(25, 1, 52)), "");  // no idle procedure here
  EXPECT_EQ(StatusText.str(), "\xAF" "fwMainMenu");
}

TEST_F(T1FileActTest, TypingAheadSearchesOnceAndPutsTheFoundNameOnTheThirdLine) {
  for (const char* n : {"AAA.ZIP", "ABA.ZIP", "ABB.ZIP", "ABC.ZIP", "ABD.ZIP", "B.ZIP"})
    store({.bbs = "X", .name = n});
  store_files(20);
  struct Case {
    std::vector<int> typed;
    const char* found;
    int line;
  } cases[] = {
      {{'A', 'B', 'C'}, "ABC.ZIP", 3},
      {{'a', 'b', 'c'}, "ABC.ZIP", 3},      // the key takes a..z as A..Z
      {{'A', 'B'}, "ABA.ZIP", 2},           // one record before it
      {{'A'}, "AAA.ZIP", 1},                // the first record
      {{'F', '0', '5'}, "F05.ZIP", 3},
      {{'Z', 'Z'}, "F19.ZIP", 16},          // beyond the last: the last record
      {{0x82, 0xFE}, "F19.ZIP", 16},        // characters above 127 sort after the letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    ScriptedKeys keys;
    // These keys are ready at the next poll, not held back until the program waits, so the whole
    // text is there before a search can finish.
    for (int k : c.typed) keys.after_polls(0, k);
    keys.on_wait(key::Esc);
    const int searches = open_counting_searches();
    const plat::ScreenModel& s = keys.screens().back();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(name_on(s, c.line), c.found);
    EXPECT_EQ(bar_line(s), c.line);
  }
}

TEST_F(T1FileActTest, LocatorEditing) {
  store_files(40);
  {
    SCOPED_TRACE("a 13th character is ignored");
    ScriptedKeys keys;
    for (char c : std::string("F1234567890XY")) keys.on_wait(c);
    keys.on_wait(key::Esc);
    open();
    EXPECT_EQ(locator(keys.screens().back()), "F1234567890X");
    EXPECT_EQ(keys.screens().back().cursor_col, 40 + 12) << "just after the text";
  }
  {
    SCOPED_TRACE("Backspace on an empty locator shows the first page");
    ScriptedKeys keys;
    // Three Backspaces empty "F25"; the fourth meets an empty locator and is the one that brings
    // back the first page.
    keys.on_wait('F').on_wait('2').on_wait('5').on_wait(key::Backspace);
    keys.on_wait(key::Backspace).on_wait(key::Backspace).on_wait(key::Backspace).on_wait(key::Esc);
    open();
    const auto& screens = keys.screens();
    // Index 3 is the screen after F, 2 and 5; index 4 follows the first Backspace.
    EXPECT_EQ(name_on(screens.at(3), 3), "F25.ZIP") << "F25 found";
    EXPECT_EQ(locator(screens.at(4)), "F2          ") << "Backspace searches too";
    EXPECT_EQ(name_on(screens.at(4), 3), "F20.ZIP");
    EXPECT_EQ(name_on(screens.back(), 1), "F00.ZIP");
    EXPECT_EQ(bar_line(screens.back()), 1);
    EXPECT_EQ(locator(screens.back()), std::string(12, ' '));
  }
  for (int k : {key::CtrlBackspace, key::PgDn, key::CtrlPgUp, key::Tab}) {
    SCOPED_TRACE(k);
    ScriptedKeys keys;
    keys.on_wait('F').on_wait(k).on_wait(key::Esc);
    open();
    EXPECT_EQ(locator(keys.screens().back()), std::string(12, ' ')) << "any other key empties it";
  }
}

TEST_F(T1FileActTest, ANonLocatorKeyActsEvenWithLettersTypedBehindIt) {
  store_files(40);
  ScriptedKeys keys;
  // Ctrl-PgDn is taken at a wait with F and 1 right behind it. It must still act as a key of its
  // own, while the two letters are gathered into one search.
  keys.on_wait(key::CtrlPgDn).after_polls(0, 'F').after_polls(0, '1').on_wait(key::Esc);
  const int searches = open_counting_searches();
  // Ctrl-PgDn showed the last page, then "F1" found F10 on the third line.
  EXPECT_EQ(name_on(keys.screens().back(), 3), "F10.ZIP");
  EXPECT_EQ(locator(keys.screens().back()), "F1          ");
  EXPECT_EQ(searches, 1);
}

// Keys for a test that types one ahead at a moment of its own choosing:
// `ahead` comes at the next poll, `waits` only when the program waits.
struct TypedAhead : plat::KeySource {
  // The object registers its own address as the key source, so it must stay in place until the
  // list has returned. The destructor takes the registration back.
  TypedAhead() { plat::set_key_source(this); }
  ~TypedAhead() override { plat::set_key_source(nullptr); }
  int next_key(int timeout_ms) override {
    // Keys in `ahead` go first, for polls and waits alike.
    std::deque<int>& from = ahead.empty() ? waits : ahead;
    // A zero timeout is a mere poll: 0 means no key is ready, and `waits` stays untouched.
    if (ahead.empty() && timeout_ms == 0) return 0;
    // Reached only when the program waits with both queues empty. Throwing ends the run, where a
    // wait would never be answered.
    if (from.empty()) throw plat::KeysExhausted{};
    const int k = from.front();
    from.pop_front();
    return k;
  }
  std::deque<int> waits, ahead;
};

// A key typed while a search draws the page it found stops the drawing:
// the rest of the page is left to the search for the longer text.
TEST_F(T1FileActTest, AKeyTypedWhileTheFoundPageIsDrawnStopsTheDrawing) {
  // Numbers from 100 to 119 all have three digits, so text order is number order. The 20 A names
  // give the search for "B" a real jump to another page.
  for (const char* letter : {"A", "B"})
    for (int i = 0; i < 20; ++i) store({.bbs = "X", .name = letter + std::to_string(100 + i)});
  // Paints of the search for "B": the second of its page types X ahead.
  struct Watch {
    // `paints` stops at 3, when X is queued; from then on `after_typing` counts entries still
    // painted while the locator reads "B".
    TypedAhead keys;
    int paints = 0;
    bool typed = false;
    int after_typing = 0;
  };
  static const BrowseDesc watched = [] {
    BrowseDesc d = kT1FileAct;
    d.paint = [](BrowseRun& b, const PageEntry& e, int row, int col) {
      Watch& w = list_state<Watch>(b);
      if (b.typing && b.locator == "B") {
        if (w.typed) {
          ++w.after_typing;
        } else if (++w.paints == 3) {  // the found entry, then the page's first two
          w.keys.ahead.push_back('X');
          w.typed = true;
        }
      }
      // The entry that triggers the typing is still drawn; only those after it count against the
      // list.
      kT1FileAct.paint(b, e, row, col);
    };
    return d;
  }();
  Watch watch;
  // X is not listed here because the paint hook supplies it. Esc is handed out only once `ahead`
  // is empty, so an empty `waits` at the end proves that X was taken too.
  watch.keys.waits = {'B', key::Esc};
  plat::set_last_key(key::Enter);
  browse(watched, &watch);
  ASSERT_TRUE(watch.typed) << "the search for B drew its page";
  EXPECT_EQ(watch.after_typing, 0) << "entries drawn for B with X waiting";
  EXPECT_EQ(watch.keys.waits.size(), 0u) << "X and Esc were both taken";
}

TEST_F(T1FileActTest, NearTheEndTheFoundNameHoldsTheBarOnTheLastFullPage) {
  store_files(20);
  ScriptedKeys keys;
  keys.on_wait('F').on_wait('1').on_wait(key::Esc);
  open();
  EXPECT_EQ(name_on(keys.screens().back(), 1), "F04.ZIP");
  EXPECT_EQ(name_on(keys.screens().back(), 7), "F10.ZIP");
  EXPECT_EQ(bar_line(keys.screens().back()), 7);
}

TEST_F(T1FileActTest, Paging) {
  store_files(40);
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* top;
    int bar;
  } cases[] = {
      {"Down inside the page moves the bar", {key::Down, key::Down}, "F00.ZIP", 3},
      {"Down on the bottom line scrolls", std::vector<int>(16, key::Down), "F01.ZIP", 16},
      {"Up on the top line at the start does nothing", {key::Up}, "F00.ZIP", 1},
      {"PgDn", {key::PgDn}, "F16.ZIP", 1},
      {"PgDn twice shows the last full page, the bar on the last line", {key::PgDn, key::PgDn},
       "F24.ZIP", 16},
      {"PgUp on the first page puts the bar on line 1", {key::Down, key::PgUp}, "F00.ZIP", 1},
      {"Ctrl-PgDn", {key::CtrlPgDn}, "F24.ZIP", 16},
      {"Down at the end does nothing", {key::CtrlPgDn, key::Down}, "F24.ZIP", 16},
      {"Up on the top line scrolls back", {key::PgDn, key::Up}, "F15.ZIP", 1},
      {"PgUp from the last page keeps the bar's line", {key::PgDn, key::PgDn, key::PgUp}, "F08.ZIP",
       16},
      {"Ctrl-PgUp", {key::CtrlPgDn, key::CtrlPgUp}, "F00.ZIP", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedKeys keys;
    for (int k : c.keys) keys.on_wait(k);
    keys.on_wait(key::Esc);
    open();
    const plat::ScreenModel& s = keys.screens().back();
    EXPECT_EQ(name_on(s, 1), c.top);
    EXPECT_EQ(bar_line(s), c.bar);
    EXPECT_EQ(names(s).size(), 16u);
    EXPECT_NE(name_on(s, 16), "") << "a full page";
  }
}

TEST_F(T1FileActTest, AShortFileFillsPartOfThePage) {
  store_files(3);
  ScriptedKeys keys;
  // The bar has to stop on the third record and not run on into the 13 blank lines.
  keys.on_wait(key::PgDn).on_wait(key::Down).on_wait(key::Esc);
  open();
  const plat::ScreenModel& s = keys.screens().back();
  EXPECT_EQ(names(s), (std::vector<std::string>{"F00.ZIP", "F01.ZIP", "F02.ZIP", "", "", "", "", "", "",
                                                "", "", "", "", "", "", ""}));
  EXPECT_EQ(bar_line(s), 3);
}

TEST_F(T1FileActTest, ARecordDeletedMeanwhileIsNeitherViewedNorDeletedAndDropsOut) {
  store_files(20);
  // As if another program deleted F01 (record 2) while it is on the page.
  static bool deleted;
  // Static because the captureless idle lambda has to reach it, and therefore reset here in case
  // the test runs more than once in one process.
  deleted = false;
  plat::set_idle([] {
    // exchange() returns the old value, so the deletion happens on the first idle call only.
    if (std::exchange(deleted, true)) return;
    XferFile.get_record(2);
    XferFile.erase();
  });
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait(key::Enter).on_wait(key::Del).on_wait(key::CtrlPgUp).on_wait(key::Esc);
  open();
  // Cleared before the first ASSERT, which would leave the test at once and let the idle procedure
  // live on into later tests.
  plat::set_idle(nullptr);
  ASSERT_TRUE(deleted);
  const auto& screens = keys.screens();
  EXPECT_EQ(name_on(screens.at(1), 2), "F01.ZIP") << "still on the page";
  // The page, bar included, stays as it was: no form was shown.
  auto page = [](const plat::ScreenModel& s) {
    std::string rows;
    for (int r = 4; r <= 24; ++r) rows += s.text(r) + std::to_string(s.at(r, kListCol).attr) + "\n";
    return rows;
  };
  EXPECT_EQ(page(screens.at(1)), page(screens.at(2))) << "Enter showed no form";
  EXPECT_EQ(page(screens.at(2)), page(screens.at(3))) << "Del showed no form";
  EXPECT_EQ(name_on(screens.back(), 2), "F02.ZIP") << "the next page read drops it";
  // 20 less the one erased from the idle procedure: Del took no other record away.
  EXPECT_EQ(XferFile.records(), 19);
}

TEST_F(T1FileActTest, AFileErrorDuringAPageReadEndsInTheErrorWindow) {
  store_files(40);
  // As if the file failed under the list: the next page read finds it closed.
  static bool closed;
  closed = false;
  plat::set_idle([] {
    if (!std::exchange(closed, true)) XferFile.close();
  });
  ScriptedKeys keys;
  // PgDn forces a page read, which meets the closed file; x answers the error window.
  keys.on_wait(key::PgDn).on_wait('x');
  // The program exits from inside the list, so open() does not return normally here and the exit
  // code is caught instead.
  int code = exit_code_of([&] { open(); });
  plat::set_idle(nullptr);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(keys.screens().size(), 2u);
  EXPECT_EQ(plat::clip(keys.screens().at(1).text(18, 26, 30)), "FILE NOT OPEN") << "the error window";
}

TEST_F(T1FileActTest, InsIsRefusedWithItsMessageAndABeep) {
  store_files(5);
  ScriptedKeys keys;
  keys.on_wait(key::Ins).on_wait(key::Esc);
  open();
  EXPECT_EQ(plat::clip(plat::left(MessageText.view())), "You may not add records!");
  // The whole trace is compared, so a second beep would fail the test as well.
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{150, 16}}));
  EXPECT_EQ(keys.screens().back().text(7, 18, 60), keys.screens().front().text(7, 18, 60))
      << "nothing else happens";
}

TEST_F(T1FileActTest, AnEmptyFileSaysSoAndCloses) {
  ScriptedKeys keys;
  keys.on_wait('x');
  open();
  ASSERT_EQ(keys.screens().size(), 1u) << "one key for the message, then the list is gone";
  EXPECT_EQ(keys.screens().at(0).text(25, 1, 80),
            plat::center("No Records Available!    Press Any Key to Continue", 80));
  EXPECT_EQ(keys.screens().at(0).text(1, 18, 1), "\u2554") << "over the open window";
  EXPECT_EQ(plat::screen().at(1, 18).attr, 0x07);
}

TEST_F(T1FileActTest, CtrlEscAndEscEndTheList) {
  store_files(5);
  for (int k : {key::Esc, key::CtrlEsc}) {
    ScriptedKeys keys;
    // No key is queued after the closing one: the list has to end on it, and with nothing left
    // over.
    keys.on_wait(key::Down).on_wait(k);
    open();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(plat::screen().at(1, 18).attr, 0x07);
  }
}

TEST_F(T1FileActTest, ShiftTabEmptiesTheLocatorAndStaysOnTheList) {
  store_files(40);
  ScriptedKeys keys;
  keys.on_wait('F').on_wait('1').on_wait(key::ShiftTab).on_wait(key::Down).on_wait(key::Esc);
  open();
  const plat::ScreenModel& s = keys.screens().back();
  EXPECT_EQ(locator(s), std::string(12, ' '));
  EXPECT_EQ(name_on(s, 3), "F10.ZIP");
  EXPECT_EQ(bar_line(s), 4) << "Down still moves the bar";
}

TEST_F(T1FileActTest, AfterADeletionTheBarKeepsItsLine) {
  struct Case {
    const char* name;
    int files;
    std::vector<int> keys;  // before Del
    const char* top;
    int bar;
    const char* selected;
  } cases[] = {
      {"records follow the page", 40, {key::Down, key::Down}, "F00.ZIP", 3, "F03.ZIP"},
      {"the last record on a full page", 20, {key::CtrlPgDn}, "F03.ZIP", 16, "F18.ZIP"},
      {"the last line of a short page", 3, {key::Down, key::Down}, "F00.ZIP", 2, "F01.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Erases the first record again and again until none is left, because the fixture's file is
    // shared by the cases.
    while (XferFile.records() > 0) {  // a fresh file for each case
      XferFile.set();
      XferFile.next();
      XferFile.erase();
    }
    store_files(c.files);
    ScriptedKeys keys;
    for (int k : c.keys) keys.on_wait(k);
    // Del opens the form, Enter confirms the deletion, and Esc then closes the list.
    keys.on_wait(key::Del).on_wait(key::Enter).on_wait(key::Esc);
    open();
    const plat::ScreenModel& s = keys.screens().back();
    EXPECT_EQ(name_on(s, 1), c.top);
    EXPECT_EQ(bar_line(s), c.bar);
    EXPECT_EQ(name_on(s, c.bar), c.selected);
    EXPECT_EQ(XferFile.records(), c.files - 1);
  }
}

TEST_F(T1FileActTest, DeletingTheOnlyTransferClosesTheList) {
  store_files(1);
  ScriptedKeys keys;
  // There is no Esc: x answers the message about the empty file, and the list closes by itself.
  keys.on_wait(key::Del).on_wait(key::Enter).on_wait('x');
  open();
  EXPECT_EQ(plat::clip(plat::left(keys.screens().back().text(25))),
            "No Records Available!    Press Any Key to Continue");
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(XferFile.records(), 0);
}

TEST_F(T1FileActTest, TheFormRunsWithTheLineMarkedAndTheLineComesBackAfter) {
  store_files(5);
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait(key::Enter).on_wait(key::Enter).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  const plat::ScreenModel& viewing = screens.at(2);
  EXPECT_EQ(viewing.text(7, 30 + 12, 12), " Log Detail ") << "the view form is open";
  for (int c = kListCol; c < 30; ++c) EXPECT_EQ(viewing.at(8, c).attr, 0x07) << c;  // up to the form
  EXPECT_EQ(RecordAction, 0);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(screens.at(3).text(r), screens.at(1).text(r)) << r;
  EXPECT_EQ(bar_line(screens.at(3)), 2);
}

TEST_F(T1FileActTest, TheCopyKeyAddsACopyThatTheListThenShows) {
  store_files(5);
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait(key::ctrl('C'));
  for (int i = 0; i < 4; ++i) keys.on_wait(key::Enter);  // to the time
  // The new time is what tells the copy from its original, since both are named F01.ZIP; the check
  // on row 9 below relies on it.
  type(keys, "11:00:00");
  keys.on_wait(key::CtrlEnter).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  EXPECT_EQ(screens.at(2).text(12, 50, 12), "F01.ZIP     ") << "the form holds the copy";
  ASSERT_EQ(XferFile.records(), 6);
  const plat::ScreenModel& s = screens.back();
  EXPECT_EQ(s.text(3, 58, 7), "      6");
  EXPECT_EQ(bar_line(s), 3) << "the new transfer, two before it";
  EXPECT_EQ(s.text(9, 57, 8), "11:00:00");
  EXPECT_EQ(name_on(s, 3), "F01.ZIP");
}

TEST_F(T1FileActTest, TheRepeatAddKeyAddsOneAfterAnotherUntilAFormIsLeft) {
  store_files(2);
  ScriptedKeys keys;
  keys.on_wait(key::ctrl('M'));
  for (const char* name : {"A1.ZIP", "A2.ZIP"}) {
    type(keys, "NEW");
    keys.on_wait(key::Enter);
    type(keys, name);
    keys.on_wait(key::CtrlEnter);
  }
  keys.on_wait(key::Esc);  // the third form is left untouched
  // The first Esc leaves the third form, this one the list.
  keys.on_wait(key::Esc);
  open();
  EXPECT_EQ(keys.left(), 0u);
  // Two stored and two added: the form left with Esc stored nothing.
  EXPECT_EQ(XferFile.records(), 4);
  const plat::ScreenModel& s = keys.screens().back();
  // The A names sort ahead of F00 and F01, so the additions take the first two lines.
  EXPECT_EQ(name_on(s, 1), "A1.ZIP");
  EXPECT_EQ(name_on(s, 2), "A2.ZIP");
  EXPECT_EQ(bar_line(s), 2) << "on the last one added";
}

TEST_F(T1FileActTest, TheListsKeysAreBackAfterAForm) {
  store_files(3);
  // The stored transfers belong to ALPHA, so the statistics form has a BBS record to go with them.
  store_bbs("ALPHA");
  ScriptedKeys keys;
  keys.on_wait(key::Enter).on_wait(key::Enter);            // a view
  keys.on_wait(key::alt('U')).on_wait(key::Esc).on_wait(key::Esc);
  open();
  // Index 3 is the screen after the view was opened and closed and Alt-U pressed. The key working
  // here shows that the form did not leave its own keys in force.
  EXPECT_EQ(keys.screens().at(3).text(6, 34, 16), " BBS Statistics ");
  EXPECT_EQ(keys.left(), 0u);
}

}  // namespace
