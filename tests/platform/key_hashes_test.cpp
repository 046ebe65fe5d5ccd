#include "platform/key_hashes.h"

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
  int32_t taken = 0;
  while (h.insert(static_cast<uint64_t>(taken + 1) << 40, taken + 1)) ++taken;
  EXPECT_EQ(taken, 768);
  EXPECT_EQ(matches(h, uint64_t{5} << 40), (std::set<int32_t>{5}));
  EXPECT_FALSE(h.insert(1, 0)) << "0 is no record number";
  h.clear();
  EXPECT_FALSE(h.active());
  EXPECT_TRUE(matches(h, uint64_t{5} << 40).empty());
}

}  // namespace
