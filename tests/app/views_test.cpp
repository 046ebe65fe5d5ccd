// The read-only views of the data files on a known log: readable names, ISO
// dates and times, durations and total times in seconds; the two files
// joined through ATTACH; the views kept by a key rebuild; the files of an
// earlier version brought up to date by the next start, and by no --check.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

// Two BBSs with uploads and downloads, a leap day, the last second of the
// century, a BBS whose upload time passes a day, and a line of another kind.
const char* const kLog =
    "u,MyBBS,01/05/91,09:05:03,file.zip,12345,00:01:10,1750,0,Zmodem\r\n"
    "D,MyBBS,12/31/99,23:59:59,BIG.ZIP,2000000,01:00:00,3000,2,Ymodem\r\n"
    "U,MyBBS,01/06/91,10:00:00,two.zip,1000,00:00:50,1000,1,Zmodem\r\n"
    "D,Other,02/29/96,00:00:00,A.TXT,500,00:00:01,500,0,Xmodem\r\n"
    "H Hung up\r\n"
    "U,LONG,03/01/95,08:00:00,X1.ZIP,100,23:00:00,10,0,Z\r\n"
    "U,LONG,03/02/95,08:00:00,X2.ZIP,100,23:00:00,20,0,Z\r\n";

class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    import_here(kLog);
  }
  WorkDir dir;
};

TEST_F(ViewsTest, TransfersAreReadable) {
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT * FROM transfers ORDER BY started"),
            "MYBBS|FILE.ZIP|upload|12345|1750|0|ZMODEM|1991-01-05 09:05:03|70\n"
            "MYBBS|TWO.ZIP|upload|1000|1000|1|ZMODEM|1991-01-06 10:00:00|50\n"
            "LONG|X1.ZIP|upload|100|10|0|Z|1995-03-01 08:00:00|82800\n"
            "LONG|X2.ZIP|upload|100|20|0|Z|1995-03-02 08:00:00|82800\n"
            "OTHER|A.TXT|download|500|500|0|XMODEM|1996-02-29 00:00:00|1\n"
            "MYBBS|BIG.ZIP|download|2000000|3000|2|YMODEM|1999-12-31 23:59:59|3600\n");
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT group_concat(name) FROM pragma_table_info('transfers')"),
            "bbs,file,direction,size,cps,errors,protocol,started,duration\n");
}

TEST_F(ViewsTest, BbsStatisticsAreReadable) {
  EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT * FROM bbs_statistics ORDER BY bbs"),
            "LONG|2|0|200|0|0|0|15|0|165600|0|1995-03-02 08:00:00|1995-03-02 08:00:00||X2.ZIP|\n"
            "MYBBS|2|1|13345|2000000|1|2|1375|3000|120|3600|1999-12-31 23:59:59|1991-01-06 10:00:00|"
            "1999-12-31 23:59:59|TWO.ZIP|BIG.ZIP\n"
            "OTHER|0|1|0|500|0|0|0|500|0|1|1996-02-29 00:00:00||1996-02-29 00:00:00||A.TXT\n");
}

TEST_F(ViewsTest, TheTwoFilesJoinThroughAttach) {
  // Each view reads the table of its own file, also when that file is
  // attached under another name.
  EXPECT_EQ(sql_rows(":memory:",
                     "ATTACH 'XferFile.DAT' AS f; ATTACH 'XferBBS.DAT' AS b; "
                     "SELECT t.bbs, t.file, s.downloads FROM f.transfers AS t JOIN b.bbs_statistics AS s "
                     "USING (bbs) WHERE t.direction = 'download' ORDER BY t.size DESC"),
            "MYBBS|BIG.ZIP|1\nOTHER|A.TXT|1\n");
}

TEST_F(ViewsTest, AKeyRebuildKeepsTheViews) {
  const std::string before = sql_rows("XferFile.DAT", "SELECT * FROM transfers ORDER BY started");
  // Drop a key as damage would leave it: the next open rebuilds the keys.
  ASSERT_EQ(sql_exec("XferFile.DAT", "DROP INDEX XferFile_KFILACTIVITY"), 0);
  ASSERT_EQ(run_tally("--import").exit, 0);
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM sqlite_master WHERE name = 'XferFile_KFILACTIVITY'"),
            "1\n");
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT * FROM transfers ORDER BY started"), before);
}

