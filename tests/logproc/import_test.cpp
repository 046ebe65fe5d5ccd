/*
 * Writes small transfer logs into a work directory, runs PROCESSLOG on them and compares what the
 * run leaves behind: the records in XferFile and XferBBS, the archive TRANSFER.001, the log
 * itself, the tones played and the counters on the screen. Most tests build lines with upload,
 * join them with log_of and pass them to the fixture's import, then look through shown, read_bbs
 * and transfers. The log must be written before PROCESSLOG runs, and a record must be fetched
 * before its fields are checked, since BBS and FIL are shared buffers that the next read fills
 * again.
 */
#include "logproc/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include <string>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/ui/stop.h"
#include "platform/base/values.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The direction letter, the names and the protocol are in small or mixed case on purpose: the
// records are expected in capitals (MYBBS, FILE.ZIP), while the archive must repeat the line
// unchanged.
const std::string kExample = "u,MyBBS,01/05/91,09:05:03,file.zip,12345,00:01:10,1750,0,Zmodem";

// Date, size (1000), error count (1) and protocol are fixed, so two lines differ only in what the
// caller passes. Lines meant to be stored separately need a different file name or time, or the
// import counts the later one as a duplicate.
std::string upload(std::string_view bbs, std::string_view file, std::string_view time,
                   int cps, std::string_view duration = "00:01:10") {
  return "U," + std::string(bbs) + ",01/05/91," + std::string(time) + "," + std::string(file) +
         ",1000," + std::string(duration) + "," + std::to_string(cps) + ",1,ZMODEM";
}

// Each line gets CR LF, the last one too. The archive is written in the same form, so the result
// serves both as a log to import and as the archive expected from it.
std::string log_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Was this run of tones played?
bool played(std::vector<plat::Tone> run) {
  const auto& trace = plat::sound_trace();
  // The tones must follow each other without a gap, but the run may start anywhere in the trace,
  // so sounds before and after it do not matter.
  return std::search(trace.begin(), trace.end(), run.begin(), run.end()) != trace.end();
}

// The five counters as the window showed them last.
struct Shown {
  // Kept as the text on the screen, with the blanks clipped, so a counter that was never drawn
  // differs from one that shows 0.
  std::string read, new_bbs, new_transfers, duplicates, filtered;
};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler only notes the message and returns, so the import goes on after an error and a
    // test can check what it did next.
    plat::set_stop_handler([this](std::string_view m) { stops.emplace_back(m); });
  }
  // The handler points into this fixture, so it has to go before the fixture does.
  void TearDown() override { plat::set_stop_handler(nullptr); }

  // Runs the import of `log` (written as TRANSFER.LOG) with fresh files.
  void import(const std::string& log) {
    WorkDir::write("TRANSFER.LOG", log);
    DataFiles files;
    PROCESSLOG();
  }
  // The counters of the progress window (at row 7, column 44).
  Shown shown() const {
    // Rows and columns count from 1 inside the window: its row 8 is screen row 7 + 8 - 1 = 14, and
    // the six characters start at screen column 44 + 22 = 66.
    auto at = [&](int r) { return plat::clip(plat::left(display.last.text(7 + r - 1, 44 + 22, 6))); };
    // The order of the rows has to match the order of the fields in Shown.
    return {at(8), at(9), at(10), at(11), at(12)};
  }
  // Reads the BBS record of an identifier into BBS.
  static bool read_bbs(std::string_view id) {
    // On success the record stays in BBS after the return, and the tests read its fields from
    // there. On false the fields mean nothing, which is why callers use ASSERT_TRUE.
    DataFiles files;
    XferBBS.clear();
    BBS.SBBS_ID = id;
    XferBBS.get(BBS.KPRIMARY);
    return plat::error_code() == 0;
  }
  static int64_t transfers() {
    DataFiles files;
    return XferFile.records();
  }

  // Members are destroyed in reverse order, so the work directory, declared first, outlives
  // everything that may still use files in it.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  RecordingDisplay display;
  std::vector<std::string> stops;
};

