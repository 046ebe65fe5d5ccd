/*
 * Starts the program through TALLY() in a headless session with scripted keys, then checks the
 * exit code, the first screen that waited for a key and the data files on disk. run() holds the
 * usual round: queue the keys, catch the exit, close the files and keep the first screen in menu
 * for the test to read. The files written before a start decide its course: TALLY.CFG alone leads
 * to the main menu, while an archive without data files or the mark of an unfinished rebuild ends
 * in an error window. The last tests leave the start-up aside and check the order in which folders
 * are searched for the help file.
 */
#include "app/tally.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browse/dialogs.h"
#include "core/records.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/ui/fresh_state.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/base/now.h"
#include "platform/base/values.h"
#include "support/fresh_core.h"
#include "support/program_exit.h"
#include "support/data_files.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

class StartUpTest : public ::testing::Test {
 protected:
  // Starts the program; the main menu's keys quit it. Returns the exit code.
  int run() {
    ScriptedKeys keys;
    for (int k : {key::Down, key::Down, key::Down, key::Down, key::Enter}) keys.on_wait(k);
    int code = exit_code_of([&] { TALLY(); }, 0);
    // A test goes on to open XferBBS.DAT through sqlite3, or to start the program again, so no
    // file may stay open past a run.
    DataFiles::close_all();
    // The first wait is the main menu only when the start succeeds; a refused start leaves its
    // error window here. Without a single wait, menu keeps what an earlier run put in it.
    if (!keys.screens().empty()) menu = keys.screens().front();
    return code;
  }
  // Forgets the start-up keys TALLY installed, as the session forgets their
  // aliases.
  void TearDown() override { EXTRAKEYS_(0, 0, 0); }

  // Members are built in this order and destroyed in reverse, so the directory is there before the
  // session and the core and outlasts both.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  plat::ScreenModel menu;  // the screen when the main menu first waited
};

