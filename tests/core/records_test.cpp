/*
 * Checks the three record layouts, the shared globals and the behaviour of the transfer and BBS
 * files built on them. A record travels through its global buffer: clear() blanks it, the test
 * assigns fields of FIL or BBS, add() stores it, and get() or next() fills the same buffer again.
 * Results are therefore read from the buffer right after the call, and error_code() tells how that
 * call ended. Some tests look at the closed file through SQLite instead, to see what other
 * programs can read.
 */
#include "core/records.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/fresh_state.h"
#include "platform/base/error.h"
#include "support/fresh_core.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;

// The offsets follow from fields packed without gaps: a 4-byte number puts SBBS_ID at 4, its 15
// characters put the next field at 19, and the 13 characters of SFNAMEUL lead from 46 to SFNAMEDL
// at 59. A field inserted or resized shifts those behind it and shows here.
TEST(Records, LayoutsAreThoseOfTheFiles) {
  EXPECT_EQ(offsetof(XferBBSRecord, SBBS_ID), 4u);
  EXPECT_EQ(offsetof(XferBBSRecord, BBTAG), 19u);
  EXPECT_EQ(offsetof(XferBBSRecord, ISPURGEDAYS), 20u);
  EXPECT_EQ(offsetof(XferBBSRecord, SFNAMEUL), 46u);
  EXPECT_EQ(offsetof(XferBBSRecord, SFNAMEDL), 59u);
  EXPECT_EQ(offsetof(XferBBSRecord, ILBYTESUL), 80u);
  EXPECT_EQ(offsetof(XferBBSRecord, TOTXFERTIMED), 124u);
  EXPECT_EQ(offsetof(XferFileRecord, S12FNAME), 19u);
  EXPECT_EQ(offsetof(XferFileRecord, S1XFERTYPE), 35u);
  EXPECT_EQ(offsetof(XferFileRecord, SPROTOCOL), 56u);
  EXPECT_EQ(offsetof(XferFileRecord, SCONFPREFIX), 71u);
  EXPECT_EQ(offsetof(XferFileRecord, BBTAG), 73u);
  EXPECT_EQ(offsetof(NdxCtrlRecord, ILNEXTNDX), 4u);
}

// The shared texts and flags blank and zero, the buffers cleared.
void expect_as_at_start() {
  EXPECT_EQ(StatusText.view(), std::string(52, ' '));
  EXPECT_EQ(MessageText.view(), std::string(30, ' '));
  EXPECT_EQ(RecordAction, 0);
  EXPECT_EQ(ExportDone, 0);
  EXPECT_EQ(FIL.SBBS_ID.view(), std::string(15, ' '));
  EXPECT_EQ(int32_t{FIL.ILUNIQUE}, 0);
  EXPECT_EQ(BBS.SBBS_ID.view(), std::string(15, ' '));
  EXPECT_EQ(int32_t{NDX.ILNEXTNDX}, 0);
}

// Holds only as long as no earlier test in the same process has changed the globals without
// putting them back.
TEST(Records, GlobalsStartBlankAndZero) { expect_as_at_start(); }

// What the fixtures use between tests: everything a test can leave behind
// is put back.
TEST(Records, TheCoreResetPutsTheGlobalsBackAsAtStart) {
  // Each global gets a value other than its starting one, so a reset that skipped it would show.
  // The literal is in two pieces because a hex escape takes in all hex digits that follow, and the
  // f of "fw" is one.
  StatusText = "\xAF" "fwMainMenu";
  MessageText = "Done";
  RecordAction = RecordActions::Delete;
  ExportDone = 1;
  FIL.SBBS_ID = "ALPHA";
  FIL.ILUNIQUE = 7;
  BBS.SBBS_ID = "BETA";
  NDX.ILNEXTNDX = 12;
  reset_core();
  expect_as_at_start();
}