TEST_F(ImportTest, NoLogDoesNothing) {
  DataFiles files;
  PROCESSLOG();
  EXPECT_FALSE(WorkDir::exists("TRANSFER.001"));
  // The control file of the number series is not even created, so no number was drawn.
  EXPECT_FALSE(WorkDir::exists("NDX_CTRL"));
  EXPECT_TRUE(plat::sound_trace().empty());
}

TEST_F(ImportTest, EmptyLogOpensTheWindowCreatesTheArchiveAndDeletesTheLog) {
  import("");
  EXPECT_EQ(display.last.text(9, 50, 10), "Processing");
  EXPECT_EQ(display.last.text(9, 61, 12), "TRANSFER.LOG");
  EXPECT_EQ(display.last.text(20, 50, 23), "[ESC] = Stop Processing");
  Shown s = shown();
  EXPECT_EQ(s.read, "0");
  EXPECT_EQ(s.filtered, "0");
  EXPECT_TRUE(WorkDir::exists("TRANSFER.001"));
  EXPECT_EQ(WorkDir::read("TRANSFER.001"), "");
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  // These are the tones of a run without a line. A new transfer adds its own tone after the first
  // of them, as the next test shows.
  EXPECT_EQ(plat::sound_trace(),
            (std::vector<plat::Tone>{{4000, 10}, {4000, 10}, {0, 8}, {4000, 10}}));
}

TEST_F(ImportTest, OneUploadCreatesItsTransferAndItsBbs) {
  import(kExample + "\r\n");
  Shown s = shown();
  EXPECT_EQ(s.read, "1");
  EXPECT_EQ(s.new_bbs, "1");
  EXPECT_EQ(s.new_transfers, "1");
  EXPECT_EQ(s.duplicates, "0");
  // The archive keeps the small letters of the log, though the records below hold capitals.
  EXPECT_EQ(WorkDir::read("TRANSFER.001"), kExample + "\r\n");
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{
                                     {4000, 10}, {200, 4}, {4000, 10}, {0, 8}, {4000, 10}}));

  ASSERT_TRUE(read_bbs("MYBBS"));
  const int32_t date = plat::date_value(1991, 1, 5), time = plat::time_value(9, 5, 3);
  EXPECT_EQ(+BBS.ILUNIQUE, 2) << "the line drew 1, the new BBS 2";
  EXPECT_EQ(+BBS.ILLASTDATE, date);
  EXPECT_EQ(+BBS.ILLASTTIME, time);
  EXPECT_EQ(+BBS.ILLASTDATEUL, date);
  EXPECT_EQ(+BBS.ILLASTTIMEUL, time);
  EXPECT_EQ(BBS.SFNAMEUL.str(), "FILE.ZIP");
  EXPECT_EQ(+BBS.ILNBRUL, 1);
  EXPECT_EQ(+BBS.ILBYTESUL, 12345.0);
  EXPECT_EQ(+BBS.ILERRORSUL, 0);
  EXPECT_EQ(+BBS.CPS_UL, 1750);
  // 00:01:10 is 70 seconds, or 7,000 hundredths, and each transfer adds one more.
  EXPECT_EQ(+BBS.TOTXFERTIMEU, 7001);
  EXPECT_EQ(+BBS.TOTXFERDAYSU, 0);
  EXPECT_EQ(+BBS.ILLASTDATEDL, 0);
  EXPECT_EQ(+BBS.ILNBRDL, 0);
  EXPECT_EQ(+BBS.ILBYTESDL, 0.0);
  EXPECT_EQ(BBS.SFNAMEDL.str(), "");
  EXPECT_EQ(+BBS.BBTAG, 0);
  EXPECT_EQ(+BBS.ISPURGEDAYS, 0);

  DataFiles files;
  // set without a key followed by next gives the first record, here the only one.
  XferFile.set();
  XferFile.next();
  ASSERT_EQ(plat::error_code(), 0);
  EXPECT_EQ(+FIL.ILUNIQUE, 1);
  EXPECT_EQ(+FIL.IBRECTYPE, 1);
  EXPECT_EQ(FIL.SCONFPREFIX.str(), "");
  EXPECT_EQ(+FIL.BBTAG, 0);
}

