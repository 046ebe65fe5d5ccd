/*
 * Drives READCFG, the first-run configuration step, through scripted keys and checks the screens
 * it draws, the tones it records, its exit code and the TALLY.CFG marker it leaves. Without the
 * marker it shows a NO/YES screen and ends the program with code 0; YES first creates the marker
 * and shows a completion window. With the marker present it simply returns, which run_readcfg
 * reports as -1. The tests depend on a work directory that starts without a marker, a headless
 * session opened before the call, and keys queued before the program waits for them. FILEEXIST,
 * the presence check, is tested directly at the end.
 */
#include "logproc/readcfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "platform/terminal/speaker.h"
#include "support/fresh_core.h"
#include "support/program_exit.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// Runs READCFG; the exit code when it ended the program, -1 when it returned.
int run_readcfg() {
  // The inner check runs only when READCFG returns. If the program ends instead, control leaves
  // the lambda before the comparison, so an ending run is judged by its exit code alone.
  return exit_code_of([] { EXPECT_EQ(READCFG(), 0); });
}

// GoogleTest builds a new fixture for each TEST_F, so a marker written by one test cannot turn the
// next one's first run into a plain return. Members are constructed in the order declared and
// destroyed in reverse, so the directory is in place before the session and the core, and outlasts
// both.
class FirstRunTest : public ::testing::Test {
 protected:
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(FirstRunTest, ShowsTheScreenWithNoHighlightedAndTwoTones) {
  ScriptedKeys keys;
  // Esc is the single key needed: leaving by NO opens no second window, so nothing else waits.
  keys.on_wait(key::Esc);
  EXPECT_EQ(run_readcfg(), 0);
  // Screens are captured at each wait for a key, so index 0 is the screen as it stood when Esc was
  // asked for. The reference points into keys, which must stay alive while s is used.
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, 1, 1, R"(
░░░░░░░░░░░░░░╔═══════  F I R S T   T I M E   C O N F I G U R A T I O N  ══════╗
░░░░░░░░░░░░░░║                                                                ║
░░┌────────┐░░║                                                                ║
░░│FREEWARE│░░║  FREEWARE Tally automatically processes any TRANSFER.LOG file  ║
░░│ Tally  │░░║  it finds upon startup.  It moves the processed information    ║
░░└────────┘░░║  to TRANSFER.001 and deletes TRANSFER.LOG.                     ║
░░░░░░░░░░░░░░║                                                                ║
░░░░░░░░░░░░░░║  The first time Tally is run, it creates TALLY.CFG in the      ║
░░░░░░░░░░░░░░║  current directory.  Only if TALLY.CFG exists will Tally       ║
░░░░░░░░░░░░░░║  process TRANSFER.LOG.  In this way, Tally prevents you from   ║
░░░░░░░░░░░░░░║  surprise when it automatically works over TRANSFER.LOG.       ║
░░░░░░░░░░░░░░║  TALLY.CFG is a zero length file.                              ║
░░░░░░░░░░░░░░║                                                                ║
░░░░░░░░░░░░░░║  TRANSFER.001 will grow as each TRANSFER.LOG is processed.     ║
░░░░░░░░░░░░░░║  Unless you manually prune or delete it, it has the potential  ║
┌────────────┐║  to fill up your disk if you are not careful.  (Tally Plus     ║
│  Robocomm  │║  automatically maintains TRANSFER.001).                        ║
│    (tm)    │║                                                                ║
│TRANSFER.LOG│║     Create TALLY.CFG and always auto-process TRANSFER.LOG?     ║
│ processor. │║                                                                ║
└────────────┘║  SELECT CHOICE:      NO  YES  (←→ to hilite, [ENTER] selects)  ║
░░░░░░░░░░░░░░║                                                                ║
░░░░░░░░░░░░░░╚═════════════[ESC] = Select NO & Exit═══[F1] = Help═════════════╝
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  // NO plain (w), YES highlighted (h).
  const std::map<char, uint8_t> legend = {{'f', 0x30}, {'h', 0x3F}, {'k', 0x0A}, {'p', 0x17}, {'q', 0x4F},
                                          {'r', 0x1A}, {'t', 0x4E}, {'w', 0x70}, {'x', 0x35}, {'y', 0x1E}};
  // Each letter stands for the attribute of one cell, looked up in legend, on the same 24 rows of
  // 80 columns as the text above. On the SELECT CHOICE row NO stands in columns 38 and 39 as ww
  // (0x70), the bar's starting place, while YES in columns 42 to 44 is hhh (0x3F).
  EXPECT_TRUE(ScreenAttrs(s, 1, 1, legend, R"(
wwwwwwwwwwwwwwfffffffftttttttttttttttttttttttttttttttttttttttttttttttttttfffffff
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwppppppppppwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwpyyyyyyyypwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwppyyyyypppwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwppppppppppwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
ppppppppppppppfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
ppprrrrrrrrpppfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
ppppprrrrpppppfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
prrrrrrrrrrrrpfxxqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqxxf
pprrrrrrrrrrppfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
ppppppppppppppfxxffffffffffffffxxxxxxwwxxhhhxxfffxfffffffffffffffffffffffffffxxf
wwwwwwwwwwwwwwfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxf
wwwwwwwwwwwwwwffffffffffffffkkkkkkkkkkkkkkkkkkkkkkkkfffkkkkkkkkkkkffffffffffffff
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww)"));
  // The middle entry, with 0 in place of 2800, separates the two tones. The comparison is exact,
  // so an extra or missing entry fails too.
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{2800, 16}, {0, 16}, {2800, 16}}));
  EXPECT_FALSE(WorkDir::exists("TALLY.CFG"));
}

