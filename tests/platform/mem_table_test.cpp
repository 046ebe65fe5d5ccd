// Memory tables: the page table of the lists. Entries go in at a position or
// at the end, are read by number, and the one read last can be deleted;
// each operation leaves the error state.
#include "platform/base/mem_table.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/base/error.h"

namespace {

using plat::error_code;

// An entry whose copy can be made to run out of memory.
struct Entry {
  int id = 0;
  static inline bool out_of_memory = false;

  Entry() = default;
  explicit Entry(int n) : id(n) {}
  Entry(const Entry& other) : id(other.id) {
    if (out_of_memory) throw std::bad_alloc();
  }
  Entry(Entry&&) noexcept = default;
  Entry& operator=(const Entry&) = default;
  Entry& operator=(Entry&&) noexcept = default;
};

using Table = plat::MemTable<Entry>;

// The ids in table order, read one by one.
std::vector<int> ids(Table& t) {
  std::vector<int> out;
  Entry e;
  for (std::size_t n = 1; n <= t.count(); ++n) {
    EXPECT_TRUE(t.get(n, e));
    out.push_back(e.id);
  }
  return out;
}

TEST(MemTable, InsertsAtAPositionOrAtTheEnd) {
  struct Step {
    int id;
    std::size_t pos;
    std::vector<int> after;
  };
  const Step steps[] = {
      {1, 0, {1}},              // 0: at the end
      {2, 1, {2, 1}},           // before the first
      {3, 2, {2, 3, 1}},        // in the middle
      {4, 3, {2, 3, 4, 1}},     // before the last
      {5, 5, {2, 3, 4, 1, 5}},  // one past the last: at the end
      {6, 99, {2, 3, 4, 1, 5, 6}},
      {7, 0, {2, 3, 4, 1, 5, 6, 7}},
  };
  Table t;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    plat::set_error(plat::kRecordNotFound);
    t.insert(Entry(s.id), s.pos);
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(t.count(), s.after.size());
    EXPECT_EQ(ids(t), s.after);
  }
}

TEST(MemTable, GetReadsEntryNOrLeavesNoSuchEntry) {
  Table t;
  for (int id : {10, 20, 30}) t.insert(Entry(id));
  struct Case {
    std::size_t n;
    bool found;
    int id;  // what e holds afterwards (it starts as -1)
  };
  const Case cases[] = {{1, true, 10}, {3, true, 30}, {2, true, 20}, {0, false, -1}, {4, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Entry e(-1);
    EXPECT_EQ(t.get(c.n, e), c.found);
    EXPECT_EQ(e.id, c.id);
    EXPECT_EQ(error_code(), c.found ? 0 : int{plat::kBadEntry});
  }
  EXPECT_EQ(plat::error_text(), "NO SUCH ENTRY");
  EXPECT_EQ(t.count(), 3u) << "reading takes nothing out";

  Entry e;
  Table empty;
  EXPECT_FALSE(empty.get(1, e));
  EXPECT_EQ(error_code(), plat::kBadEntry);
}

TEST(MemTable, EraseDeletesTheEntryReadLastOnce) {
  Table t;
  for (int id : {1, 2, 3, 4}) t.insert(Entry(id));
  Entry e;
  ASSERT_TRUE(t.get(2, e));
  EXPECT_TRUE(t.erase_read());
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(ids(t), (std::vector<int>{1, 3, 4}));  // reads entry 3 last

  EXPECT_TRUE(t.erase_read()) << "the last entry, read by ids()";
  EXPECT_EQ(ids(t), (std::vector<int>{1, 3}));

  // The first entry, as a full page table drops its top line.
  ASSERT_TRUE(t.get(1, e));
  EXPECT_TRUE(t.erase_read());
  EXPECT_FALSE(t.erase_read()) << "nothing read since the delete";
  EXPECT_EQ(error_code(), plat::kBadEntry);
  EXPECT_EQ(ids(t), (std::vector<int>{3}));
}

TEST(MemTable, NothingToEraseWithoutAReadSinceTheTableChanged) {
  Entry e;
  Table t;
  EXPECT_FALSE(t.erase_read()) << "an empty table";
  EXPECT_EQ(error_code(), plat::kBadEntry);

  for (int id : {1, 2}) t.insert(Entry(id));
  EXPECT_FALSE(t.erase_read()) << "nothing read yet";
  ASSERT_TRUE(t.get(1, e));
  t.insert(Entry(9), 1);  // the entry read has moved
  EXPECT_FALSE(t.erase_read());
  EXPECT_EQ(error_code(), plat::kBadEntry);

  ASSERT_TRUE(t.get(2, e));
  EXPECT_FALSE(t.get(7, e));
  EXPECT_TRUE(t.erase_read()) << "a failed read leaves the entry read before";
  EXPECT_EQ(ids(t), (std::vector<int>{9, 2}));
}

TEST(MemTable, ClearEmptiesTheTableAndItsErrorState) {
  Table t;
  for (int id : {1, 2, 3}) t.insert(Entry(id));
  Entry e;
  ASSERT_TRUE(t.get(3, e));
  EXPECT_FALSE(t.get(4, e));
  t.clear();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(t.count(), 0u);
  EXPECT_FALSE(t.get(1, e));
  EXPECT_FALSE(t.erase_read()) << "the entry read went with the rest";

  t.insert(Entry(5));
  EXPECT_EQ(ids(t), (std::vector<int>{5}));
}

TEST(MemTable, RunningOutOfMemoryGives8AndChangesNothing) {
  Table t;
  for (int id : {1, 2}) t.insert(Entry(id));
  for (std::size_t pos : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(pos);
    Entry::out_of_memory = true;
    t.insert(Entry(3), pos);
    Entry::out_of_memory = false;
    EXPECT_EQ(error_code(), plat::kInsufficientMemory);
    EXPECT_EQ(plat::error_text(), "INSUFFICIENT MEMORY");
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2}));
  }
}

}  // namespace
