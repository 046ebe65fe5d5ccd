#include "logproc/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"
#include "logproc/import.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/values.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/recording_display.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The progress window's message lines, bottom line and counters (window at
// row 7, column 34).
std::string message1(const plat::ScreenModel& s) { return plat::clip(plat::left(s.text(11, 37, 38))); }
std::string message2(const plat::ScreenModel& s) { return plat::clip(plat::left(s.text(12, 37, 38))); }
std::string bottom(const plat::ScreenModel& s) { return plat::clip(plat::left(s.text(20, 37, 38))); }
std::string total(const plat::ScreenModel& s) { return plat::clip(plat::left(s.text(15, 61, 8))); }
std::string current(const plat::ScreenModel& s) { return plat::clip(plat::left(s.text(17, 61, 8))); }

class ExportTest : public ::testing::Test {
 protected:
  // Stores the transfers of a log the way the start-up does.
  static void store(const std::vector<std::string>& lines) {
    std::string log;
    for (const auto& l : lines) log += l + "\r\n";
    WorkDir::write("TRANSFER.LOG", log);
    ScriptedKeys none;
    DataFiles files;
    PROCESSLOG();
  }
  // Export from the warning window: YES, then a key to acknowledge.
  static ScriptedKeys& export_yes(ScriptedKeys& keys) {
    return keys.on_wait(key::Right).on_wait(key::Enter).on_wait('x');
  }

  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(ExportTest, TheWarningWindow) {
  DataFiles files;
  ScriptedKeys keys;
  keys.on_wait(key::Esc);
  MEXPORT();
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, 7, 34, R"(
┌───────── Export To TRANSFER.LOG ─────────┐
│                                          │
│             ¡ W A R N I N G !            │
│                                          │
│    Any existing TRANSFER.LOG file will   │
│    be overwritten by this procedure.     │
│    In most cases, there will be no       │
│    TRANSFER.LOG, as it will have been    │
│    processed when you started this  a    │
│    program.                              │
│                                          │
│         Export entire database to        │
│         TRANSFER.LOG?  NO ←→ YES         │
│                                          │
└─────────[ESC] = Exit  [F1] = Help────────┘)"));
  // YES highlighted (h), with the shadow.
  const std::map<char, uint8_t> legend = {{'f', 0x31}, {'h', 0x3F}, {'k', 0x3A}, {'n', 0x07}, {'o', 0x70},
                                          {'q', 0x3E}, {'r', 0xCF}, {'t', 0x6E}};
  EXPECT_TRUE(ScreenAttrs(s, 7, 34, legend, R"(
ffffffffffttttttttttttttttttttttttffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffrrrrrrrrrrrrrrrrrrrrrfffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffqqqqqqqqqqqqqqqqqqqqqqqqqfffffffffnn
ffffffffffqqqqqqqqqqqqqffooffffhhhffffffffffnn
ffffffffffffffffffffffffffffffffffffffffffffnn
ffffffffffkkkkkkkkkkkkkkkkkkkkkkkkkfffffffffnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn)"));
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
}

TEST_F(ExportTest, NoOrEscExportNothing) {
  for (int k : {key::Enter, key::Esc, key::CtrlEsc}) {
    DataFiles files;
    ScriptedKeys keys;
    keys.on_wait(k);
    MEXPORT();
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG")) << k;
  }
}

TEST_F(ExportTest, AnEmptyFileGivesAnEmptyLog) {
  DataFiles files;
  ScriptedKeys keys;
  export_yes(keys);
  MEXPORT();
  const plat::ScreenModel& s = keys.screens().at(2);
  EXPECT_EQ(s.text(8, 43, 26), " Exporting To TRANSER.LOG ");
  EXPECT_EQ(message2(s), "Export Complete");
  EXPECT_EQ(message1(s), "");
  EXPECT_EQ(bottom(s), "Press Any Key To Return To Menu...");
  EXPECT_EQ(total(s), "0");
  EXPECT_EQ(current(s), "0");
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), "");
  EXPECT_EQ(ExportDone, 0) << "MEXPORT clears the flag on its way out";
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{4000, 10}, {4000, 10}, {0, 8}, {4000, 10}}));
}

