#include "logproc/readcfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/headless.h"
#include "platform/program.h"
#include "platform/speaker.h"
#include "support/fresh_core.h"
#include "support/program_exit.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// Runs READCFG; the exit code when it ended the program, -1 when it returned.
int run_readcfg() {
  return exit_code_of([] { EXPECT_EQ(READCFG(), 0); });
}

class FirstRunTest : public ::testing::Test {
 protected:
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(FirstRunTest, ShowsTheScreenWithNoHighlightedAndTwoTones) {
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  EXPECT_EQ(run_readcfg(), 0);
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_EQ(s.text(1, 23, 51), "  F I R S T   T I M E   C O N F I G U R A T I O N  ");
  EXPECT_EQ(s.at(1, 23).attr, 0x4E);
  EXPECT_EQ(s.text(1, 15, 1), "\u2554");
  EXPECT_EQ(s.text(23, 29, 24), "[ESC] = Select NO & Exit");
  EXPECT_EQ(s.text(23, 56, 11), "[F1] = Help");
  EXPECT_EQ(s.at(23, 56).attr, 0x0A);
  EXPECT_EQ(s.text(4, 18, 60), "FREEWARE Tally automatically processes any TRANSFER.LOG file");
  EXPECT_EQ(s.at(4, 18).attr, 0x35);
  EXPECT_EQ(s.text(17, 18, 38), "automatically maintains TRANSFER.001).");
  EXPECT_EQ(s.text(19, 18, 60), "   Create TALLY.CFG and always auto-process TRANSFER.LOG?   ");
  EXPECT_EQ(s.at(19, 18).attr, 0x4F);
  EXPECT_EQ(s.text(21, 18, 14), "SELECT CHOICE:");
  EXPECT_EQ(s.text(21, 47, 3), "(\u2190\u2192");
  EXPECT_EQ(s.text(21, 51, 27), "to hilite, [ENTER] selects)");
  EXPECT_EQ(s.text(4, 4, 8), "FREEWARE");
  EXPECT_EQ(s.at(4, 4).attr, 0x1E);
  EXPECT_EQ(s.text(19, 2, 12), "TRANSFER.LOG");
  EXPECT_EQ(s.at(19, 2).attr, 0x1A);
  EXPECT_EQ(s.text(24, 40, 1), "\u2591");
  EXPECT_EQ(s.text(21, 38, 2), "NO");
  EXPECT_EQ(s.text(21, 42, 3), "YES");
  EXPECT_NE(s.at(21, 38).attr, 0x3F) << "NO is highlighted";
  EXPECT_EQ(s.at(21, 42).attr, 0x3F);
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{2800, 16}, {0, 16}, {2800, 16}}));
  EXPECT_FALSE(WorkDir::exists("TALLY.CFG"));
}

TEST(FirstRun, WaysOut) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool creates;
  } cases[] = {
      {"Esc", {key::Esc}, false},
      {"Enter on NO", {key::Enter}, false},
      {"Right, Left, Enter", {key::Right, key::Left, key::Enter}, false},
      {"Right, Enter", {key::Right, key::Enter, 'x'}, true},
      {"Down acts as Right", {key::Down, key::Enter, 'x'}, true},
      {"Tab acts as Right", {key::Tab, key::Enter, 'x'}, true},
      {"Up acts as Left", {key::Right, key::Up, key::Enter}, false},
      {"Shift-Tab acts as Left", {key::Tab, key::ShiftTab, key::Enter}, false},
      {"Esc on YES", {key::Right, key::Esc}, false},
  };
  for (const Case& c : cases) {
    WorkDir each;
    plat::HeadlessSession s;
    ScriptedKeys keys;
    for (int k : c.keys) keys.on_wait(k);
    EXPECT_EQ(run_readcfg(), 0) << c.name;
    EXPECT_EQ(WorkDir::exists("TALLY.CFG"), c.creates) << c.name;
    EXPECT_EQ(keys.left(), 0u) << c.name;
    if (c.creates) {
      EXPECT_EQ(std::filesystem::file_size("TALLY.CFG"), 0u) << c.name;
    }
  }
}

TEST_F(FirstRunTest, YesShowsTheCompletionWindowAndWaitsForAKey) {
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).on_wait('x');
  EXPECT_EQ(run_readcfg(), 0);
  const plat::ScreenModel& s = keys.screens().at(2);
  EXPECT_EQ(s.text(2, 27, 49), "   C O N F I G U R A T I O N   C O M P L E T E   ");
  EXPECT_EQ(s.text(5, 30, 36), "The TALLY.CFG file has been created.");
  EXPECT_EQ(s.text(17, 30, 22), "have been transmitted.");
  EXPECT_EQ(s.text(19, 34, 34), " PRESS ANY KEY TO EXIT PROGRAM... ");
  EXPECT_EQ(s.at(19, 34).attr, 0x8F);
  EXPECT_EQ(s.text(21, 46, 11), "[F1] = Help");
  EXPECT_EQ(s.at(22, 30).attr, 0x07);  // shadow
  EXPECT_EQ(s.text(4, 15, 10), "          ") << "the first-run screen is closed";
  const std::vector<plat::Tone> twice{{2800, 16}, {0, 16}, {2800, 16}, {2800, 16}, {0, 16}, {2800, 16}};
  EXPECT_EQ(plat::sound_trace(), twice);
}

TEST_F(FirstRunTest, AMarkerWithAnyContentCountsAsPresent) {
  WorkDir::write("TALLY.CFG", "whatever");
  chmod("TALLY.CFG", 0444);
  EXPECT_EQ(run_readcfg(), -1);
}

TEST_F(FirstRunTest, FileexistCodes) {
  WorkDir::write("THERE", "");
  EXPECT_EQ(FILEEXIST("THERE"), 1);
  EXPECT_EQ(FILEEXIST(".\\THERE"), 1);
  EXPECT_EQ(FILEEXIST("MISSING"), 0);

  std::filesystem::create_directory("ADIR");
  ScriptedKeys keys{'x'};
  try {
    FILEEXIST("ADIR");
    ADD_FAILURE() << "a directory cannot be opened as a file";
  } catch (const plat::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The error window showed the access error with its location.
  EXPECT_EQ(keys.screens().at(0).text(18, 26, 13), "ACCESS DENIED");
  EXPECT_EQ(keys.screens().at(0).text(19, 26, 11), "FILEXIST/45");
}

}  // namespace