TEST_F(ImportTest, TheSameTransferTwiceIsADuplicateAndLeavesTheBbsAlone) {
  const std::string line = upload("B1", "A.ZIP", "10:00:00", 1000);
  import(log_of({line, line}));
  Shown s = shown();
  EXPECT_EQ(s.new_transfers, "1");
  EXPECT_EQ(s.duplicates, "1");
  EXPECT_EQ(transfers(), 1);
  ASSERT_TRUE(read_bbs("B1"));
  EXPECT_EQ(+BBS.ILNBRUL, 1);
  EXPECT_EQ(+BBS.ILBYTESUL, 1000.0);
  // The pause between the two low tones tells a duplicate from a new transfer, which plays the low
  // tone once.
  EXPECT_TRUE(played({{200, 4}, {0, 2}, {200, 4}}));
}

TEST_F(ImportTest, RunningMeanThroughputIsTruncated) {
  struct Case {
    const char* bbs;
    // The means are 3000 / 2 = 1500, 2001 / 2 = 1000.5 cut to 1000, and 3 / 2 = 1.5 cut to 1. The
    // last also shows that a throughput of 0 still counts as a transfer.
    int first, second, mean;
  } cases[] = {{"B1", 1000, 2000, 1500}, {"B2", 1000, 1001, 1000}, {"B3", 3, 0, 1}};
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    lines.push_back(upload(c.bbs, "A.ZIP", "10:00:00", c.first));
    lines.push_back(upload(c.bbs, "B.ZIP", "11:00:00", c.second));
  }
  import(log_of(lines));
  for (const Case& c : cases) {
    ASSERT_TRUE(read_bbs(c.bbs));
    EXPECT_EQ(+BBS.CPS_UL, c.mean) << c.first << " then " << c.second;
    EXPECT_EQ(+BBS.ILNBRUL, 2);
    EXPECT_EQ(BBS.SFNAMEUL.str(), "B.ZIP");
  }
}

TEST_F(ImportTest, LaterRuleAndTheLastFileName) {
  // The second upload is earlier: the last dates stay, the file name moves.
  import(log_of({upload("B1", "LATE.ZIP", "12:00:00", 10), upload("B1", "EARLY.ZIP", "08:00:00", 10),
                 upload("B1", "SAME.ZIP", "12:00:00", 10)}));
  ASSERT_TRUE(read_bbs("B1"));
  EXPECT_EQ(+BBS.ILLASTTIME, plat::time_value(12, 0, 0));
  EXPECT_EQ(+BBS.ILLASTTIMEUL, plat::time_value(12, 0, 0));
  // The name follows the order of the lines, not their times.
  EXPECT_EQ(BBS.SFNAMEUL.str(), "SAME.ZIP");
  EXPECT_EQ(+BBS.ILNBRUL, 3);
}

TEST_F(ImportTest, DurationsCarryPastADayWithTheSurplusHundredths) {
  import(log_of({upload("B1", "A.ZIP", "01:00:00", 1, "10:00:00"),
                 upload("B1", "B.ZIP", "02:00:00", 1, "10:00:00"),
                 upload("B1", "C.ZIP", "03:00:00", 1, "10:00:00")}));
  ASSERT_TRUE(read_bbs("B1"));
  // Each duration is 3,600,001; three make 10,800,003, one day carried.
  EXPECT_EQ(+BBS.TOTXFERDAYSU, 1);
  // This leaves 2,160,003: the six hours past the day and the three surplus hundredths.
  EXPECT_EQ(+BBS.TOTXFERTIMEU, 10'800'003 - 8'640'000);
}