TEST_F(ExportTest, WritesEveryTransferInRecordOrderByteForByte) {
  store({"u,MyBBS,01/05/91,09:05:03,file.zip,12345,00:01:10,1750,0,Zmodem",
         "D,Other,12/31/99,23:59:59,BIG.ARC,123456789,10:00:00,999999,12,Ymodem-G",
         "U,MyBBS,10/10/90,10:10:10,SECOND.ZIP,0,00:00:00,0,0,X"});
  DataFiles files;
  ScriptedKeys keys;
  export_yes(keys);
  MEXPORT();
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"),
            "U,MYBBS, 1/05/91, 9:05:03,FILE.ZIP,12345, 0:01:10,1750,0,ZMODEM\r\n"
            "D,OTHER,12/31/99,23:59:59,BIG.ARC,123456789,10:00:00,999999,12,YMODEM-G\r\n"
            "U,MYBBS,10/10/90,10:10:10,SECOND.ZIP,0, 0:00:00,0,0,X\r\n");
  EXPECT_EQ(total(keys.screens().at(2)), "3");
  EXPECT_EQ(current(keys.screens().at(2)), "3");
}

TEST_F(ExportTest, ExportedLogComesBackAsDuplicatesOnly) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back("U,B" + std::to_string(i % 3) + ",0" + std::to_string(1 + i % 9) + "/1" +
                    std::to_string(i % 10) + "/91,0" + std::to_string(i % 10) + ":00:0" +
                    std::to_string(i % 7) + ",F" + std::to_string(i) + ".ZIP,10,00:00:10,5,0,Z");
  store(lines);
  {
    DataFiles files;
    ScriptedKeys keys;
    export_yes(keys);
    MEXPORT();
  }
  ASSERT_TRUE(WorkDir::exists("TRANSFER.LOG"));
  RecordingDisplay display;
  ScriptedKeys none;
  DataFiles files;
  PROCESSLOG();
  // The import window's counters: 40 read, none new, 40 duplicates.
  EXPECT_EQ(plat::clip(plat::left(display.last.text(14, 66, 6))), "40");
  EXPECT_EQ(plat::clip(plat::left(display.last.text(16, 66, 6))), "0");
  EXPECT_EQ(plat::clip(plat::left(display.last.text(17, 66, 6))), "40");
  EXPECT_EQ(XferFile.records(), 40);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
}

TEST_F(ExportTest, EscStopsTheExportAndLeavesAPartialLog) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back("U,B,01/05/91,09:05:03,F" + std::to_string(i) + ".ZIP,1,00:00:01,1,0,Z");
  store(lines);
  DataFiles files;
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).after_polls(2, key::Esc).on_wait('x');
  MEXPORT();
  const plat::ScreenModel& s = keys.screens().at(3);
  EXPECT_EQ(message2(s), "Export Aborted By User");
  const std::string log = WorkDir::read("TRANSFER.LOG");
  const auto written = std::count(log.begin(), log.end(), '\n');
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 300);
  EXPECT_EQ(current(s), std::to_string(written));
  EXPECT_EQ(total(s), "300");
}

TEST_F(ExportTest, AnEscWaitingWhenTheExportBeganStopsItBeforeTheFirstRecord) {
  store({"U,B,01/05/91,09:05:03,F.ZIP,1,00:00:01,1,0,Z"});
  DataFiles files;
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).after_polls(0, key::Esc).on_wait('x');
  MEXPORT();
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), "");
}

TEST_F(ExportTest, ALogThatCannotBeCreatedShowsTheErrorAndKeepsTheWarningWindow) {
  std::filesystem::create_directory("TRANSFER.LOG");
  DataFiles files;
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).on_wait(key::Esc).on_wait(key::Esc);
  MEXPORT();
  const auto& seen = keys.screens();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(message1(seen[2]), "ERROR:");
  EXPECT_EQ(message2(seen[2]), "ACCESS DENIED");
  EXPECT_EQ(bottom(seen[2]), "Press Any Key To Return To Menu...");
  // The key closed the progress window; the warning window waits again.
  EXPECT_EQ(seen[3].text(7, 44, 24), " Export To TRANSFER.LOG ");
  EXPECT_EQ(ExportDone, 0);
}

}  // namespace
