/*
 * Keeps the table at most three quarters full: insert() has reserve() grow it first, so that
 * probing always meets an empty slot and ends.
 */
#include "platform/key_hashes.h"

#include <new>
#include <utility>

namespace plat {

bool KeyHashes::reserve(std::size_t n) {
  std::size_t slots = slots_.empty() ? 1024 : slots_.size();
  int bits = slots_.empty() ? 10 : bits_;
  while (!fits(n, slots)) {
    // 768 entries fit in 1024 slots; a 769th makes them 2048, with bits 11.
    slots *= 2;
    ++bits;
  }
  if (slots > max_slots_) return false;
  if (slots == slots_.size()) return true;
  std::vector<uint64_t> old;
  try {
    old = std::exchange(slots_, std::vector<uint64_t>(slots, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // home() shifts by bits_, so it must match the new size before entries are placed.
  bits_ = bits;
  for (uint64_t s : old)
    if (s != 0) place(s);
  return true;
}

bool KeyHashes::insert(uint64_t hash, int32_t recno) {
  // A record number of 0 could make the whole slot 0, which means empty.
  if (recno <= 0 || !reserve(used_ + 1)) return false;
  place((hash >> kRecnoBits) << kRecnoBits | static_cast<uint64_t>(recno));
  ++used_;
  return true;
}

void KeyHashes::place(uint64_t slot) {
  std::size_t i = home(slot >> kRecnoBits);
  while (slots_[i] != 0) i = (i + 1) & mask();
  slots_[i] = slot;
}

void KeyHashes::clear() {
  std::vector<uint64_t>().swap(slots_);
  used_ = 0;
  bits_ = 0;
}

}  // namespace plat
