#include "core/nextndx.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/ui/stop.h"
#include "support/work_dir.h"

namespace {

// The counter file's record as stored, read by a connection of our own.
std::pair<int, int> stored_counter() {
  sqlite3* db = nullptr;
  sqlite3_open("NDX_CTRL", &db);
  sqlite3_stmt* st = nullptr;
  std::pair<int, int> v{-1, -1};
  if (sqlite3_prepare_v2(db, "SELECT ILPREVNDX, ILNEXTNDX FROM NDX_CTRL WHERE recno = 1", -1, &st, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    v = {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)};
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

class NextNdx : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::set_stop_handler([this](std::string_view m) {
      messages.emplace_back(m);
      if (on_stop) on_stop();
    });
  }
  void TearDown() override {
    NDX_CTRL.close();
    XferBBS.close();
    XferFile.close();
    plat::set_stop_handler(nullptr);
  }

  WorkDir dir;
  std::vector<std::string> messages;
  std::function<void()> on_stop;
};

TEST_F(NextNdx, TheFirstCallMakesTheCounterAndReturns1) {
  EXPECT_FALSE(WorkDir::exists("NDX_CTRL"));
  EXPECT_EQ(NEXTNDX(), 1);
  EXPECT_TRUE(NDX_CTRL.is_open());
  EXPECT_EQ(stored_counter(), std::make_pair(1, 2));
  EXPECT_TRUE(messages.empty());
}

TEST_F(NextNdx, NumbersFollowOnAcrossAReopen) {
  EXPECT_EQ(NEXTNDX(), 1);
  EXPECT_EQ(NEXTNDX(), 2);
  NDX_CTRL.close();  // as a new run of the program
  EXPECT_EQ(NEXTNDX(), 3);
  EXPECT_EQ(stored_counter(), std::make_pair(3, 4));
}

TEST_F(NextNdx, AResetSetsTheNextNumberAndHandsOutNone) {
  EXPECT_EQ(NEXTNDX(), 1);
  EXPECT_EQ(NEXTNDX({}, 500), 0);
  EXPECT_EQ(stored_counter(), std::make_pair(2, 500));
  EXPECT_EQ(NEXTNDX(), 500);
  EXPECT_EQ(NEXTNDX(), 501);
}

TEST_F(NextNdx, AResetOnAFreshCounter) {
  EXPECT_EQ(NEXTNDX({}, 7), 0);
  EXPECT_EQ(stored_counter(), std::make_pair(0, 7));
  EXPECT_EQ(NEXTNDX(), 7);
}

TEST_F(NextNdx, AResetBelow1StopsAndChangesNothing) {
  EXPECT_EQ(NEXTNDX(), 1);
  for (int reset : {0, -5}) {
    messages.clear();
    EXPECT_EQ(NEXTNDX({}, reset), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"NextNdx: Reset val < 1!"}));
  }
  EXPECT_EQ(NEXTNDX(), 2);
}

// The data files of a run, holding the numbers 700 (a transfer) and 900 (a
// BBS, added before it): the highest is not always in the file read last.
void files_holding_numbers() {
  XferBBS.create();
  XferBBS.clear();
  BBS.ILUNIQUE = 900;
  BBS.SBBS_ID = "MYBBS";
  XferBBS.add();
  ASSERT_EQ(plat::error_code(), plat::kNoError);
  XferFile.create();
  for (int32_t n : {650, 700}) {
    XferFile.clear();
    FIL.ILUNIQUE = n;
    FIL.SBBS_ID = "MYBBS";
    FIL.S12FNAME = "F" + std::to_string(n);
    XferFile.add();
    ASSERT_EQ(plat::error_code(), plat::kNoError);
  }
}

void counter_of(NdxCtrlRecord record) {
  NDX_CTRL.set_name("NDX_CTRL");
  NDX_CTRL.create(&record);
  NDX_CTRL.close();
}

