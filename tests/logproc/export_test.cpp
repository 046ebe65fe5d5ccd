#include "logproc/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "logproc/import.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "support/damage.h"
#include "support/data_files.h"
#include "support/file_size_limit.h"
#include "support/fresh_core.h"
#include "support/recording_display.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/small_disk.h"
#include "support/transfers.h"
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
  // An export that fails: the error until the key, then the warning window
  // waits again (and takes Esc) with the export-done flag clear.
  static void expect_failed_export(const char* error) {
    ScriptedKeys keys;
    export_yes(keys).on_wait(key::Esc);
    MEXPORT();
    const auto& seen = keys.screens();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(message1(seen[2]), "ERROR:");
    EXPECT_EQ(message2(seen[2]), error);
    EXPECT_EQ(bottom(seen[2]), "Press Any Key To Return To Menu...");
    EXPECT_EQ(seen[3].text(7, 44, 24), " Export To TRANSFER.LOG ") << "the warning window again";
    EXPECT_EQ(ExportDone, 0);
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
  expect_failed_export("ACCESS DENIED");
}

// A TRANSFER.LOG that is a data file or the archive by another name is
// refused before anything in it is emptied or written.
TEST_F(ExportTest, NeverWritesThroughALogThatIsAnOwnFile) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i)
    lines.push_back("U,B,01/05/91,09:05:03,F" + std::to_string(i) + ".ZIP,1,00:00:01,1,0,Z");
  store(lines);
  ASSERT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  const struct {
    const char* what;
    int (*make)(const char* target, const char* name);
  } links[] = {{"symbolic link", symlink}, {"hard link", link}};
  for (const auto& l : links) {
    for (const char* target : {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL", "TRANSFER.001"}) {
      SCOPED_TRACE(std::string(l.what) + " to " + target);
      const std::string before = WorkDir::read(target);
      ASSERT_FALSE(before.empty());
      ASSERT_EQ(l.make(target, "TRANSFER.LOG"), 0);
      {
        DataFiles files;
        expect_failed_export("ACCESS DENIED");
        EXPECT_EQ(XferFile.records(), 20);
      }
      EXPECT_EQ(WorkDir::read(target), before);
      ASSERT_EQ(unlink("TRANSFER.LOG"), 0);
    }
  }
}

// A record that no log line can give back (a comma in a name, no
// direction) is left out and counted; every line written reads back as its
// record, so the next import finds duplicates only and no new BBS.
TEST_F(ExportTest, ARecordNoLineCanGiveBackIsLeftOutAndCounted) {
  {
    DataFiles files;
    ::store({.bbs = "GOOD", .name = "A.ZIP"});
    ::store({.bbs = "A,B", .name = "B.ZIP"});
    ::store({.bbs = "GOOD", .name = "C,D.ZIP"});
    ::store({.bbs = "GOOD", .name = "E.ZIP", .type = ""});
    ::store({.bbs = "GOOD", .name = "F.ZIP", .type = "D", .protocol = "Z,RESUMED"});
    ScriptedKeys keys;
    export_yes(keys);
    MEXPORT();
    const plat::ScreenModel& s = keys.screens().at(2);
    EXPECT_EQ(message2(s), "Export Complete");
    EXPECT_EQ(message1(s), "3 Records Not Exported");
    EXPECT_EQ(total(s), "5");
    EXPECT_EQ(current(s), "2");
  }
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"),
            "U,GOOD,11/27/89,10:00:00,A.ZIP,1000,        ,0,0,ZMODEM\r\n"
            "D,GOOD,11/27/89,10:00:00,F.ZIP,1000,        ,0,0,Z,RESUMED\r\n");
  RecordingDisplay display;
  ScriptedKeys none;
  DataFiles files;
  PROCESSLOG();
  EXPECT_EQ(plat::clip(plat::left(display.last.text(17, 66, 6))), "2") << "duplicates";
  EXPECT_EQ(XferFile.records(), 5);
  EXPECT_EQ(XferBBS.records(), 0) << "no BBS made of a split line";
}

// A data file found damaged halfway is a failed export too: the lines
// before the damage are no whole export.
TEST_F(ExportTest, ARecordThatCannotBeReadEndsTheExportAsAFailedWriteDoes) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i)
    lines.push_back("U,B,01/05/91,09:05:03,F" + std::to_string(i) + ".ZIP,1,00:00:01,1,0,Z");
  store(lines);
  scribble_middle_leaf("XferFile.DAT", "XferFile");
  DataFiles files;
  expect_failed_export("DISK ERROR");
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
}

// The disk fills under the export, at an append (the lines go out in 64 KiB
// chunks) or at the close that writes the rest: the error shows as a failed
// create does, no log is left that could pass for a whole export, and the
// warning window waits again.
TEST_F(ExportTest, ALogThatCannotBeWrittenWholeShowsTheErrorAndIsGivenUp) {
  constexpr std::size_t kRoom = 16 * 1024;
  // A small tmpfs that TRANSFER.LOG leads to (as root), and a file size
  // limit (for every user; a write beyond it fails as on a full disk).
  SmallDisk disk(dir.path() + "/disk", kRoom);
  if (!disk.mounted()) std::printf("%s\n", disk.reason().c_str());
  int stored = 0;
  // About 20 KiB, held until the close, and 150 KiB, written in chunks.
  for (int records : {400, 3000}) {
    std::vector<std::string> lines;
    for (; stored < records; ++stored)
      lines.push_back("U,B,01/05/91,09:05:03,F" + std::to_string(stored) + ".ZIP,1,00:00:01,1,0,Z");
    store(lines);
    const std::string archive = WorkDir::read("TRANSFER.001");
    for (bool small_disk : {true, false}) {
      if (small_disk && !disk.mounted()) continue;
      SCOPED_TRACE(std::string(small_disk ? "small disk, " : "file size limit, ") +
                   std::to_string(records) + " records");
      if (small_disk) {
        ASSERT_EQ(symlink("disk/TRANSFER.LOG", "TRANSFER.LOG"), 0);
      }
      DataFiles files;
      {
        std::optional<FileSizeLimit> limit;
        if (!small_disk) limit.emplace(kRoom);
        expect_failed_export("DISK ERROR");
      }
      struct stat st;
      EXPECT_NE(lstat("TRANSFER.LOG", &st), 0) << "no log is left";
      if (small_disk) {
        EXPECT_EQ(WorkDir::read("disk/TRANSFER.LOG"), "") << "nor the lines it led to";
        std::filesystem::remove("disk/TRANSFER.LOG");
      }
      EXPECT_EQ(XferFile.records(), records);
      EXPECT_EQ(WorkDir::read("TRANSFER.001"), archive);
    }
  }
}

}  // namespace
