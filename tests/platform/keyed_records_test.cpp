// Records in a keyed file: adding, reading back, rewriting and erasing
// them, the keys that refuse duplicates, and the file opened and closed.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

// An empty file counts as being at both ends at once, and a read either way fails with the same
// code, both by key and in record order, which a set without arguments selects. No read leaves a
// current record, so the pointer stays 0.
TEST_F(KeyedFileTest, AnEmptyFileIsAtBothEndsAndReadsGive33) {
  EXPECT_EQ(file.records(), 0);
  file.set(kName);
  EXPECT_TRUE(file.at_end());
  EXPECT_TRUE(file.at_start());
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.previous();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.set();
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(file.pointer(), 0);
}

TEST_F(KeyedFileTest, RecordsComeBackInKeyOrderAndInTheOrderOfAdding) {
  for (const char* n : {"PEAR", "apple", "Fig", "banana"}) add(n);
  EXPECT_EQ(file.records(), 4);
  file.set();
  EXPECT_EQ(names_forward(), (Names{"PEAR", "apple", "Fig", "banana"}));
  // The buffer positions a key, so it is blanked first; otherwise the walk would start at the name
  // left by the last read.
  file.clear();
  file.set(kName);
  // Letters compare as upper case. By raw bytes, "Fig" and "PEAR" would come before "apple".
  EXPECT_EQ(names_forward(), (Names{"apple", "banana", "Fig", "PEAR"}));
  // Record numbers are the order of adding.
  rec.name = "Fig";
  file.get(kName);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 3);
  EXPECT_EQ(rec.id, 3);
}

TEST_F(KeyedFileTest, EveryFieldAndByteComesBackAsStored) {
  file.clear();
  rec.id = -123456;
  // Eight bytes with a NUL, two above 0x7F and blanks both inside and at the end; memcpy carries
  // the NUL, where a C string would stop.
  std::memcpy(rec.name.data, "A\0\xff\x80 z  ", 8);
  rec.group = -32768;
  rec.tag = 255;
  rec.total = 9007199254740993.0 - 1;  // 2^53, beyond any 32-bit total
  rec.when = INT32_MAX;
  // The copy is taken before the add, because the clear and the read below overwrite the buffer.
  // The record is packed, so memcmp meets no padding.
  Rec stored = rec;
  file.add();
  ASSERT_EQ(error_code(), 0);
  file.clear();
  file.get_record(1);
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(std::memcmp(&rec, &stored, sizeof rec), 0);
}

TEST_F(KeyedFileTest, ClearSetsBlanksAndZeros) {
  // A non-zero pattern in every byte, so that no field passes by already holding its cleared
  // value.
  std::memset(&rec, 0x55, sizeof rec);
  file.clear();
  EXPECT_EQ(rec.name.view(), "        ");
  EXPECT_EQ(rec.id, 0);
  EXPECT_EQ(rec.group, 0);
  EXPECT_EQ(rec.tag, 0);
  EXPECT_EQ(double{rec.total}, 0.0);  // copies: the record is packed
  EXPECT_EQ(int32_t{rec.when}, 0);
}

TEST_F(KeyedFileTest, AUniqueKeyRefusesADuplicateAndStoresNothing) {
  add("apple", 1, 10);
  // Group and date differ from the first record's, so only the name key can refuse this one.
  EXPECT_EQ(add("APPLE", 2, 20), 0);  // same name, other case
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  EXPECT_EQ(plat::error_text(), "CREATES DUPLICATE KEY");
  // The number is 2, as the refused add used none up. Sharing 10 with "apple" is allowed, since
  // that key also holds the name.
  EXPECT_EQ(add("cherry", 3, 10), 2);
  EXPECT_EQ(add("CHERRY ", 3, 30), 0);  // trailing blank: the same value
  EXPECT_EQ(file.records(), 2);
  // Nothing of the refused records is in any key.
  file.clear();
  file.set(kGroup);
  std::vector<int> groups;
  while (!file.at_end()) {
    file.next();
    groups.push_back(rec.group);
  }
  // A leftover entry of a refused add would show here as a 2 or a second 3.
  EXPECT_EQ(groups, (std::vector<int>{1, 3}));
}

TEST_F(KeyedFileTest, AKeyWithDuplicatesTakesAnyNumberInRecordOrder) {
  for (int i = 0; i < 50; ++i) add(("n" + std::to_string(i)).c_str(), 7);
  file.clear();
  rec.group = 7;
  file.set(kGroup);
  std::vector<int32_t> numbers;
  while (!file.at_end()) {
    file.next();
    numbers.push_back(file.pointer());
  }
  ASSERT_EQ(numbers.size(), 50u);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // Positioning on the value and a record number finds that very entry.
  file.set(kGroup, 31);
  file.next();
  EXPECT_EQ(file.pointer(), 31);
  file.set(kGroup, 31);
  file.previous();
  EXPECT_EQ(file.pointer(), 31);
}

