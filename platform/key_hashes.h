// Record numbers by the hash of a key value: what stands in for a unique
// index while the index is set aside, to tell at once that a value is new.
// Open addressing with linear probing; a slot holds the hash's top 33 bits
// and a record number (1 .. 2^31 - 1), so 8 bytes an entry, and growing
// needs nothing but the slots. A match means "perhaps": the caller compares
// the stored value itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

class KeyHashes {
 public:
  // Never more than max_slots slots (a power of two).
  explicit KeyHashes(std::size_t max_slots = 0) : max_slots_(max_slots) {}

  bool active() const { return !slots_.empty(); }
  std::size_t size() const { return used_; }
  std::size_t bytes() const { return slots_.size() * sizeof(uint64_t); }

  // Makes room for n entries in all: false, and nothing changed, when they
  // would not fit in the limit or memory ran out.
  bool reserve(std::size_t n);
  // Adds an entry: false, and nothing added, when there is no room left.
  bool insert(uint64_t hash, int32_t recno);
  // Calls same(recno) for the entries whose hash may be this one, until it
  // returns true; whether one did.
  template <class Same>
  bool find(uint64_t hash, Same&& same) const {
    if (slots_.empty()) return false;
    const uint64_t top = hash >> kRecnoBits;
    for (std::size_t i = home(top);; i = (i + 1) & mask()) {
      const uint64_t s = slots_[i];
      if (s == 0) return false;
      if ((s >> kRecnoBits) == top && same(static_cast<int32_t>(s & kRecnoMask))) return true;
    }
  }
  // Forgets every entry and gives the memory back.
  void clear();

 private:
  static constexpr int kRecnoBits = 31;
  static constexpr uint64_t kRecnoMask = (uint64_t{1} << kRecnoBits) - 1;
  static constexpr int kTopBits = 64 - kRecnoBits;
  // At most this share of the slots in use (out of 8), so that probes stay short.
  static constexpr std::size_t kFullEighths = 6;

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(uint64_t top) const { return static_cast<std::size_t>(top >> (kTopBits - bits_)); }
  void place(uint64_t slot);
  bool fits(std::size_t n, std::size_t slots) const { return n <= slots / 8 * kFullEighths; }

  std::vector<uint64_t> slots_;
  std::size_t used_ = 0, max_slots_;
  int bits_ = 0;
};

}  // namespace plat