class RecordsFiles : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on files that were not created.
  void SetUp() override {
    XferBBS.create();
    ASSERT_EQ(error_code(), 0);
    XferFile.create();
    ASSERT_EQ(error_code(), 0);
  }
  // Runs before the members are destroyed, so the files are closed while their directory still
  // exists.
  void TearDown() override {
    XferBBS.close();
    XferFile.close();
  }

  // Adds a transfer; the error code of the add.
  static int transfer(const char* bbs, const char* file, const char* type, int32_t date, int32_t time,
                      int32_t size = 1000, const char* protocol = "ZMODEM") {
    // Fields not passed as arguments, such as the unique number and the tag, become zero or blank
    // instead of keeping values from the previous transfer.
    XferFile.clear();
    FIL.SBBS_ID = bbs;
    FIL.S12FNAME = file;
    FIL.S1XFERTYPE = type;
    FIL.ILXFERDATE = date;
    FIL.ILXFERTIME = time;
    FIL.ILFSIZE = size;
    FIL.SPROTOCOL = protocol;
    FIL.IBRECTYPE = 1;
    XferFile.add();
    return error_code();
  }

  // BBS and file of every transfer, in the order of a key.
  static std::vector<std::string> in_order(int key) {
    std::vector<std::string> out;
    XferFile.clear();
    XferFile.set(key);
    // The end is tested before each read, so an empty file gives an empty list and the last record
    // is not listed twice.
    while (!XferFile.at_end()) {
      XferFile.next();
      // str() gives the text without its padding, where view() has the full field width.
      out.push_back(FIL.SBBS_ID.str() + "/" + FIL.S12FNAME.str() + "/" + FIL.S1XFERTYPE.str());
    }
    return out;
  }

  WorkDir dir;
  FreshCore fresh;
};

TEST_F(RecordsFiles, ClearingSetsBlanksAndZeros) {
  FIL.ILFSIZE = 5;
  FIL.SBBS_ID = "X";
  XferFile.clear();
  EXPECT_EQ(int32_t{FIL.ILFSIZE}, 0);  // copies: the record is packed
  EXPECT_EQ(FIL.SBBS_ID.view(), std::string(15, ' '));
  EXPECT_EQ(FIL.SCONFPREFIX.view(), " ");
  BBS.ILBYTESUL = 3;
  XferBBS.clear();
  EXPECT_EQ(double{BBS.ILBYTESUL}, 0.0);
  EXPECT_EQ(BBS.SFNAMEDL.view(), std::string(13, ' '));
}