TEST_F(KeyedFileTest, ReadOfRecordZeroLeavesNoCurrentRecord) {
  add("A");
  file.get_record(0);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 0);
  EXPECT_EQ(rec.name.str(), "A") << "the buffer stays";
  file.put();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.erase();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  // So the form's write adds: and a copy is a duplicate of its original.
  EXPECT_TRUE(file.duplicate(kName));
  EXPECT_EQ(error_code(), 0);
}

TEST_F(KeyedFileTest, DuplicateTestLeavesTheCurrentRecordOut) {
  add("A", 0, 5);
  add("B", 0, 6);
  EXPECT_FALSE(file.duplicate(kName)) << "its own entry is no duplicate";
  rec.name = "a";
  EXPECT_TRUE(file.duplicate(kName));
  EXPECT_FALSE(file.duplicate(kWhen));  // (6, "a") is free
  rec.when = 5;
  // (5, "a") now meets the first record's (5, "A").
  EXPECT_TRUE(file.duplicate(kWhen));
  EXPECT_FALSE(file.duplicate(kGroup)) << "a key with duplicates has none";
}

TEST_F(KeyedFileTest, ARewriteMovesTheKeysOrFailsWholly) {
  add("A", 1);
  add("B", 2);
  rec.name = "Z";
  rec.group = 9;
  // The add left "B" as the current record, so this rewrites record 2, and its old name must leave
  // the key.
  file.put();
  EXPECT_EQ(error_code(), 0);
  file.clear();
  file.set(kName);
  EXPECT_EQ(names_forward(), (Names{"A", "Z"}));
  // A rewrite onto another record's key changes nothing.
  rec.name = "Z";
  file.get(kName);
  rec.name = "A";
  rec.group = 5;
  file.put();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  // Reading again replaces the refused "A" and 5 in the buffer with what the file really holds.
  file.get_record(2);
  EXPECT_EQ(rec.name.str(), "Z");
  EXPECT_EQ(rec.group, 9);
}

TEST_F(KeyedFileTest, NumbersAndCountSurviveAReopenAndAreNeverGivenTwice) {
  add("A");
  add("B");
  add("C");
  file.erase();  // the highest
  file.close();
  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 2);
  // Two records remain and number 3 is free, yet the next is 4: the highest number given is kept
  // in the file, not derived from the records present.
  EXPECT_EQ(add("D"), 4);
}

TEST_F(KeyedFileTest, AShellCanReadTheFieldsByName) {
  file.clear();
  rec.name = "apple";
  rec.total = 1.5;
  rec.when = 42;
  file.add();
  file.close();
  Shell shell("ITEMS.DAT");
  // The name is stored without its trailing blanks, or they would show before the first bar.
  EXPECT_EQ(shell.value("SELECT NAME || '|' || TOTAL || '|' || WHEN_ FROM Items"), "apple|1.5|42");
  file.open();
}

TEST_F(KeyedFileTest, SecondOpenGives51AndChangesNothing) {
  add("A");
  add("B");
  file.clear();
  file.set(kName);
  file.next();
  file.open();
  EXPECT_EQ(error_code(), plat::kFileAlreadyOpen);
  EXPECT_EQ(plat::error_text(), "FILE ALREADY OPEN");
  EXPECT_EQ(file.pointer(), 1);
  EXPECT_EQ(rec.name.str(), "A");
  // Reading "B" shows that the refused open kept the position in the key as well as the buffer.
  file.next();
  EXPECT_EQ(rec.name.str(), "B");
}

TEST_F(KeyedFileTest, AClosedFileRefusesWork) {
  file.close();
  file.next();
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  file.add();
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  // True on a closed file too, so a loop that reads until the end stops.
  EXPECT_TRUE(file.at_end());
  file.close();
  EXPECT_EQ(error_code(), 0) << "a second close does nothing";
  file.open();
}

TEST_F(KeyedFileTest, CreateReplacesAnOldFileAndCanHoldAFirstRecord) {
  add("A");
  Rec first{};
  first.name = "FIRST";
  file.create(&first);
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 1);
  file.get_record(1);
  EXPECT_EQ(rec.name.str(), "FIRST");
  // Numbering starts anew with the file: the first record took 1.
  EXPECT_EQ(add("N"), 2);
}

}  // namespace
