/*
 * Drives the BBS statistics window with scripted keys and compares the screens it shows with
 * expected text and colours. A test fills the BBS buffer, adds it to XferBBS, queues one key for
 * each wait the window will make, and then calls open(). The window runs to its end inside that
 * call, so the screens are judged afterwards: screens().at(i) is what stood there when key i was
 * asked for. The keys must therefore be queued before open(), and the last of them has to close
 * the window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "browse/browses.h"
#include "core/records.h"
#include "platform/headless/headless.h"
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

// The window stands at row 6, column 2: window row r is screen row r + 5,
// window column c screen column c + 1.
constexpr int kTop = 6, kLeft = 2;

class StatsTest : public ::testing::Test {
 protected:
  // The last key is global and keeps what the previous test or loop pass left in it; setting it to
  // Enter gives every opening the same start. Returns only when the scripted keys have closed the
  // window.
  static void open() {
    plat::set_last_key(key::Enter);
    TBBS_STATS();
  }
  // The fourteen characters from window row 3, column 33, for example "BBS   1 of  12"; both
  // numbers are padded to three places, so the width does not change with the count.
  static std::string header(const plat::ScreenModel& s) { return s.text(kTop + 2, kLeft + 32, 14); }

  // Members are built in this order and destroyed in reverse, so the working directory is there
  // before the others and outlives them.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  DataFiles files;
};

TEST_F(StatsTest, TheWindowAndOneBbsWithOnlyUploads) {
  // Empties the buffer, not the file. The zeros and blanks expected in the Downloads column come
  // from the fields that are left unset here.
  XferBBS.clear();
  // Twelve characters, of which the list shows the first eight, GOLDENCI.
  BBS.SBBS_ID = "GOLDENCITY10";
  BBS.ILUNIQUE = 17;
  BBS.BBTAG = 1;
  BBS.ILNBRUL = 3;
  BBS.ILBYTESUL = 1234567.0;
  BBS.ILERRORSUL = 2;
  BBS.CPS_UL = 1750;
  BBS.SFNAMEUL = "PKZ204G.EXE";
  // One moment is stored twice: as the BBS's last transfer, shown under its name on the left, and
  // as its last upload, shown in the Uploads column.
  BBS.ILLASTDATE = BBS.ILLASTDATEUL = plat::date_value(1996, 12, 20);
  BBS.ILLASTTIME = BBS.ILLASTTIMEUL = plat::time_value(7, 54, 45);
  BBS.TOTXFERDAYSU = 1;
  // Together with the one day above this is shown as "001: 2:03:04": days in three places with
  // zeros, hours padded with a blank.
  BBS.TOTXFERTIMEU = plat::time_value(2, 3, 4);
  XferBBS.add();
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  open();

  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, kTop, kLeft, R"(
╔═══════════════════════════════ BBS Statistics ════════════════════════════╗
║                                                                           ║
║                               BBS   1 of   1                              ║
║ ↑↓ Scroll Through BBS's.                                                  ║
╟────────────────────────────┬──────────────────────────────────────────────╢
║                            │                  Statistics                  ║
║ Tag Key  BBS ID:           │                                              ║
║            Last Transfer:  │      Uploads:      Downloads: ───────────────╢
║  1   17  GOLDENCI                       3               0  Tot Number     ║
║            12/20/96  7:54:45    1,234,567               0  Tot Bytes      ║
║                                         2               0  Tot Errors     ║
║                                      1750               0  Average CPS    ║
║                             PKZ204G.EXE                    Last Transfer  ║
║                                  12/20/96                  Last Date      ║
║                                   7:54:45                  Last Time      ║
║                              001: 2:03:04    000: 0:00:00  Tot Days/Time  ║
║                                                            (ddd:hh:mm:ss) ║
╚═══════════════════════════════════════════════════════════════════════════╝)"));
  // Frame 0x17, text 0x1E, title 0x6E, arrows 0x1A, their text 0x12, the
  // column heading 0x18, the entry 0x0F, the shadow 0x07.
  const std::map<char, uint8_t> legend = {{'f', 0x17}, {'t', 0x1E}, {'T', 0x6E}, {'a', 0x1A},
                                          {'g', 0x12}, {'k', 0x18}, {'e', 0x0F}, {'b', 0x07}};
  // Window row 4 from edge to edge: frame, blank, two arrows, blank, 21 characters of prompt, 50
  // of text colour and the frame make 77 columns; two columns of shadow follow.
  EXPECT_TRUE(ScreenAttrs(s, kTop + 3, kLeft, legend,
                          "ftaatggggggggggggggggggggg" + std::string(50, 't') + "fbb"));
  // The seven columns of heading colour are "Tag Key".
  EXPECT_TRUE(ScreenAttrs(s, kTop + 6, kLeft, legend, "ftkkkkkkkt"));
  // Window row 9: 58 columns of entry colour cover tag, key, name and both figures, 16 hold the
  // label, and the frame again makes it 77.
  EXPECT_TRUE(ScreenAttrs(s, kTop + 8, kLeft, legend,
                          "ft" + std::string(58, 'e') + std::string(16, 't') + "fbb"));
  // The title colour includes the blank on either side of "BBS Statistics", hence 16 columns.
  EXPECT_TRUE(ScreenAttrs(s, kTop, kLeft, legend, std::string(32, 'f') + std::string(16, 'T')));
}

TEST_F(StatsTest, TheHeaderCountsTheBbssAndFollowsTheShownOne) {
  // Two digits keep the names in numeric order when sorted as text, BBS02 before BBS10, so
  // position n is BBSnn whether the window goes by name or by order of adding.
  for (int i = 1; i <= 12; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "BBS%02d", i);
    store_bbs(id);
  }
  ScriptedKeys keys;
  // Screen 0 is the opening, and screen i shows the result of the key queued before it: screen 1
  // answers Ctrl-PgDn, screen 7 answers PgDn.
  keys.on_wait(key::CtrlPgDn).on_wait(key::Up).on_wait(key::Down).on_wait(key::Down);
  keys.on_wait(key::CtrlPgUp).on_wait(key::Up).on_wait(key::PgDn).on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  auto shown = [&](std::size_t i) { return screens.at(i).text(kTop + 8, kLeft + 11, 8); };
  EXPECT_EQ(header(screens.at(0)), "BBS   1 of  12");
  EXPECT_EQ(shown(0), "BBS01   ");
  EXPECT_EQ(header(screens.at(1)), "BBS  12 of  12") << "Ctrl-PgDn";
  EXPECT_EQ(header(screens.at(2)), "BBS  11 of  12") << "Up";
  EXPECT_EQ(shown(2), "BBS11   ");
  EXPECT_EQ(header(screens.at(3)), "BBS  12 of  12") << "Down";
  EXPECT_EQ(header(screens.at(4)), "BBS  12 of  12") << "Down at the last does nothing";
  EXPECT_EQ(header(screens.at(5)), "BBS   1 of  12") << "Ctrl-PgUp";
  EXPECT_EQ(header(screens.at(6)), "BBS   1 of  12") << "Up at the first does nothing";
  EXPECT_EQ(header(screens.at(7)), "BBS   2 of  12") << "PgDn";
}

TEST_F(StatsTest, FiguresAtTheirEdges) {
  // The set function changes the cleared buffer just before it is added; a lambda without captures
  // fits the plain pointer because BBS is global. At the upper edge, 999,999,999 fills the 11
  // columns exactly, while 1e9 would need 13 with its commas and turns into asterisks.
  struct Case {
    const char* name;
    void (*set)();
    int row, col, width;  // window position
    const char* shown;
  } cases[] = {
      {"tag 0 is blank", [] { BBS.BBTAG = 0; }, 9, 4, 1, " "},
      {"tag 1", [] { BBS.BBTAG = 1; }, 9, 4, 1, "1"},
      {"bytes above the template", [] { BBS.ILBYTESDL = 1e9; }, 10, 49, 11, "***********"},
      {"the largest that fits", [] { BBS.ILBYTESDL = 999999999.0; }, 10, 49, 11, "999,999,999"},
      {"a key past 9,999", [] { BBS.ILUNIQUE = 12345; }, 9, 6, 4, "****"},
      {"download time total", [] { BBS.TOTXFERDAYSD = 123; BBS.TOTXFERTIMED = plat::time_value(23, 59, 59); },
       16, 48, 12, "123:23:59:59"},
      {"no download: empty date", [] {}, 14, 52, 8, "        "},
      {"no download: empty time", [] {}, 15, 52, 8, "        "},
      {"no download: zero count", [] {}, 9, 55, 5, "    0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XferBBS.clear();
    BBS.SBBS_ID = "ONE";
    c.set();
    XferBBS.add();
    ScriptedKeys keys;
    keys.on_wait(key::Esc);
    open();
    // Window positions count from 1: row 10, column 49 is screen row 15, column 50.
    EXPECT_EQ(keys.screens().at(0).text(kTop + c.row - 1, kLeft + c.col - 1, c.width), c.shown);
    // The record is fetched by its pointer and then erased, so that the next pass can add ONE
    // again without a duplicate key and finds its own record as the first.
    XferBBS.get_record(XferBBS.pointer());
    XferBBS.erase();
  }
}

TEST_F(StatsTest, KeysThatChangeNothing) {
  store_bbs("ONE");
  store_bbs("TWO");
  ScriptedKeys keys;
  // Moves to the second BBS first, so that a key which wrongly went back to the first would show;
  // screen 1 is the reference for the rest.
  keys.on_wait(key::Down);
  // The list must have a single element type, so the character is turned into an int like the key
  // codes.
  for (int k : {key::Enter, key::CtrlEnter, key::ctrl('C'), key::ctrl('M'), key::alt('U'), int{'x'}})
    keys.on_wait(k);
  keys.on_wait(key::Esc);
  open();
  const auto& screens = keys.screens();
  for (std::size_t i = 2; i < screens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screens.at(i).text(kTop, kLeft, 80), screens.at(1).text(kTop, kLeft, 80));
    EXPECT_EQ(header(screens.at(i)), "BBS   2 of   2");
    EXPECT_EQ(screens.at(i).text(kTop + 8, kLeft + 11, 8), "TWO     ");
  }
  EXPECT_EQ(XferBBS.records(), 2) << "nothing added";
}

TEST_F(StatsTest, InsAndDelAreRefused) {
  store_bbs("ONE");
  for (auto [k, message] : {std::pair{key::Ins, "You may not add records!"},
                            std::pair{key::Del, "You may not delete records!"}}) {
    // The trace keeps growing, so without this the second pass would find two tones instead of
    // one.
    plat::sound_trace().clear();
    ScriptedKeys keys;
    keys.on_wait(k).on_wait(key::Esc);
    open();
    // The text sits in a fixed-width field; left and clip take the blanks off both ends before the
    // comparison.
    EXPECT_EQ(plat::clip(plat::left(MessageText.view())), message);
    EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{150, 16}}));
  }
  EXPECT_EQ(XferBBS.records(), 1);
}

TEST_F(StatsTest, NoBbsSaysSoAndCloses) {
  ScriptedKeys keys;
  keys.on_wait('x');
  open();
  // One screen means one wait: the key that answers the message also ends the window, and no Esc
  // is needed.
  EXPECT_EQ(keys.screens().size(), 1u);
  EXPECT_EQ(plat::clip(plat::left(keys.screens().at(0).text(25))),
            "No Records Available!    Press Any Key to Continue");
}

}  // namespace
