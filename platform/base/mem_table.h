// Memory tables: ordered in-memory lists of entries. Operations leave the
// error state (8 when memory runs out, kBadEntry for a position outside the
// table or a delete with nothing read).
#pragma once
#include <cstddef>
#include <new>
#include <vector>

#include "platform/base/error.h"

namespace plat {

template <class Entry>
class MemTable {
 public:
  // Inserts at 1-based position pos (0 or past the end: at the end).
  // The table is unchanged when memory runs out.
  void insert(const Entry& e, std::size_t pos = 0) {
    try {
      if (pos == 0 || pos > entries_.size()) entries_.push_back(e);
      else entries_.insert(entries_.begin() + static_cast<long>(pos - 1), e);
    } catch (const std::bad_alloc&) {
      set_error(kInsufficientMemory);
      return;
    }
    clear_error();
    read_ = 0;
  }
  // Reads entry n (1-based) into e; e is unchanged when there is none.
  bool get(std::size_t n, Entry& e) {
    if (n < 1 || n > entries_.size()) { set_error(kBadEntry); return false; }
    clear_error();
    e = entries_[n - 1];
    read_ = n;
    return true;
  }
  // Deletes the entry read last.
  bool erase_read() {
    if (read_ == 0 || read_ > entries_.size()) { set_error(kBadEntry); return false; }
    clear_error();
    entries_.erase(entries_.begin() + static_cast<long>(read_ - 1));
    read_ = 0;
    return true;
  }
  void clear() { entries_.clear(); read_ = 0; clear_error(); }
  std::size_t count() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
  std::size_t read_ = 0;
};

}  // namespace plat