// A day is carried only once the total is past it: a total of exactly one
// day (8,640,000 hundredths) stays in the time. Each duration is its whole
// seconds in hundredths and one more.
TEST_F(ImportTest, ATotalOfExactlyOneDayIsNotCarried) {
  struct Case {
    const char* bbs;
    int at_00_00_00;  // transfers of 00:00:00, each adding 1
    int32_t days, time;
  } cases[] = {
      {"EXACT", 0, 0, 8'640'000},
      {"ONEMORE", 1, 1, 1},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    // 99 of 863 seconds and one of 962: 86,399 seconds and 100 hundredths.
    for (int i = 0; i < 99; ++i) lines.push_back(upload(c.bbs, "F" + std::to_string(i), "10:00:00", 1, "00:14:23"));
    // 99 * 863 + 962 = 86,399 seconds make 8,639,900 hundredths, and the 100 transfers add one
    // each: 8,640,000. The extra transfer of ONEMORE makes 8,640,001, so one day is carried and 1
    // remains. All lines share one time, so their names must differ or they would be duplicates.
    lines.push_back(upload(c.bbs, "LAST", "10:00:00", 1, "00:16:02"));
    for (int i = 0; i < c.at_00_00_00; ++i) lines.push_back(upload(c.bbs, "Z" + std::to_string(i), "10:00:00", 1, "00:00:00"));
  }
  import(log_of(lines));
  for (const Case& c : cases) {
    ASSERT_TRUE(read_bbs(c.bbs));
    EXPECT_EQ(+BBS.TOTXFERDAYSU, c.days) << c.bbs;
    EXPECT_EQ(+BBS.TOTXFERTIMEU, c.time) << c.bbs;
  }
}

// The error total is a 32-bit field that wraps, as it always did, rather
// than stopping at its largest value.
TEST_F(ImportTest, TheErrorTotalWrapsIn32Bits) {
  struct Case {
    const char* bbs;
    const char* first;
    const char* second;
    // 2147483647 + 1 wraps to INT32_MIN. Twice 2147483647 is 4294967294, which is 2 short of 2^32
    // and so reads as -2.
    int32_t total;
  } cases[] = {
      {"ONE", "2147483647", "1", INT32_MIN},
      {"TWO", "2147483647", "2147483647", -2},
      {"SMALL", "3", "4", 7},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases)
    for (const char* errors : {c.first, c.second})
      lines.push_back("D," + std::string(c.bbs) + ",01/05/91,10:00:00,F" + std::to_string(lines.size()) +
                      ",1000,00:01:00,100," + errors + ",ZMODEM");
  import(log_of(lines));
  for (const Case& c : cases) {
    ASSERT_TRUE(read_bbs(c.bbs));
    EXPECT_EQ(+BBS.ILERRORSDL, c.total) << c.bbs;
    EXPECT_EQ(+BBS.ILNBRDL, 2) << c.bbs;
  }
}

TEST_F(ImportTest, DownloadsFillTheDownloadSide) {
  import(log_of({"d,Board,02/03/92,23:59:59,GET.ARC,5000000000,00:00:00,99,2,Ymodem"}));
  ASSERT_TRUE(read_bbs("BOARD"));
  EXPECT_EQ(+BBS.ILNBRDL, 1);
  EXPECT_EQ(+BBS.ILNBRUL, 0);
  EXPECT_EQ(BBS.SFNAMEDL.str(), "GET.ARC");
  EXPECT_EQ(+BBS.ILERRORSDL, 2);
  // Even a duration of zero adds its one hundredth.
  EXPECT_EQ(+BBS.TOTXFERTIMED, 1);
  EXPECT_EQ(+BBS.ILLASTDATEDL, plat::date_value(1992, 2, 3));
}

