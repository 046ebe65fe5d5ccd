// The BBS list and, through it, one BBS's transfers beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/ui/help.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/transfers.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The BBS list at row 2, column 13: its lines at screen rows 7 to 21, the ID
// at column 17. The transfers at row 1, column 28: lines at rows 7 to 22,
// the file name at column 31.
constexpr int kBbsFirst = 7, kBbsCol = 16, kFileFirst = 7, kFileLines = 16;

// Each test queues its keys, calls open(), which returns when the script has left the list, and
// then reads the recorded screens. Screen i is the one that waited for key i, counted from 0, so
// it shows the effect of the keys before it: with Down, Enter, Esc, Esc, screen 2 is the transfers
// list that Enter opened.
class BbsListsTest : public ::testing::Test {
 protected:
  // The last key is set anew each time, so a repeated opening does not begin with the Esc that
  // closed the one before.
  static void open() {
    plat::set_last_key(key::Enter);
    T1BBS_ACT();
  }
  // Names N00.ZIP.. of transfers of one BBS.
  static void store_files(std::string_view bbs, int n) {
    // Two digits keep the order of the names the same as the order of the numbers, which the tests
    // of paging rely on; that holds up to 100 files.
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "N%02d.ZIP", i);
      store({.bbs = bbs, .name = name});
    }
  }
  // Lines count from 1, at screen row 7. Eight columns are read, so a longer ID comes back cut, as
  // DELTAFORCE1234 does to DELTAFOR.
  static std::string bbs_on(const plat::ScreenModel& s, int line) {
    return plat::clip(s.text(kBbsFirst + line - 1, 17, 8));
  }
  // Finds the bar by its colour in the column just left of the IDs. The result counts from 1, and
  // 0 means that no line is marked.
  static int bbs_bar(const plat::ScreenModel& s) {
    for (int r = kBbsFirst; r < kBbsFirst + 15; ++r)
      if (s.at(r, kBbsCol).attr == 0x07) return r - kBbsFirst + 1;
    return 0;
  }
  // The transfers list: every file name shown, and the BBS column of the
  // title; the count.
  static std::vector<std::string> files_shown(const plat::ScreenModel& s) {
    // Blank lines are left out, so the size of the result is the number of transfers on the
    // screen, at most 16.
    std::vector<std::string> out;
    for (int r = kFileFirst; r < kFileFirst + kFileLines; ++r) {
      std::string n = plat::clip(s.text(r, 31, 12));
      if (!n.empty()) out.push_back(n);
    }
    return out;
  }
  // The leading blanks stay, so the tests compare with padded text such as "   20".
  static std::string file_count(const plat::ScreenModel& s) { return s.text(3, 60, 5); }

  // The directory is built first and destroyed last, so the files are gone before the place they
  // lie in.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  DataFiles files;
};