TEST_F(RecordsFiles, TheUniqueKeysIdentifyATransferByBbsFileDirectionDateAndTime) {
  // The cases run in order against the same file, each compared with the first. Size and protocol
  // are not part of a unique key, so changing only those is refused; a change of direction, BBS or
  // time by a single hundredth makes a new transfer.
  struct Case {
    const char* what;
    const char* bbs;
    const char* file;
    const char* type;
    int32_t date, time, size;
    const char* protocol;
    int code;
  } cases[] = {
      {"first", "MYBBS", "FILE.ZIP", "U", 69000, 3000, 100, "ZMODEM", 0},
      {"other size and protocol", "MYBBS", "FILE.ZIP", "U", 69000, 3000, 999, "XMODEM", plat::kDuplicateKey},
      {"download at the same moment", "MYBBS", "FILE.ZIP", "D", 69000, 3000, 100, "ZMODEM", 0},
      {"another BBS at the same moment", "OTHER", "FILE.ZIP", "U", 69000, 3000, 100, "ZMODEM", 0},
      {"one hundredth later", "MYBBS", "FILE.ZIP", "U", 69000, 3001, 100, "ZMODEM", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(transfer(c.bbs, c.file, c.type, c.date, c.time, c.size, c.protocol), c.code) << c.what;
  // Five attempts less the one refused.
  EXPECT_EQ(XferFile.records(), 4);
}

TEST_F(RecordsFiles, TheSameFileFromTwoBbssStandsTogetherByFileName) {
  // Added in an order that matches neither key, so the lists below can only come from the keys.
  transfer("ZETA", "FILE.ZIP", "U", 69000, 3000);
  transfer("ALPHA", "AAA.ZIP", "U", 69000, 3000);
  transfer("ALPHA", "FILE.ZIP", "U", 69000, 3000);
  transfer("MIDDLE", "ZZZ.ZIP", "D", 69000, 3000);
  // The file name leads and the BBS decides between equal names, which puts ALPHA and ZETA side by
  // side at FILE.ZIP; the other key has the BBS lead and separates them.
  EXPECT_EQ(in_order(XferFileRecord::KFILACTIVITY),
            (std::vector<std::string>{"ALPHA/AAA.ZIP/U", "ALPHA/FILE.ZIP/U", "ZETA/FILE.ZIP/U", "MIDDLE/ZZZ.ZIP/D"}));
  EXPECT_EQ(in_order(XferFileRecord::KBBSACT),
            (std::vector<std::string>{"ALPHA/AAA.ZIP/U", "ALPHA/FILE.ZIP/U", "MIDDLE/ZZZ.ZIP/D", "ZETA/FILE.ZIP/U"}));
}

TEST_F(RecordsFiles, WithinABbsAndFileTheTransfersRunFromOldestToNewest) {
  // The date outranks the time: 900 on day 69000 comes before 1 on day 69001.
  transfer("B", "F", "U", 69001, 5);
  transfer("B", "F", "U", 69000, 900);
  transfer("B", "F", "U", 69001, 1);
  XferFile.clear();
  XferFile.set(XferFileRecord::KBBSACT);
  std::vector<std::pair<int32_t, int32_t>> seen;
  while (!XferFile.at_end()) {
    XferFile.next();
    seen.emplace_back(int32_t{FIL.ILXFERDATE}, int32_t{FIL.ILXFERTIME});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{69000, 900}, {69001, 1}, {69001, 5}}));
}

TEST_F(RecordsFiles, KeysWithDuplicatesTakeManyRecordsOnOneDateAndTag) {
  // Names and times differ, which satisfies the unique keys, while the date is the same and the
  // tag stays zero from the clearing. All 300 records thus share one value in KBATCH.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(transfer("B", ("F" + std::to_string(i)).c_str(), "U", 69000, i + 1), 0);
  XferFile.clear();
  FIL.ILXFERDATE = 69000;
  XferFile.set(XferFileRecord::KBATCH);
  int n = 0;
  while (!XferFile.at_end()) {
    XferFile.next();
    ++n;
  }
  EXPECT_EQ(n, 300);
}

TEST_F(RecordsFiles, LongTextsAreCutAndIdentifiersEqualIn15CharactersNameOneBbs) {
  XferBBS.clear();
  // Twenty characters, cut to the 15 of the field. The second name differs only from character 16
  // on, so it becomes the same key and is refused.
  BBS.SBBS_ID = "A-VERY-LONG-BBS-NAME";
  XferBBS.add();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(BBS.SBBS_ID.view(), "A-VERY-LONG-BBS");
  XferBBS.clear();
  BBS.SBBS_ID = "A-VERY-LONG-BBS-OTHER";
  XferBBS.add();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  XferBBS.clear();
  BBS.SBBS_ID = "A-VERY-LONG-BBS";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  EXPECT_EQ(error_code(), 0);
  transfer("BBS", "LONGFILENAME.ZIP", "U", 1, 1, 1, "A-PROTOCOL-NAMED-LONG");
  // Reads the record back, so that the cut texts are checked as stored and not merely as left in
  // the buffer.
  XferFile.get_record(XferFile.pointer());
  EXPECT_EQ(FIL.S12FNAME.view(), "LONGFILENAME");
  EXPECT_EQ(FIL.SPROTOCOL.view(), "A-PROTOCOL-NAME");
}