// A counter made anew or behind the numbers in use goes on after the
// highest of them, never handing out a number a record holds; one ahead of
// them is taken as it is.
TEST_F(NextNdx, ACounterMadeAnewOrBehindGoesOnAfterTheNumbersInUse) {
  struct Case {
    const char* what;
    void (*counter)();
    int32_t first;
  } cases[] = {
      {"missing", [] {}, 901},
      {"without its record",
       [] {
         counter_of({1, 2});
         NDX_CTRL.share();
         NDX_CTRL.get_record(1);
         NDX_CTRL.erase();
         NDX_CTRL.close();
       },
       901},
      {"behind", [] { counter_of({5, 6}); }, 901},
      {"at the highest number in use", [] { counter_of({899, 900}); }, 901},
      {"wrapped past the largest number", [] { counter_of({INT32_MAX, INT32_MIN}); }, 901},
      {"ahead", [] { counter_of({1200, 1201}); }, 1201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir here;
    files_holding_numbers();
    c.counter();
    EXPECT_EQ(NEXTNDX(), c.first);
    EXPECT_EQ(NEXTNDX(), c.first + 1);
    EXPECT_EQ(stored_counter(), std::make_pair(c.first + 1, c.first + 2));
    EXPECT_TRUE(messages.empty());
    NDX_CTRL.close();
    XferBBS.close();
    XferFile.close();
  }
}

// The largest 32-bit number is never handed out nor passed: the counter
// refuses, in the stop box, and stays as it is.
TEST_F(NextNdx, ACounterAtTheLargestNumberRefusesInsteadOfWrapping) {
  counter_of({INT32_MAX - 2, INT32_MAX - 1});
  EXPECT_EQ(NEXTNDX(), INT32_MAX - 1);
  EXPECT_TRUE(messages.empty());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(NEXTNDX(), 0);
  EXPECT_EQ(messages, (std::vector<std::string>(2, "NextNdx: No number left after 2147483646!")));
  EXPECT_EQ(stored_counter(), std::make_pair(INT32_MAX - 1, INT32_MAX));
}

TEST_F(NextNdx, TheLockAndCloseFlags) {
  EXPECT_EQ(NEXTNDX(1), 1);
  EXPECT_TRUE(NDX_CTRL.is_open());
  EXPECT_EQ(NEXTNDX(0, {}, 1), 2);
  EXPECT_FALSE(NDX_CTRL.is_open());
  EXPECT_EQ(NEXTNDX(), 3);
}

// A counter file that cannot be opened: the stop box, then another attempt
// for the user who continues; the call that saw the failure hands out none.
TEST_F(NextNdx, AnOpenFailureStopsAndTriesAgain) {
  mkdir("NDX_CTRL", 0755);
  on_stop = [] { rmdir("NDX_CTRL"); };
  EXPECT_EQ(NEXTNDX(), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "NextNdx.SHARE(): ERROR()=ACCESS DENIED");
  EXPECT_EQ(messages[1].rfind("bbError=1, ERROR()=", 0), 0u) << messages[1];
  on_stop = nullptr;
  EXPECT_EQ(NEXTNDX(), 1);
}

// In a batch the counter costs no disk work, and commits with the records
// that carry its numbers.
TEST_F(NextNdx, InsideABatchTheCounterCommitsWithTheBatch) {
  XferFile.create();
  EXPECT_EQ(NEXTNDX(), 1);
  XferFile.stream();
  for (int32_t want = 2; want < 10002; ++want) ASSERT_EQ(NEXTNDX(), want);
  EXPECT_EQ(stored_counter(), std::make_pair(1, 2)) << "nothing on disk before the flush";
  XferFile.flush();
  EXPECT_EQ(stored_counter(), std::make_pair(10001, 10002));
  NDX_CTRL.close();
  EXPECT_EQ(NEXTNDX(), 10002);
}

}  // namespace