// A plain TEST, because one fixture would serve the whole table: the marker left by a YES case
// would make READCFG return at once in the next case. The loop builds its own directory and
// session per case instead.
TEST(FirstRun, WaysOut) {
  struct Case {
    const char* name;
    // Keys in the order the program asks for them. A case that creates the marker needs a closing
    // 'x' for the completion window; a case that ends on NO or by Esc must not have one, since it
    // would be left over.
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
    // A key left over means the program ended before asking for it, for example if YES skipped the
    // wait in its completion window.
    EXPECT_EQ(keys.left(), 0u) << c.name;
    if (c.creates) {
      // The marker must be empty, as the screen promises. This overload of file_size throws when
      // the file is missing, and the existence check above does not stop the test, so a missing
      // marker would also end the remaining cases.
      EXPECT_EQ(std::filesystem::file_size("TALLY.CFG"), 0u) << c.name;
    }
  }
}

TEST_F(FirstRunTest, YesShowsTheCompletionWindowAndWaitsForAKey) {
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).on_wait('x');
  EXPECT_EQ(run_readcfg(), 0);
  // The waits are Right at index 0, Enter at 1 and 'x' at 2, so index 2 is the completion window
  // before its key arrives. With fewer waits, at() throws instead of reading past the end.
  const plat::ScreenModel& s = keys.screens().at(2);
  // The completion window; the first-run screen is closed (columns 15 to 24).
  EXPECT_TRUE(ScreenText(s, 2, 15, R"(
          ╔═   C O N F I G U R A T I O N   C O M P L E T E   ═╗
          ║                                                   ║
          ║                                                   ║
          ║    The TALLY.CFG file has been created.           ║
          ║                                                   ║
          ║    FREEWARE Tally will now exit to DOS.  The      ║
          ║    next time the program is run, Robocomm's       ║
          ║    TRANSFER.LOG will be processed                 ║
          ║    automatically.                                 ║
          ║                                                   ║
          ║    After processing (or if TRANSFER.LOG does      ║
          ║    not exist in the current directory, perhaps    ║
          ║    due to previous processing), the Main Menu     ║
          ║    will appear, from where you can look up        ║
          ║    files and see to and from where they have      ║
          ║    have been transmitted.                         ║
          ║                                                   ║
          ║         PRESS ANY KEY TO EXIT PROGRAM...          ║
          ║                                                   ║
          ╚════════════════════[F1] = Help════════════════════╝)"));
  // With its shadow.
  const std::map<char, uint8_t> legend = {{'f', 0x30}, {'k', 0x0A}, {'n', 0x07}, {'p', 0x8F}, {'t', 0x4E},
                                          {'x', 0x31}};
  // This block reaches one row below and two columns to the right of the text block to take in the
  // shadow. The letters belong to this legend alone: x is 0x31 here but 0x35 in the first-run
  // test, and p is 0x8F instead of 0x17.
  EXPECT_TRUE(ScreenAttrs(s, 2, 15, legend, R"(
nnnnnnnnnnfftttttttttttttttttttttttttttttttttttttttttttttttttffnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxppppppppppppppppppppppppppppppppppxxxxxxxxxfnn
nnnnnnnnnnfxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxfnn
nnnnnnnnnnfffffffffffffffffffffkkkkkkkkkkkfffffffffffffffffffffnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn)"));
  // The three entries of the first-run screen, then the same three again once YES is chosen. No 0
  // entry stands between the two groups, so the third and fourth entries are both 2800.
  const std::vector<plat::Tone> twice{{2800, 16}, {0, 16}, {2800, 16}, {2800, 16}, {0, 16}, {2800, 16}};
  EXPECT_EQ(plat::sound_trace(), twice);
}

// Only presence matters: the file is neither empty nor writable, yet READCFG must return. No keys
// are scripted because no screen is expected to wait.
TEST_F(FirstRunTest, AMarkerWithAnyContentCountsAsPresent) {
  WorkDir::write("TALLY.CFG", "whatever");
  chmod("TALLY.CFG", 0444);
  EXPECT_EQ(run_readcfg(), -1);
}

TEST_F(FirstRunTest, FileexistCodes) {
  WorkDir::write("THERE", "");
  // THERE has zero length, as the real marker does, and must still count as present.
  EXPECT_EQ(FILEEXIST("THERE"), 1);
  // A DOS-style path with a backslash has to reach the same file as the bare name.
  EXPECT_EQ(FILEEXIST(".\\THERE"), 1);
  EXPECT_EQ(FILEEXIST("MISSING"), 0);

  // A directory has a name on disk but cannot be opened as a file, so it yields neither 1 nor 0:
  // the program reports the error and ends.
  std::filesystem::create_directory("ADIR");
  // The 'x' answers the error window's wait; the program ends after that.
  ScriptedKeys keys{'x'};
  try {
    FILEEXIST("ADIR");
    // Reached only if FILEEXIST returns. Without it, a plain return would skip the catch block and
    // its exit code check unnoticed.
    ADD_FAILURE() << "a directory cannot be opened as a file";
  } catch (const plat::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The error window showed the access error with its location.
  EXPECT_EQ(keys.screens().at(0).text(18, 26, 13), "ACCESS DENIED");
  // The arguments are row, column and length; 11 is exactly the length of the expected text. The
  // captured screen remains readable here, after the program's end, because keys holds it.
  EXPECT_EQ(keys.screens().at(0).text(19, 26, 11), "FILEXIST/45");
}

}  // namespace