TEST_F(BbsListsTest, TheBbsListAndTheTransfersBesideIt) {
  for (const char* b : {"ALPHA", "BRAVO", "CHARLIE", "DELTAFORCE1234"}) store_bbs(b);
  store({.bbs = "BRAVO", .name = "ONE.ZIP", .type = "D", .date = plat::date_value(1991, 1, 5),
         .time = plat::time_value(9, 5, 3), .size = 12345});
  // No type is given here, and the list below shows the transfer as U.
  store({.bbs = "BRAVO", .name = "TWO.ARJ", .date = plat::date_value(1996, 12, 20),
         .time = plat::time_value(17, 45, 0), .size = 99});
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait(key::Enter).on_wait(key::Esc).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();

  EXPECT_TRUE(ScreenText(screens.at(0), 2, 13, R"(
╔══ BBS List ══╗
║              ║
║     4 BBS's  ║
╟──────────────╢
║              ║
║   ALPHA      ║
║   BRAVO      ║
║   CHARLIE    ║
║   DELTAFOR   ║
║              ║)"));
  EXPECT_TRUE(ScreenText(screens.at(0), 23, 13, "╚══[F1]=Help═══╝"));
  // The letter b serves both for the selection bar and for the window's shadow, which have the
  // same attribute. The bar starts at column 16, where bbs_bar looks for it.
  const std::map<char, uint8_t> legend = {{'f', 0x17}, {'t', 0x1E}, {'T', 0x6E}, {'l', 0x70},
                                          {'b', 0x07}, {'h', 0x1A}};
  EXPECT_TRUE(ScreenAttrs(screens.at(0), 2, 13, legend, R"(
fffTTTTTTTTTTfff
fttttttttttttttfbb
fttttttttttttttfbb
ffffffffffffffffbb
fttttttttttttttfbb
fttbbbbbbbbbbttfbb
fttllllllllllttfbb)"));
  EXPECT_TRUE(ScreenAttrs(screens.at(0), 23, 13, legend, "fffhhhhhhhhhffffbb"));

  // Enter: the transfers of BRAVO at column 28, the list framed in single
  // lines to the left, its title showing through the frame's gap.
  const plat::ScreenModel& s = screens.at(2);
  // The transfers window starts at column 28 and so covers the right edge of the BBS list, whose
  // frame is 16 columns wide from column 13.
  EXPECT_TRUE(ScreenText(s, 1, 13, R"(
               ╔══ File Activity ════════════════BBS:═BRAVO   ══╗
┌── BBS List ──║                                                ║
│              ║  File Locator:                    2 Transfers  ║
│     4 BBS's  ║                                                ║
│──────────────║              U/L                               ║
│              ║  File Name:  D/L Date:     Time:     Size:     ║
│   ALPHA      ║  ONE.ZIP      D   1/05/91   9:05:03    12,345  ║
│   BRAVO      ║  TWO.ARJ      U  12/20/96  17:45:00        99  ║
│   CHARLIE    ║                                                ║)"));
  EXPECT_TRUE(ScreenText(s, 23, 13, "└──────────────╚══════════╡[ESC] = Exit╞══╡[F1] = Help╞═════════╝"));
  EXPECT_EQ(s.at(1, 62).attr, 0x1E) << "\"BBS:\" in the window's text colour";
  EXPECT_EQ(s.at(1, 67).attr, 0x0E) << "the BBS ID";
  EXPECT_EQ(s.at(8, 17).attr, 0x07) << "the chosen BBS stays marked";
  EXPECT_EQ(s.at(2, 16).attr, 0x6E) << "the colours under the frame stay";

  // Esc: back to the BBS list, its frame whole again, the same BBS selected.
  EXPECT_TRUE(ScreenText(screens.at(3), 2, 13, "╔══ BBS List ══╗"));
  EXPECT_TRUE(ScreenText(screens.at(3), 5, 13, "╟──────────────╢"));
  EXPECT_EQ(bbs_bar(screens.at(3)), 2);
  EXPECT_EQ(StatusText.str(), "");
}

TEST_F(BbsListsTest, TheTrailsOfTheOpenLists) {
  store_bbs("ALPHA");
  store_files("ALPHA", 1);
  // A mark set beforehand: whatever the two lists do to StatusText while they are open must be
  // undone when they close.
  StatusText = "x";
  ScriptedKeys keys;
  keys.on_wait(key::Enter).on_wait(key::Esc).on_wait(key::Esc);
  plat::set_idle(nullptr);
  open();
  EXPECT_EQ(StatusText.str(), "x");
}

TEST_F(BbsListsTest, LettersDoNothingInTheBbsList) {
  for (const char* b : {"ALPHA", "BRAVO", "CHARLIE"}) store_bbs(b);
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait('C').on_wait('h').on_wait(key::Backspace).on_wait(key::Esc);
  open();
  for (std::size_t i = 1; i < keys.screens().size(); ++i) {
    EXPECT_EQ(keys.screens().at(i).text(2, 13, 16), keys.screens().at(1).text(2, 13, 16));
    EXPECT_EQ(bbs_bar(keys.screens().at(i)), 2);
    EXPECT_FALSE(keys.screens().at(i).cursor_visible) << "no locator, no cursor";
  }
}

// The neighbours on both sides hold files with the same names, so a step too far would bring in
// AAA's N29.ZIP above or CCC's N00.ZIP below.
TEST_F(BbsListsTest, TheTransfersNeverShowANeighbouringBbs) {
  for (const char* b : {"AAA", "BBB", "CCC"}) store_bbs(b);
  store_files("AAA", 30);
  store_files("BBB", 20);
  store_files("CCC", 30);
  // With 20 transfers on 16 lines the last page starts at N04.ZIP, since 20 - 16 = 4. Of the 20
  // Downs, 15 bring the bar to the bottom line, 4 scroll to N19.ZIP and the last finds nothing
  // further.
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* first;
    const char* last;
  } cases[] = {
      {"opening", {}, "N00.ZIP", "N15.ZIP"},
      {"PgDn", {key::PgDn}, "N04.ZIP", "N19.ZIP"},
      {"PgDn twice", {key::PgDn, key::PgDn}, "N04.ZIP", "N19.ZIP"},
      {"Down on the bottom line", std::vector<int>(20, key::Down), "N04.ZIP", "N19.ZIP"},
      {"Ctrl-PgDn", {key::CtrlPgDn}, "N04.ZIP", "N19.ZIP"},
      {"Ctrl-PgUp", {key::CtrlPgDn, key::CtrlPgUp}, "N00.ZIP", "N15.ZIP"},
      {"Up at the top", {key::Up, key::PgUp}, "N00.ZIP", "N15.ZIP"},
      {"a locator beyond the BBS's last name", {'Z'}, "N04.ZIP", "N19.ZIP"},
      {"a locator before its first", {'A'}, "N00.ZIP", "N15.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedKeys keys;
    keys.on_wait(key::Down).on_wait(key::Enter);  // BBB
    for (int k : c.keys) keys.on_wait(k);
    keys.on_wait(key::Esc).on_wait(key::Esc);
    open();
    // The script ends with two Escs: the last screen is the BBS list again, and the one before it
    // shows the transfers after the case's keys.
    const plat::ScreenModel& s = keys.screens().at(keys.screens().size() - 2);
    std::vector<std::string> shown = files_shown(s);
    // Stops the test here, because front() and back() below need a list that is not empty.
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown.front(), c.first);
    EXPECT_EQ(shown.back(), c.last);
    EXPECT_EQ(file_count(s), "   20");
    EXPECT_EQ(s.text(1, 67, 8), "BBB     ");
  }
}

// BBB follows with transfers of its own, so a search for Z that ran past AAA's last name would end
// among them.
TEST_F(BbsListsTest, ALocatorBeyondTheLastNameEndsOnTheLastTransfer) {
  store_bbs("AAA");
  store_bbs("BBB");
  store_files("AAA", 30);
  store_files("BBB", 5);
  ScriptedKeys keys;
  keys.on_wait(key::Enter).on_wait('Z').on_wait(key::Esc).on_wait(key::Esc);
  open();
  const plat::ScreenModel& s = keys.screens().at(2);
  EXPECT_EQ(files_shown(s).back(), "N29.ZIP");
  EXPECT_EQ(s.at(kFileFirst + 15, 30).attr, 0x07) << "the bar on the BBS's last transfer";
}

TEST_F(BbsListsTest, ABbsWithoutTransfersSaysSoAndReturnsToTheList) {
  store_bbs("EMPTY");
  store_bbs("FULL");
  store_files("FULL", 2);
  ScriptedKeys keys;
  // The x answers the message and does nothing else; the list that comes back still has its bar on
  // EMPTY.
  keys.on_wait(key::Enter).on_wait('x').on_wait(key::Down).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  // Blanks on both sides are removed, so the wording is checked but not its place on row 25.
  EXPECT_EQ(plat::clip(plat::left(screens.at(1).text(25))),
            "No Records Available!    Press Any Key to Continue");
  EXPECT_EQ(bbs_bar(screens.at(2)), 1) << "back in the BBS list on the same BBS";
  EXPECT_TRUE(ScreenText(screens.at(2), 2, 13, "╔══ BBS List ══╗"));
}

TEST_F(BbsListsTest, TheCountIsTakenAtOpeningAndMatchesCaseFoldedIds) {
  // A BBS entered in lower case lists the transfers its key finds.
  store_bbs("abc");
  store_files("ABC", 3);
  // ABD sorts right after ABC, so a match that was too loose would count 7 instead of 3.
  store_files("ABD", 4);
  ScriptedKeys keys;
  keys.on_wait(key::Enter).on_wait(key::Esc).on_wait(key::Esc);
  open();
  EXPECT_EQ(file_count(keys.screens().at(1)), "    3");
  EXPECT_EQ(files_shown(keys.screens().at(1)).size(), 3u);
}

TEST_F(BbsListsTest, AltUShowsTheStatisticsFromEitherList) {
  store_bbs("ALPHA");
  store_bbs("BRAVO");
  store_files("BRAVO", 2);
  ScriptedKeys keys;
  // The bar stands on BRAVO, the second BBS, when the statistics are called, which is what makes
  // their opening on the first one visible.
  keys.on_wait(key::Down).on_wait(key::alt('U')).on_wait(key::Esc);  // from the BBS list
  keys.on_wait(key::Enter).on_wait(key::alt('U')).on_wait(key::Esc);  // from the transfers
  keys.on_wait(key::Esc).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  EXPECT_EQ(screens.at(2).text(8, 34, 14), "BBS   1 of   2") << "always on the first BBS";
  EXPECT_EQ(bbs_bar(screens.at(3)), 2) << "back on the same line";
  EXPECT_EQ(screens.at(5).text(8, 34, 14), "BBS   1 of   2");
  EXPECT_EQ(files_shown(screens.at(6)).size(), 2u) << "the transfers again";
}

TEST_F(BbsListsTest, TheTransferCountChangesOnlyWithCompletedForms) {
  store_bbs("AAA");
  store_bbs("BBB");
  store_files("AAA", 3);
  store_files("BBB", 20);
  // Queues one key for each character; the cast keeps a character above 127 from becoming a
  // negative key code.
  auto type = [](ScriptedKeys& keys, std::string_view text) {
    for (char c : text) keys.on_wait(static_cast<uint8_t>(c));
  };
  ScriptedKeys keys;
  keys.on_wait(key::Down).on_wait(key::Enter);  // BBB: 20
  // Ctrl-C opens a form filled from the selected transfer. Four Enters lead from its first field,
  // the BBS, to the time, and Ctrl-Enter completes it.
  keys.on_wait(key::ctrl('C'));                 // a copy, at another time: 21
  for (int i = 0; i < 4; ++i) keys.on_wait(key::Enter);
  type(keys, "11:00:00");
  keys.on_wait(key::CtrlEnter);
  keys.on_wait(key::Del).on_wait(key::Esc);     // a cancelled delete: 21
  keys.on_wait(key::Del).on_wait(key::Enter);   // a delete: 20
  keys.on_wait(key::ctrl('C'));                 // a copy moved to AAA: 20
  type(keys, "AAA");
  for (int i = 0; i < 4; ++i) keys.on_wait(key::Enter);
  type(keys, "12:00:00");
  keys.on_wait(key::CtrlEnter);
  keys.on_wait(key::PgDn).on_wait(key::Esc).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  // Each index is the number of keys sent so far, a typed text counting one for each character: 2
  // + 1 + 4 + 8 + 1 = 16 for the first copy, then 18, 20 and 37. A key added to the script above
  // must be added here as well.
  const std::size_t after_copy = 2 + 1 + 4 + 8 + 1, after_cancel = after_copy + 2,
                    after_delete = after_cancel + 2, after_move = after_delete + 1 + 3 + 4 + 8 + 1;
  EXPECT_EQ(file_count(screens.at(2)), "   20") << "at opening";
  EXPECT_EQ(file_count(screens.at(after_copy)), "   21");
  EXPECT_EQ(file_count(screens.at(after_cancel)), "   21");
  EXPECT_EQ(file_count(screens.at(after_delete)), "   20");
  // The copy went to AAA, so the count of BBB does not rise although a form was completed.
  EXPECT_EQ(file_count(screens.at(after_move)), "   20");
  EXPECT_EQ(screens.at(after_move).text(1, 67, 8), "BBB     ");
  for (std::size_t i = 2; i + 2 < screens.size(); ++i)
    for (const std::string& n : files_shown(screens.at(i)))
      EXPECT_EQ(n.substr(0, 1), "N") << "only BBB's transfers, before key " << i;
  XferFile.clear();
  // From 3 + 20 stored transfers, the copy adds one, the delete takes one and the copy for AAA
  // adds one: 24.
  EXPECT_EQ(XferFile.records(), 24);
}

// A number once offered is not offered again: two forms are cancelled at 1 and 2, and the third,
// completed, keeps 3.
TEST_F(BbsListsTest, ANewBbsOffersTheNextNumberEachTime) {
  store_bbs("ALPHA");
  ScriptedKeys keys;
  keys.on_wait(key::ctrl('C')).on_wait(key::Esc);
  keys.on_wait(key::ctrl('C')).on_wait(key::Esc);
  keys.on_wait(key::ctrl('C')).on_wait(key::CtrlEnter);
  keys.on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  // The BBS form at row 8, column 43: its ID field at row 13, column 61.
  EXPECT_EQ(screens.at(1).text(13, 61, 8), "1       ");
  EXPECT_EQ(screens.at(3).text(13, 61, 8), "2       ") << "a number for every new BBS";
  EXPECT_EQ(screens.at(5).text(13, 61, 8), "3       ");
  EXPECT_EQ(bbs_on(screens.back(), 1), "3") << "added and shown";
  // ALPHA and the new one: the cancelled forms stored nothing.
  EXPECT_EQ(XferBBS.records(), 2);
}

TEST_F(BbsListsTest, DeletingABbsKeepsItsTransfers) {
  store_bbs("ALPHA");
  store_bbs("BRAVO");
  store_files("ALPHA", 3);
  ScriptedKeys keys;
  // Del asks first, and Enter confirms.
  keys.on_wait(key::Del).on_wait(key::Enter).on_wait(key::Esc);
  open();
  EXPECT_EQ(XferBBS.records(), 1);
  EXPECT_EQ(bbs_on(keys.screens().back(), 1), "BRAVO");
  EXPECT_EQ(XferFile.records(), 3);
  // The transfers can no longer be reached through their BBS, so the list of all transfers is
  // opened directly to show that they are still to be seen.
  ScriptedKeys list;
  list.on_wait(key::Esc);
  plat::set_last_key(key::Enter);
  T1FILEACT();
  EXPECT_EQ(plat::clip(list.screens().at(0).text(7, 21, 12)), "N00.ZIP");
}

TEST_F(BbsListsTest, F1ShowsEachListsOwnHelp) {
  // The program's own help text is read from the source tree, so a change to the first line of one
  // of these topics must be made here too.
  plat::set_help_file(TALLY_SOURCE_DIR "/help/TALLY.HLP");
  store_bbs("ALPHA");
  store_files("ALPHA", 2);
  // The help window's first text line, row 4 from column 10.
  auto first_line = [](const plat::ScreenModel& s) { return plat::clip(s.text(4, 10, 60)); };
  ScriptedKeys keys;
  keys.on_wait(key::f(1)).on_wait(key::Esc);                      // the BBS list
  keys.on_wait(key::Enter).on_wait(key::f(1)).on_wait(key::Esc);  // one BBS's transfers
  keys.on_wait(key::alt('U')).on_wait(key::f(1)).on_wait(key::Esc).on_wait(key::Esc);
  keys.on_wait(key::Esc).on_wait(key::Esc);
  open();
  // The help windows are the screens right after each F1, the keys numbered 0, 3 and 6, and so
  // screens 1, 4 and 7.
  const auto& screens = keys.screens();
  EXPECT_EQ(first_line(screens.at(1)), "BBS List");
  EXPECT_EQ(first_line(screens.at(4)), "File Activity of one BBS");
  EXPECT_EQ(first_line(screens.at(7)), "BBS Statistics");
  ScriptedKeys list;
  list.on_wait(key::f(1)).on_wait(key::Esc).on_wait(key::Esc);
  plat::set_last_key(key::Enter);
  // Opened by itself, the transfers list has another help topic than when it is opened for one
  // BBS.
  T1FILEACT();
  EXPECT_EQ(first_line(list.screens().at(1)), "File Activity");
  // Holds for both scripts: no key in either of them made a sound.
  EXPECT_TRUE(plat::sound_trace().empty());
}

}  // namespace
