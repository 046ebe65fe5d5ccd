// Record numbers by the hash of a key value: what stands in for a unique
// index while the index is set aside, to tell at once that a value is new.
// A slot holds the hash's top 33 bits and a record number (1 .. 2^31 - 1),
// 8 bytes an entry. The slots lie in 64 segments chosen by the hash's top
// bits, each an open-addressing table with linear probing that doubles on
// its own, so that growing never needs more than 1/64 of the table twice.
// A match means "perhaps": the caller compares the stored value itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

class KeyHashes {
 public:
  // Never more than max_slots slots in all.
  explicit KeyHashes(std::size_t max_slots = 0) : max_slots_(max_slots) {}

  bool active() const { return slots_ != 0; }
  std::size_t size() const { return used_; }
  std::size_t bytes() const { return slots_ * sizeof(uint64_t); }

  // Makes room for about n entries in all: false when they would not fit
  // in the limit or memory ran out.
  bool reserve(std::size_t n);
  // Adds an entry: false, and nothing added, when there is no room left.
  bool insert(uint64_t hash, int32_t recno);
  // Starts loading the slot where a search for hash begins, so that a
  // find() a little later need not wait for memory.
  void prefetch(uint64_t hash) const {
    const uint64_t top = hash >> kRecnoBits;
    const Segment& s = segments_[segment_of(top)];
    if (!s.slots.empty()) __builtin_prefetch(&s.slots[s.home(top)]);
  }
  // Calls same(recno) for the entries whose hash may be this one, until it
  // returns true; whether one did.
  template <class Same>
  bool find(uint64_t hash, Same&& same) const {
    const uint64_t top = hash >> kRecnoBits;
    const Segment& s = segments_[segment_of(top)];
    if (s.slots.empty()) return false;
    for (std::size_t i = s.home(top);; i = (i + 1) & s.mask()) {
      const uint64_t slot = s.slots[i];
      if (slot == 0) return false;
      if ((slot >> kRecnoBits) == top && same(static_cast<int32_t>(slot & kRecnoMask))) return true;
    }
  }
  // Forgets every entry and gives the memory back.
  void clear();

 private:
  static constexpr int kRecnoBits = 31;
  static constexpr uint64_t kRecnoMask = (uint64_t{1} << kRecnoBits) - 1;
  static constexpr int kTopBits = 64 - kRecnoBits;
  static constexpr int kSegmentBits = 6;
  static constexpr std::size_t kFirstSlots = 16;  // a segment's first size
  // At most this share of a segment's slots in use (out of 8), so that
  // probes stay short.
  static constexpr std::size_t kFullEighths = 6;

  struct Segment {
    std::vector<uint64_t> slots;
    int bits = 0;  // slots.size() is 2^bits
    std::size_t used = 0;
    std::size_t mask() const { return slots.size() - 1; }
    // The hash bits below the segment's choose the home slot.
    std::size_t home(uint64_t top) const {
      return static_cast<std::size_t>(top >> (kTopBits - kSegmentBits - bits)) & mask();
    }
    void place(uint64_t slot);
  };

  static std::size_t segment_of(uint64_t top) { return static_cast<std::size_t>(top >> (kTopBits - kSegmentBits)); }
  static bool fits(std::size_t n, std::size_t slots) { return n <= slots / 8 * kFullEighths; }
  // Makes segment s hold n entries; false when it cannot.
  bool make_room(Segment& s, std::size_t n);

  std::array<Segment, std::size_t{1} << kSegmentBits> segments_;
  std::size_t slots_ = 0, used_ = 0, max_slots_;
};

}  // namespace plat