TEST_F(ImportTest, OtherLinesAreFilteredArchivedAndDrawNumbers) {
  // Only kExample passes. "U ,no" has a blank where the comma belongs, and "U,FEW,COMMAS" starts
  // well but has too few fields. The empty line counts as read and filtered too.
  const std::vector<std::string> lines = {"H header", "Z zmodem", "S session", "R reset",
                                          "E error",  "L line",   "X,what",    "U ,no",
                                          "",         kExample,   "U,FEW,COMMAS"};
  import(log_of(lines));
  Shown s = shown();
  EXPECT_EQ(s.read, "11");
  EXPECT_EQ(s.filtered, "10");
  EXPECT_EQ(s.new_transfers, "1");
  EXPECT_EQ(WorkDir::read("TRANSFER.001"), log_of(lines));
  DataFiles files;
  XferFile.set();
  XferFile.next();
  // kExample is the tenth line, and the nine filtered lines before it took 1 to 9.
  EXPECT_EQ(+FIL.ILUNIQUE, 10) << "a number is drawn for every line";
}

TEST_F(ImportTest, EscStopsBetweenLinesAndKeepsTheLog) {
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) lines.push_back(upload("B1", "F" + std::to_string(i), "10:00:00", 1));
  // The block ends the life of the scripted keys, so that their Esc cannot reach the second run
  // below.
  const int64_t read_before_esc = [&] {
    ScriptedKeys keys;
    keys.after_polls(2, key::Esc);
    import(log_of(lines));
    return std::stoll(shown().read);
  }();
  EXPECT_GT(read_before_esc, 0);
  EXPECT_LT(read_before_esc, 500);
  EXPECT_TRUE(WorkDir::exists("TRANSFER.LOG"));
  // Each line read before the stop is stored, so stopping loses nothing that was counted.
  EXPECT_EQ(transfers(), read_before_esc);
  EXPECT_TRUE(played({{2000, 10}, {0, 5}, {1000, 10}}));

  // The next start reads the whole log again: the earlier lines come back
  // as duplicates and are archived a second time.
  {
    ScriptedKeys none;
    DataFiles files;
    PROCESSLOG();
  }
  Shown s = shown();
  EXPECT_EQ(s.read, "500");
  EXPECT_EQ(std::stoll(s.duplicates), read_before_esc);
  EXPECT_EQ(transfers(), 500);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  std::string archive = WorkDir::read("TRANSFER.001");
  // The first run archived the lines it had read, and the second all 500.
  EXPECT_EQ(std::count(archive.begin(), archive.end(), '\n'), 500 + read_before_esc);
}

TEST_F(ImportTest, OtherKeysOnlyEmptyTheKeyboardBuffer) {
  ScriptedKeys keys{'a', 'b', 'c'};
  import(log_of({kExample}));
  EXPECT_EQ(shown().new_transfers, "1");
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  EXPECT_FALSE(plat::key_waiting());
}

TEST_F(ImportTest, AnArchiveThatCannotBeOpenedKeepsTheLog) {
  // A directory under the archive's name makes the open fail.
  std::filesystem::create_directory("TRANSFER.001");
  import(log_of({kExample}));
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], "ERROR() 5 ACCESS DENIED");
  EXPECT_TRUE(WorkDir::exists("TRANSFER.LOG"));
  // The transfer is stored although its line could not be archived. The log stays, so the line is
  // not lost.
  EXPECT_EQ(transfers(), 1);
}

