// Positioning and reading in a key: the model the lists rely on, the end
// tests, stepping back, and the place of a record in a key.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "support/child_process.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

// The model the lists rely on: entries in (key value, record number) order;
// after positioning at T the first next() returns the first entry >= T and
// the first previous() the last <= T; later reads go on from the entry
// returned last.
TEST_F(KeyedFileTest, PositioningFollowsTheModel) {
  for (const char* n : {"B", "D", "F"}) add(n);  // records 1, 2, 3
  struct Case {
    const char* at;
    int32_t recno;
    bool forward;
    const char* first;
    const char* second;
  } cases[] = {
      {"D", 0, true, "D", "F"},  {"D", 0, false, "B", ""},  // (D, 0) comes before (D, 2)
      {"D", 2, true, "D", "F"},  {"D", 2, false, "D", "B"},  // the entry itself
      {"D", 3, true, "F", ""},   {"D", INT32_MAX, false, "D", "B"},
      {"C", 0, true, "D", "F"},  {"C", 0, false, "B", ""},
      {"G", 0, true, "", ""},    {"G", 0, false, "F", "D"},
      {"A", 0, false, "", ""},   {"A", 0, true, "B", "D"},
  };
  for (const Case& c : cases) {
    file.clear();
    rec.name = c.at;
    file.set(kName, c.recno);
    std::string where = std::string(c.at) + "/" + std::to_string(c.recno) + (c.forward ? " next" : " previous");
    for (const char* want : {c.first, c.second}) {
      rec.name = "-";
      c.forward ? file.next() : file.previous();
      if (*want) {
        EXPECT_EQ(error_code(), 0) << where;
        EXPECT_EQ(rec.name.str(), want) << where;
      } else {
        EXPECT_EQ(error_code(), plat::kRecordNotAvailable) << where;
        EXPECT_EQ(rec.name.str(), "-") << "a failed read leaves the buffer";
        break;
      }
    }
  }
}

TEST_F(KeyedFileTest, EndTestsLookAheadAndAFailedReadTurnsAtTheEnd) {
  for (const char* n : {"A", "B"}) add(n);
  file.clear();
  file.set(kName);
  EXPECT_FALSE(file.at_end());
  EXPECT_TRUE(file.at_start());
  file.next();
  file.next();
  EXPECT_EQ(rec.name.str(), "B");
  EXPECT_TRUE(file.at_end());  // right after the last entry
  EXPECT_FALSE(file.at_start());
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(file.pointer(), 2) << "the current record stays";
  EXPECT_TRUE(file.at_end());
  file.previous();  // after a failed next, previous returns the last
  EXPECT_EQ(rec.name.str(), "B");
  // Positioning beyond the last entry: at the end at once.
  rec.name = "\xff\xff\xff\xff\xff\xff\xff\xff";
  file.set(kName, INT32_MAX);
  EXPECT_TRUE(file.at_end());
  file.previous();
  EXPECT_EQ(rec.name.str(), "B");
}

TEST_F(KeyedFileTest, AWriteMakesTheEndTestLookAgain) {
  add("A");
  file.clear();
  file.set(kName);
  file.next();
  EXPECT_TRUE(file.at_end());
  add("B");
  file.clear();
  rec.name = "A";
  file.set(kName);
  file.next();
  EXPECT_FALSE(file.at_end());
}

// The locator and find-record: step back by the back-up count from the
// entry read, then fill the page with next().
TEST_F(KeyedFileTest, SteppingBackLandsBeforeTheEntriesSoTheFoundOneIsThird) {
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) add(n);
  struct Case {
    const char* found;
    bool by_previous;  // the locator past the end reads the last with previous()
    Names page;
  } cases[] = {
      {"E", false, {"C", "D", "E", "F"}},
      {"B", false, {"A", "B", "C", "D", "E", "F"}},
      {"A", false, {"A", "B", "C", "D", "E", "F"}},
      {"F", true, {"D", "E", "F"}},
  };
  for (const Case& c : cases) {
    file.clear();
    rec.name = c.found;
    file.set(kName, c.by_previous ? INT32_MAX : 0);
    c.by_previous ? file.previous() : file.next();
    ASSERT_EQ(rec.name.str(), c.found);
    rec.name = "-";
    file.skip(-3);
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(rec.name.str(), "-") << "a step back reads nothing";
    EXPECT_EQ(names_forward(), c.page) << c.found;
  }
  // And forward.
  file.clear();
  file.set(kName);
  file.skip(2);
  file.next();
  EXPECT_EQ(rec.name.str(), "C");
}