TEST_F(StartUpTest, BackgroundSplashWindowsAndStatusLine) {
  // Even an empty TALLY.CFG is enough to make this an ordinary start; without the file the program
  // waits for an answer first, as AFirstRunOpensNoDataFile shows.
  WorkDir::write("TALLY.CFG", "");
  EXPECT_EQ(run(), 0);
  const plat::ScreenModel& s = menu;
  // The background, both splash windows, the edge of the main menu; a shadow keeps
  // what lies beneath.
  EXPECT_TRUE(ScreenText(s, 1, 1, R"(
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░┌──────────────────────────────────────┐░░░░░░░
░│                                      │░░░░░░░
░│              Transfer Log Processor  │░░░░░░░
░│              For Robocomm 4.x (tm)   │░░░░░░░
░│                                      │░░░░░░░
░│  ┌─────┐ ┌────┐ ┌─┐    ┌─┐    ┌─┐ ┌─┐│░░░░░░░
░│  └─┐ ┌─┘ │┌──┐│ │ │    │ │    │ │ │ ││░░░░░░░
░│    │ │   │└──┘│ │ │    │ │    │ └─┘ ││░░░░░░░
░│    │ │   │┌──┐│ │ │    │ │    └─┐ ┌─┘│░░░░░░░
░│    │ │   ││  ││ │ │    │ │      │ │  │░░░░░░░
░│    │ │   ││  ││ │ └──┐ │ └──┐   │ │  │░░░░░░░
░│    └─┘   └┘  └┘ └────┘ └────┘   └─┘  │░░░░░░░
░│                                      │░░░░░░░
░│                                      │░░░░░░░
░│            Version 1.0               │░░░░░░░
░└──────────────────────────────────────┘░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░┌──────────────────────────┐░░░░░░░░░░░░░
░░░░░░░│          Tally           │░░░░░░░░░░░░░
░░░░░░░│  Freeware transfer log   │░░░░░░░░░░░░░
░░░░░░░│  processor, version 1.0  │░░░░░░░░░░░░░
░░░░░░░└──────────────────────────┘░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  // The letters stand for screen attributes, the background in the high hex digit and the
  // foreground in the low one. The n cells are the shadows, two columns to the right and one row
  // down: the window at row 2, column 2 has its shadow from row 3 at the side and from column 4
  // beneath.
  const std::map<char, uint8_t> legend = {{'b', 0x5F}, {'n', 0x07}, {'v', 0x53}, {'w', 0x70}, {'y', 0x5E}};
  EXPECT_TRUE(ScreenAttrs(s, 1, 1, legend, R"(
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyvvvybbbbbbbbbbbbyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyvvvvvvvyvvvvvvyyyyyyyyyyyyynnwwwww
wyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnwwwww
wwwnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnwwwww
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwnnwwwwwwwwwww
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwnnwwwwwwwwwww
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwnnwwwwwwwwwww
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwnnwwwwwwwwwww
wwwwwwwwwnnnnnnnnnnnnnnnnnnnnnnnnnnnnwwwwwwwwwww)"));
  // Status line.
  EXPECT_EQ(s.text(25, 1, 12), "\u00BBfwMainMenu ");
  EXPECT_EQ(s.text(25, 62, 8), plat::format_date(plat::today()));
  // Only the first two characters are compared, because the clock may move on between the drawing
  // of the line and this check.
  EXPECT_EQ(s.text(25, 72, 2), plat::format_time(plat::clock_time()).substr(0, 2));
  // The figure differs from run to run, so only its form is checked: blanks, then digits up to the
  // last column.
  EXPECT_THAT(s.text(25, 53, 7), ::testing::MatchesRegex(" *[0-9]+")) << "free memory, 7 columns";
  // Both data files were created; no log, so no number was drawn.
  EXPECT_TRUE(WorkDir::exists("XferBBS.DAT"));
  EXPECT_TRUE(WorkDir::exists("XferFile.DAT"));
  EXPECT_FALSE(WorkDir::exists("NDX_CTRL"));
  EXPECT_EQ(StatusText.str(), "");
}

// With no TALLY.CFG the start waits before it touches the data files, and Esc there ends it with
// code 0. The keys of run() belong to the main menu, so this test scripts its own.
TEST_F(StartUpTest, AFirstRunOpensNoDataFile) {
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  int code = exit_code_of([&] { TALLY(); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(WorkDir::exists("XferBBS.DAT"));
  EXPECT_FALSE(WorkDir::exists("XferFile.DAT"));
}

// The first run makes sound files, one index is dropped behind the program's back, and the second
// run has to put it back.
TEST_F(StartUpTest, KeysThatMustBeRebuiltAreRebuilt) {
  WorkDir::write("TALLY.CFG", "");
  ASSERT_EQ(run(), 0);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("XferBBS.DAT", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Indexes that SQLite makes itself for a constraint have no SQL text and cannot be dropped, so
    // the query passes them over.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL",
                       -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The name is copied into a string because SQLite's pointer is no longer valid once the
    // statement is finalized.
    std::string index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  XferBBS.open();
  // Shows that the damage is noticed; otherwise the last check could pass with nothing rebuilt.
  ASSERT_EQ(plat::error_code(), plat::kRebuildKeys);
  XferBBS.close();

  EXPECT_EQ(run(), 0);
  XferBBS.open();
  EXPECT_EQ(plat::error_code(), plat::kNoError) << "the start-up rebuilt the keys";
  XferBBS.close();
}

// Where the files show that records were kept, the start makes no empty
// file in place of a lost one, and runs nothing on files that a rebuild has
// not finished: the error window names it, and the log stays.
TEST_F(StartUpTest, ALostHistoryStopsTheStartInTheErrorWindow) {
  struct Case {
    const char* what;
    const char* mark;  // the unfinished rebuild's mark, or none
    const char* text;
  } cases[] = {
      {"a data file missing beside the archive", nullptr, "DATA FILE MISSING OR EMPTY"},
      {"a rebuild not finished", "TALLY.REBUILDING", "REBUILD NOT FINISHED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case keeps the mark and the files of one out of the next.
    WorkDir here;
    WorkDir::write("TALLY.CFG", "");
    // The archive is the evidence that records were once kept. It lies there without data files in
    // both cases, so the second also shows that an unfinished rebuild is named before a missing
    // file.
    WorkDir::write("TRANSFER.001", "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0,ZMODEM\n");
    if (c.mark) WorkDir::write(c.mark, "XferFile.DAT\n");
    const std::string log = "D,MYBBS,01/06/91,10:00:00,OTHER.ZIP,100,00:00:10,10,0,ZMODEM\n";
    WorkDir::write("TRANSFER.LOG", log);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(menu.text(18, 26, 30), plat::pad(c.text, 30)) << "the error window's first line";
    EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
    EXPECT_EQ(WorkDir::exists("XferFile.DAT"), false) << "no empty file in its place";
  }
}

// The first line of the help window for Main, with the help file looked
// for in the program's folders beside a program in folder.
std::string help_beside(const std::string& folder) {
  // Drops the file name and folders of the call before; the folders are then added in the order
  // help_folders gives them, which is the order under test.
  plat::reset_help();
  plat::set_help_file("BESIDE.HLP");
  for (const std::string& dir : help_folders(folder)) plat::add_help_dir(dir);
  ScriptedKeys keys{key::Esc};
  plat::show_help("Main");
  if (keys.screens().empty()) return {};
  std::string line = keys.screens().front().text(4, 10, 60);
  // On a blank line find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased
  // and an empty string returned.
  return line.erase(line.find_last_not_of(' ') + 1);
}

// The copies are written from the last in rank to the first, and the earlier ones stay, so each
// step shows the new copy winning over those already there.
TEST(HelpFolders, BesideTheProgramAMovedInstalledTreeComesBeforeABuildTree) {
  WorkDir dir;
  plat::HeadlessSession session;
  for (const char* folder : {"tree/bin/share/tally", "tree/share/tally"}) std::filesystem::create_directories(folder);
  const std::string bin = dir.path() + "/tree/bin";
  EXPECT_EQ(help_beside(bin), "The help file BESIDE.HLP was not found.");
  WorkDir::write("tree/bin/share/tally/BESIDE.HLP", "@TOPIC Main\nthe build tree's copy\n");
  EXPECT_EQ(help_beside(bin), "the build tree's copy");
  WorkDir::write("tree/share/tally/BESIDE.HLP", "@TOPIC Main\nthe installed tree's copy\n");
  EXPECT_EQ(help_beside(bin), "the installed tree's copy");
  // The current directory's copy comes before them all.
  WorkDir::write("BESIDE.HLP", "@TOPIC Main\nthe current directory's copy\n");
  EXPECT_EQ(help_beside(bin), "the current directory's copy");
}

// An empty string stands for an unknown program folder and leaves a single entry, the same one
// that heads the list when the folder is known.
TEST(HelpFolders, TheInstalledCopyComesFirstAndAloneWhenTheProgramsFolderIsUnknown) {
  const std::vector<std::string> beside = help_folders("/opt/tally/bin");
  const std::vector<std::string> alone = help_folders("");
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_FALSE(beside.empty());
  EXPECT_EQ(beside.front(), alone.front());
  EXPECT_TRUE(alone.front().ends_with("/share/tally")) << alone.front();
}

}  // namespace
