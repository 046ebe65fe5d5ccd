/*
 * Adds entries to segments that grow one at a time: insert() picks one by the hash's top bits,
 * make_room() doubles and refills it when needed, and slots_ keeps the sum of sizes that the limit
 * applies to.
 */
#include "platform/keyed/key_hashes.h"

#include <algorithm>
#include <new>
#include <utility>

namespace plat {

bool KeyHashes::make_room(Segment& s, std::size_t n) {
  std::size_t size = s.slots.empty() ? kFirstSlots : s.slots.size();
  int bits = s.slots.empty() ? 4 : s.bits;
  while (!fits(n, size)) {
    size *= 2;
    ++bits;
  }
  if (size == s.slots.size()) return true;
  // home() shifts by 27 - bits, which must not go below zero.
  if (slots_ - s.slots.size() + size > max_slots_ || bits > kTopBits - kSegmentBits) return false;
  std::vector<uint64_t> old;
  try {
    // The new vector is built before the exchange, so bad_alloc leaves the segment as it was.
    old = std::exchange(s.slots, std::vector<uint64_t>(size, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  slots_ += size - old.size();
  s.bits = bits;
  for (uint64_t slot : old)
    if (slot != 0) s.place(slot);
  return true;
}

bool KeyHashes::reserve(std::size_t n) {
  // For n = 1000 this is 16 a segment, which takes 32 slots, as 16 slots hold only 12.
  const std::size_t each = n / segments_.size() + 1;
  if (!fits(each, max_slots_ / segments_.size())) return false;
  for (Segment& s : segments_)
    if (!make_room(s, std::max(each, s.used))) return false;
  return true;
}

bool KeyHashes::insert(uint64_t hash, int32_t recno) {
  if (recno <= 0) return false;
  const uint64_t top = hash >> kRecnoBits;
  Segment& s = segments_[segment_of(top)];
  if (!make_room(s, s.used + 1)) return false;
  s.place(top << kRecnoBits | static_cast<uint64_t>(recno));
  ++s.used;
  ++used_;
  return true;
}

void KeyHashes::Segment::place(uint64_t slot) {
  std::size_t i = home(slot >> kRecnoBits);
  while (slots[i] != 0) i = (i + 1) & mask();
  slots[i] = slot;
}

void KeyHashes::clear() {
  for (Segment& s : segments_) {
    // The swap frees the memory, which the vector's own clear() would keep.
    std::vector<uint64_t>().swap(s.slots);
    s.bits = 0;
    s.used = 0;
  }
  slots_ = used_ = 0;
}

}  // namespace plat