TEST_F(ImportTest, HostileLogIsImportedWholeAndArchivedLineByLine) {
  std::string nul_line = "U,NUL";
  // The zero byte is added by itself because a string made from a literal would end at it.
  nul_line += '\0';
  nul_line += "BBS,01/05/91,09:05:03,\x01\xFF.ZIP,1,00:00:01,1,0,X";
  const std::vector<std::string> lines = {
      "\xEF\xBB\xBFU,BOM,01/05/91,09:05:03,A.ZIP,1,00:00:01,1,0,X",
      nul_line,
      "U,LONG," + std::string(100 * 1024, 'x'),
      "U,BAD,13/45/91,25:61:61,B.ZIP,abc,xx:yy:zz,-5,99999999999999999999,P",
      "D,HUGE,01/05/91,09:05:03,C.ZIP,99999999999999999999,00:00:01,1,0,P",
      "U,,,,,,,,,",
  };
  std::string log;
  // Lines with an even index end in CR LF, the others in LF alone. The archive is expected with CR
  // LF throughout.
  for (std::size_t i = 0; i < lines.size(); ++i) log += lines[i] + (i % 2 ? "\n" : "\r\n");
  // The last line has no line end, yet it counts as the seventh and gets a CR LF in the archive.
  log += "U,LAST,01/05/91,09:05:03,LAST.ZIP,1,00:00:01,1,0,NOEOL";
  import(log);
  Shown s = shown();
  EXPECT_EQ(s.read, "7");
  std::string expected;
  for (const auto& l : lines) expected += l + "\r\n";
  expected += "U,LAST,01/05/91,09:05:03,LAST.ZIP,1,00:00:01,1,0,NOEOL\r\n";
  EXPECT_EQ(WorkDir::read("TRANSFER.001"), expected);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
}

}  // namespace

namespace {

// However the log's lines end (CR LF, LF, CR alone, or a mix), each is one
// line: stored, archived with CR LF, and the log deleted.
TEST_F(ImportTest, EveryKindOfLineEndEndsALine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(upload("CRBBS", "F" + std::to_string(i) + ".ZIP", "09:05:03", 100));
  struct Case {
    const char* what;
    const char* ends[6];
  } cases[] = {
      {"CR alone", {"\r", "\r", "\r", "\r", "\r", "\r"}},
      {"mixed", {"\r", "\n", "\r\n", "\r", "\r\n", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases use the same six transfers. Without a directory of its own the second would find
    // them stored already, and its archive would follow the first one's.
    WorkDir fresh;
    std::string log;
    for (int i = 0; i < 6; ++i) log += lines[static_cast<std::size_t>(i)] + c.ends[i];
    import(log);
    // A CR LF taken as two line ends would add empty lines and raise this count above 6.
    EXPECT_EQ(shown().read, "6");
    EXPECT_EQ(transfers(), 6);
    EXPECT_EQ(WorkDir::read("TRANSFER.001"), log_of(lines));
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  }
}

}  // namespace

namespace {

// An import cut off (a crash, kill) after it took the log aside leaves it
// there: the next start imports it first, its lines being older, and then
// the new log written meanwhile; or it alone, when there is no new log.
TEST_F(ImportTest, ALogLeftAsideIsImportedFirstAndThenTheNewLog) {
  const std::string older = log_of({upload("OLD", "A.ZIP", "09:00:00", 100), upload("OLD", "B.ZIP", "09:00:01", 100)});
  const std::string newer = log_of({upload("NEW", "C.ZIP", "10:00:00", 100)});
  for (bool new_log : {true, false}) {
    SCOPED_TRACE(new_log ? "and a new log" : "alone");
    WorkDir fresh;
    WorkDir::write("TRANSFER.LOG.importing", older);
    if (new_log) WorkDir::write("TRANSFER.LOG", newer);
    {
      DataFiles files;
      PROCESSLOG();
    }
    // One run takes both logs, and its counters cover them together.
    EXPECT_EQ(shown().read, new_log ? "3" : "2");
    EXPECT_EQ(transfers(), new_log ? 3 : 2);
    // The order in the archive proves that the log left aside came first.
    EXPECT_EQ(WorkDir::read("TRANSFER.001"), new_log ? older + newer : older);
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG.importing"));
  }
  EXPECT_TRUE(stops.empty());
}

}  // namespace