TEST_F(KeyedFileTest, AnEntryDeletedMeanwhileGivesWayToItsSuccessor) {
  for (const char* n : {"A", "B", "C"}) add(n);
  rec.name = "B";
  file.get(kName);
  int32_t b = file.pointer();
  file.erase();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 0);
  EXPECT_EQ(file.records(), 2);
  rec.name = "B";
  file.set(kName, b);  // the same-page step on the vanished first entry
  file.next();
  EXPECT_EQ(rec.name.str(), "C");
  file.get_record(b);
  EXPECT_EQ(error_code(), plat::kRecordNotFound);
}

TEST_F(KeyedFileTest, OrdinalIsThePlaceInTheKey) {
  for (const char* n : {"C", "A", "B"}) add(n);
  EXPECT_EQ(file.ordinal(kName), 2);  // B
  rec.name = "C";
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 3);
  file.get_record(0);
  EXPECT_EQ(file.ordinal(kName), 0);
}

TEST_F(KeyedFileTest, CountTakesTheEntriesBetweenTwoValues) {
  // KWHEN orders by when, then name: the entries of one `when` lie between
  // that value with the lowest and with the highest name.
  for (int32_t when : {1, 2, 2, 2, 3}) add(("N" + std::to_string(ids)).c_str(), 0, when);
  add("n9", 0, 2);  // a..z as A..Z, as the key compares
  auto count_when = [&](int32_t when) {
    Rec low{}, high{};
    low.when = high.when = when;
    std::memset(low.name.data, 0x00, sizeof low.name.data);
    std::memset(high.name.data, 0xFF, sizeof high.name.data);
    return file.count(kWhen, &low, &high);
  };
  file.get_record(2);
  const Rec before = rec;
  EXPECT_EQ(count_when(2), 4);
  EXPECT_EQ(count_when(1), 1);
  EXPECT_EQ(count_when(7), 0);
  // Both ends one value, every component equal.
  Rec one{};
  one.when = 2;
  one.name = "N9";
  EXPECT_EQ(file.count(kWhen, &one, &one), 1);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 2) << "the position stays";
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << "and the buffer";
  // A key with duplicates: every record number of the values counts.
  Rec zero{};
  EXPECT_EQ(file.count(kGroup, &zero, &zero), 6);
  file.close();
  EXPECT_EQ(file.count(kName, &zero, &zero), 0);
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
}

// Stepping through a list asks for the place of every record: each answer
// is the record's place, whether counted from the start or from the place
// asked for last, and a write between two questions is seen.
TEST_F(KeyedFileTest, OrdinalFollowsEveryStepJumpAndWrite) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("N" + std::to_string(i * 7919 % 1000));
  file.stream();
  for (const auto& n : names) add(n.c_str(), static_cast<int16_t>(n.size() % 3));
  file.flush();
  std::sort(names.begin(), names.end());
  file.clear();
  file.set(kName);
  for (int64_t place = 1; !file.at_end(); ++place) {
    file.next();
    ASSERT_EQ(file.ordinal(kName), place);
    ASSERT_EQ(error_code(), 0);
  }
  for (int64_t place = static_cast<int64_t>(names.size()); place > 0; --place) {
    ASSERT_EQ(file.ordinal(kName), place);
    file.previous();
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 50; ++i) {
    std::size_t at = rng() % names.size();
    file.clear();
    rec.name = names[at];
    file.get(kName);
    ASSERT_EQ(file.ordinal(kName), static_cast<int64_t>(at) + 1) << names[at];
  }
  // A record added before the current one moves it on.
  file.clear();
  rec.name = names[100];
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 101);
  add("A");
  file.clear();
  rec.name = names[100];
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 102);
  // In a key with duplicates, the place of the entry (value and number).
  file.clear();
  file.set(kGroup);
  file.next();
  file.next();
  EXPECT_EQ(file.ordinal(kGroup), 2);
}

TEST_F(KeyedFileTest, OrdinalLeavesTheErrorStateLikeEveryOperation) {
  add("A");
  EXPECT_EQ(file.ordinal(kName), 1);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.ordinal(7), 0);
  EXPECT_EQ(error_code(), plat::kBadEntry);
  file.get_record(0);
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.get_record(1);
  file.erase();
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  add("B");
  file.close();
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  // A file that another process holds: the count cannot be read.
  file.share();
  add("C");
  ChildProcess holder = hold_items_file();
  ASSERT_EQ(holder.next_report(), SQLITE_OK);
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  holder.kill();
  holder.wait();
  EXPECT_EQ(file.ordinal(kName), 2);
  EXPECT_EQ(error_code(), 0);
}

}  // namespace
