#include "platform/keyed/key_hashes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

std::set<int32_t> matches(const plat::KeyHashes& h, uint64_t hash) {
  std::set<int32_t> seen;
  h.find(hash, [&](int32_t recno) {
    seen.insert(recno);
    return false;
  });
  return seen;
}

// Hashes that share their top bits are all offered; others never are, and
// every entry survives the growth of the table.
TEST(KeyHashes, OffersEveryEntryOfAHashThroughGrowth) {
  plat::KeyHashes h(1 << 16);
  const uint64_t same = 0xABCDEF0123456789ull;
  ASSERT_TRUE(h.insert(same, 1));
  ASSERT_TRUE(h.insert(same, 2));
  for (int32_t i = 3; i < 20000; ++i) ASSERT_TRUE(h.insert(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull, i));
  EXPECT_EQ(h.size(), 19999u);
  EXPECT_EQ(matches(h, same), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(matches(h, 4 * 0x9E3779B97F4A7C15ull), (std::set<int32_t>{4}));
  EXPECT_TRUE(matches(h, 0x1234).empty());
  // find stops at the first entry the caller accepts.
  int offered = 0;
  EXPECT_TRUE(h.find(same, [&](int32_t) { return ++offered == 1; }));
  EXPECT_EQ(offered, 1);
}

// At its limit the table takes nothing more and keeps what it has; clear()
// empties it.
TEST(KeyHashes, RefusesEntriesBeyondItsLimit) {
  plat::KeyHashes h(1024);
  EXPECT_FALSE(h.reserve(1000));
  std::vector<uint64_t> taken;
  for (uint64_t i = 1; h.insert(i * 0x9E3779B97F4A7C15ull, static_cast<int32_t>(i)); ++i)
    taken.push_back(i * 0x9E3779B97F4A7C15ull);
  EXPECT_GT(taken.size(), 300u);
  EXPECT_LE(taken.size(), 768u) << "at most 6/8 of the slots in use";
  EXPECT_LE(h.bytes(), 1024u * 8);
  for (std::size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(matches(h, taken[i]), (std::set<int32_t>{static_cast<int32_t>(i + 1)}));
  EXPECT_FALSE(h.insert(1, 0)) << "0 is no record number";
  h.clear();
  EXPECT_FALSE(h.active());
  EXPECT_TRUE(matches(h, taken[0]).empty());
}

}  // namespace