TEST_F(RecordsFiles, ByteTotalsBeyond32BitsAreKeptExactly) {
  XferBBS.clear();
  BBS.SBBS_ID = "BIG";
  // That is 4,294,967,296,007: too large for 32 bits, yet below 2^53, up to which a double holds
  // every whole number exactly.
  BBS.ILBYTESUL = 4294967296.0 * 1000 + 7;
  BBS.ILBYTESDL = 9007199254740992.0;  // 2^53
  XferBBS.add();
  // Closing, reopening and clearing the buffer make sure that the figures compared below come from
  // the file.
  XferBBS.close();
  XferBBS.open();
  XferBBS.clear();
  BBS.SBBS_ID = "BIG";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(double{BBS.ILBYTESUL}, 4294967296.0 * 1000 + 7);
  EXPECT_EQ(double{BBS.ILBYTESDL}, 9007199254740992.0);
}

TEST_F(RecordsFiles, TheExportOrderIsTheOrderOfAdding) {
  // Sorting by BBS, by file name or by date would each give an order other than Z, A, M.
  transfer("Z", "B", "U", 3, 1);
  transfer("A", "C", "D", 1, 1);
  transfer("M", "A", "U", 2, 1);
  // Without a key the file is read in record order.
  XferFile.set();
  std::vector<std::string> bbs;
  // Reading stops at the first error, and the check after the loop makes sure that this was the
  // end of the file and not some other failure.
  for (XferFile.next(); error_code() == 0; XferFile.next()) bbs.push_back(FIL.SBBS_ID.str());
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(bbs, (std::vector<std::string>{"Z", "A", "M"}));
}

TEST_F(RecordsFiles, TheFilesAreReadableByTheirFieldNames) {
  transfer("MYBBS", "FILE.ZIP", "U", 69000, 3000, 12345);
  // Closed before a separate connection reads the file, and opened again at the end so that
  // TearDown finds it as SetUp left it.
  XferFile.close();
  sqlite3* db = nullptr;
  sqlite3_open("XferFile.DAT", &db);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SBBS_ID, S12FNAME, ILFSIZE FROM XferFile", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text is stored without the blanks that pad it in the buffer.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "MYBBS");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "FILE.ZIP");
  EXPECT_EQ(sqlite3_column_int(st, 2), 12345);
  sqlite3_finalize(st);
  sqlite3_close(db);
  XferFile.open();
}

// The readable view names a transfer's direction as the forms show it: an
// upload is "U" in either case, anything else (a blank type, as a transfer
// added in a form has) a download.
TEST_F(RecordsFiles, TheTransfersViewReadsTheDirectionAsTheScreensDo) {
  const struct Case {
    const char* type;
    const char* direction;
  } cases[] = {{"U", "upload"}, {"u", "upload"}, {"D", "download"}, {"d", "download"}, {" ", "download"},
               {"X", "download"}};
  int32_t time = 1;  // a second apart, in the view's order
  std::string expected;
  for (const Case& c : cases) {
    // The time grows inside the call, giving 101, 201 and so on in hundredths. Different times
    // keep equal types from clashing in the unique keys and make the view's order that of the
    // cases.
    ASSERT_EQ(transfer("MYBBS", "FILE.ZIP", c.type, 69000, time += 100), 0) << c.type;
    expected += std::string(c.direction) + "\n";
  }
  XferFile.close();
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT direction FROM transfers ORDER BY started"), expected);
  XferFile.open();
}

TEST(RecordsEmptyDirectory, TheDataFilesAreMissingUntilCreated) {
  // Uses no fixture, since RecordsFiles would already have created the files whose absence is
  // tested here.
  WorkDir dir;
  XferBBS.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  XferBBS.create();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(XferBBS.records(), 0);
  EXPECT_TRUE(WorkDir::exists("XferBBS.DAT"));
  XferBBS.close();
}

}  // namespace