// Files made by an earlier version: views of an earlier form or none, a BBS
// file without its sums. --check reads them and changes no byte; the next
// import brings them up to date, today's views and sums as a new file has
// them.
TEST_F(ViewsTest, AnImportBringsFilesOfAnEarlierVersionUpToDateAndCheckChangesNothing) {
  const std::string transfers = sql_rows("XferFile.DAT", "SELECT * FROM transfers ORDER BY started");
  const std::string statistics = sql_rows("XferBBS.DAT", "SELECT * FROM bbs_statistics ORDER BY bbs");
  const std::string sums = sql_rows("XferBBS.DAT", "SELECT SBBS_ID, CPS_SUM_UL, CPS_SUM_DL FROM XferBBS");
  struct Case {
    const char* what;
    const char* file_made_before;  // done to XferFile.DAT
    const char* bbs_made_before;   // done to XferBBS.DAT
  } const cases[] = {
      {"views of an earlier form",
       "DROP VIEW transfers; CREATE VIEW transfers AS SELECT SBBS_ID AS bbs, ILXFERDATE AS started FROM XferFile",
       "DROP VIEW bbs_statistics; CREATE VIEW bbs_statistics AS SELECT SBBS_ID AS bbs FROM XferBBS"},
      {"no views, no sums", "DROP VIEW transfers",
       "DROP VIEW bbs_statistics; ALTER TABLE XferBBS DROP COLUMN CPS_SUM_DL; "
       "ALTER TABLE XferBBS DROP COLUMN CPS_SUM_UL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sql_exec("XferFile.DAT", c.file_made_before), 0);
    ASSERT_EQ(sql_exec("XferBBS.DAT", c.bbs_made_before), 0);
    const std::string file_bytes = WorkDir::read("XferFile.DAT"), bbs_bytes = WorkDir::read("XferBBS.DAT");
    EXPECT_EQ(run_tally("--check").exit, 0);
    EXPECT_EQ(WorkDir::read("XferFile.DAT"), file_bytes);
    EXPECT_EQ(WorkDir::read("XferBBS.DAT"), bbs_bytes);
    WorkDir::write("TRANSFER.LOG", "");
    ASSERT_EQ(run_tally("--import").exit, 0);
    EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT * FROM transfers ORDER BY started"), transfers);
    EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT * FROM bbs_statistics ORDER BY bbs"), statistics);
    // The sums of a file without them start as the mean times the count.
    EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT SBBS_ID, CPS_SUM_UL, CPS_SUM_DL FROM XferBBS"), sums);
  }
}

// A stored year before 1970 reads a century later: the log's 12/31/69 is
// 2069, its 01/01/70 is 1970, and the 2026 transfer sorts after 1999.
TEST(Views, YearsBefore1970ReadACenturyLater) {
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  WorkDir::write("TRANSFER.LOG",
                 "U,NEW,12/20/26,08:00:00,LATE.ZIP,100,00:00:10,10,0,Z\r\n"
                 "U,NEW,12/31/99,08:00:00,OLD.ZIP,100,00:00:10,10,0,Z\r\n"
                 "D,EDGE,12/31/69,23:59:59,BEFORE.ZIP,100,00:00:10,10,0,Z\r\n"
                 "D,EDGE,01/01/70,00:00:00,AFTER.ZIP,100,00:00:10,10,0,Z\r\n"
                 "U,ONCE,12/31/69,23:59:59,ONLY.ZIP,100,00:00:10,10,0,Z\r\n");
  ASSERT_EQ(run_tally("--import").exit, 0);
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT file, started FROM transfers ORDER BY started, file"),
            "AFTER.ZIP|1970-01-01 00:00:00\nOLD.ZIP|1999-12-31 08:00:00\nLATE.ZIP|2026-12-20 08:00:00\n"
            "BEFORE.ZIP|2069-12-31 23:59:59\nONLY.ZIP|2069-12-31 23:59:59\n");
  // A BBS's record keeps its latest transfer in the stored order, which the
  // view only reads: EDGE's is the 1970 one, NEW's the 1999 one.
  EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT bbs, last_transfer, last_upload, last_download FROM bbs_statistics "
                                    "ORDER BY bbs"),
            "EDGE|1970-01-01 00:00:00||1970-01-01 00:00:00\n"
            "NEW|1999-12-31 08:00:00|1999-12-31 08:00:00|\n"
            "ONCE|2069-12-31 23:59:59|2069-12-31 23:59:59|\n");
  // Stored as the import keeps them: 19yy.
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT date(julianday('1800-12-28') + ILXFERDATE) FROM XferFile "
                                     "WHERE S12FNAME = 'LATE.ZIP'"),
            "1926-12-20\n");
}

}  // namespace
