// Positioning and reading: the position, the entries read ahead in the
// direction read last, reads by key value and by record number, and the
// place of a record in a key.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

namespace plat {
namespace {

unsigned char* image_of(std::string& record) { return reinterpret_cast<unsigned char*>(record.data()); }

// Do the values of f in low and high span every value of its type?
bool spans_all(const FieldDef& f, const unsigned char* low, const unsigned char* high) {
  auto filled = [&](const unsigned char* rec, unsigned char byte) {
    return std::all_of(rec + f.offset, rec + f.offset + f.size, [byte](unsigned char c) { return c == byte; });
  };
  switch (f.type) {
    case FieldType::String: return filled(low, 0x00) && filled(high, 0xFF);
    case FieldType::Byte: return low[f.offset] == 0 && high[f.offset] == 0xFF;
    case FieldType::Long: {
      int32_t a, b;
      std::memcpy(&a, low + f.offset, 4);
      std::memcpy(&b, high + f.offset, 4);
      return a == INT32_MIN && b == INT32_MAX;
    }
    case FieldType::Short: {
      int16_t a, b;
      std::memcpy(&a, low + f.offset, 2);
      std::memcpy(&b, high + f.offset, 2);
      return a == INT16_MIN && b == INT16_MAX;
    }
    case FieldType::Real: return false;
  }
  return false;
}

// Leaves the error state for an operation that returns a number.
int64_t failed(int code) {
  set_error(code);
  return 0;
}

}  // namespace

using namespace record_sql;
using keyed::Anchor;
using keyed::Entry;
using keyed::Position;
using keyed::ReadAhead;
using keyed::Scans;
using keyed::Session;

bool keyed::Cursor::ahead_usable(bool forward, uint64_t writes) const {
  return ahead.valid && ahead.forward == forward && ahead.writes == writes && ahead.epoch == Session::get().epoch;
}

bool keyed::Cursor::beyond(std::string_view key, int32_t recno, bool forward) const {
  if (pos.anchor != Anchor::At) return true;
  int c = pos.order < 0 ? 0 : key.compare(pos.key);
  if (c == 0) c = recno < pos.recno ? -1 : recno > pos.recno ? 1 : 0;
  return c == 0 ? pos.inclusive : forward ? c > 0 : c < 0;
}

// Reads up to want entries beyond the position into the read-ahead; an
// SQLite result.
int keyed::File::fill(bool forward, std::size_t want) {
  Position& pos = cursor.pos;
  ReadAhead& ahead = cursor.ahead;
  ahead.valid = false;
  ahead.count = ahead.next = 0;
  if (pos.anchor != (forward ? Anchor::AfterLast : Anchor::BeforeFirst)) {
    if (pos.order >= 0)
      if (int rc = resume_key(pos.order); rc != SQLITE_OK) return rc;
    Session::get().start_reading();
    bool all = pos.anchor != Anchor::At;
    Scans& sc = st.scans[static_cast<std::size_t>(pos.order + 1)];
    sql::Stmt& q = forward ? (all ? sc.forward_all : sc.forward_from) : (all ? sc.backward_all : sc.backward_from);
    // One more than wanted when an entry at the position's value may have to
    // be passed over: the entry read last, or one of a lower number.
    bool passes = !all && (!pos.inclusive || pos.recno > 0);
    auto limit = static_cast<int64_t>(want) + (passes ? 1 : 0);
    if (!all) {
      if (pos.order < 0) q.bind(1, int64_t{pos.recno});
      else bind_key(q, 1, def, pos.order, image_of(pos.image), pos.recno);
    }
    q.bind(all ? 1 : 1 + (pos.order < 0 ? 1 : key_width(def, pos.order)), limit);
    int64_t rows = 0;
    bool more = false;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      ++rows;
      auto recno = static_cast<int32_t>(q.integer(0));
      if (ahead.entries.size() == ahead.count) ahead.entries.emplace_back();
      Entry& e = ahead.entries[ahead.count];
      e.record.resize(image_size(def));
      load_fields(q, keyed::kFields, def, image_of(e.record));
      if (pos.order < 0) e.key.clear();
      else key_value(e.key, def, pos.order, image_of(e.record), recno);
      if (!cursor.beyond(e.key, recno, forward)) continue;
      if (ahead.count == want) {
        more = true;
        break;
      }
      ++ahead.count;
      e.recno = recno;
      if (!batch.held.empty())
        if (auto h = batch.held.find(recno); h != batch.held.end()) e.record = h->second.bytes;
    }
    q.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      ahead.count = 0;
      return rc;
    }
    ahead.complete = !more && rows < limit;
  } else {
    ahead.complete = true;
  }
  ahead.valid = true;
  ahead.forward = forward;
  ahead.writes = writes;
  ahead.epoch = Session::get().epoch;
  return SQLITE_OK;
}

void keyed::Cursor::position_at(const Entry& e) {
  pos.anchor = Anchor::At;
  pos.key = e.key;
  if (pos.order >= 0) pos.image = e.record;  // the key's value, for the next fill
  pos.recno = e.recno;
  pos.inclusive = false;
}

// Past an end: a read the other way returns the entry at that end.
void keyed::Cursor::position_past_end(bool forward) {
  pos.anchor = forward ? Anchor::AfterLast : Anchor::BeforeFirst;
  pos.inclusive = true;
  ahead.count = ahead.next = 0;
  ahead.complete = true;
}

// After a record was read directly or written: reading goes on from it.
void keyed::File::position_at_current() {
  cursor.pos.anchor = Anchor::At;
  cursor.pos.recno = cursor.current;
  cursor.pos.inclusive = false;
  if (cursor.pos.order < 0) {
    cursor.pos.key.clear();
  } else {
    key_value(cursor.pos.key, def, cursor.pos.order, buf, cursor.current);
    cursor.pos.image.assign(reinterpret_cast<const char*>(buf), def.record_size);
  }
  cursor.ahead.valid = false;
}

void keyed::File::set(int key, int32_t recno) {
  if (!valid_key(key)) return set_error(kBadEntry);
  cursor.pos = {key, Anchor::At, {}, std::string(reinterpret_cast<const char*>(buf), def.record_size), recno, true};
  key_value(cursor.pos.key, def, key, buf, recno);
  cursor.ahead.valid = false;
  clear_error();
}

void keyed::File::read(bool forward) {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (!cursor.ahead_usable(forward, writes) || cursor.ahead.left() == 0)
    if (int rc = fill(forward, cursor.pos.order < 0 ? keyed::kReadAheadInOrder : keyed::kReadAhead); rc != SQLITE_OK)
      return set_error(code_of(rc));
  if (cursor.ahead.left() == 0) {
    cursor.position_past_end(forward);
    return set_error(kRecordNotAvailable);
  }
  const Entry& e = cursor.ahead.entries[cursor.ahead.next++];
  load_image(e.record);
  cursor.current = e.recno;
  cursor.position_at(e);
  clear_error();
}

bool keyed::File::at_an_end(bool forward) {
  if (!conn.is_open) return true;
  if (cursor.ahead_usable(forward, writes) && (cursor.ahead.left() > 0 || cursor.ahead.complete))
    return cursor.ahead.left() == 0;
  if (int rc = fill(forward, keyed::kReadAhead); rc != SQLITE_OK) {
    code_of(rc);  // a batch that SQLite rolled back has failed; the read will tell
    return false;
  }
  return cursor.ahead.left() == 0;
}

void keyed::File::skip(int n) {
  if (!conn.is_open) return set_error(kFileNotOpen);
  bool forward = n > 0;
  auto steps = static_cast<std::size_t>(forward ? n : -n);
  if (steps == 0) return clear_error();
  if (!cursor.ahead_usable(forward, writes) || cursor.ahead.left() < steps)
    if (int rc = fill(forward, steps); rc != SQLITE_OK) return set_error(code_of(rc));
  if (cursor.ahead.left() < steps) {
    cursor.position_past_end(forward);
  } else {
    cursor.ahead.next += steps;
    cursor.position_at(cursor.ahead.entries[cursor.ahead.next - 1]);
  }
  clear_error();
}

// A look-up is a positioning on the value, with an exact match wanted.
void keyed::File::get(int key) {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (!valid_key(key)) return set_error(kBadEntry);
  bool unique = def.keys[static_cast<std::size_t>(key)].unique;
  std::string wanted;
  // A held record is found without SQL (a BBS's running totals, read once
  // for every transfer of an import).
  if (unique && Session::get().txn) {
    key_identity(wanted, def, key, buf);
    const auto& values = batch.held_by_key[static_cast<std::size_t>(key)];
    if (auto it = values.find(wanted); it != values.end()) {
      load_image(batch.held[it->second].bytes);
      cursor.current = it->second;
      position_at_current();
      return clear_error();
    }
  }
  key_value(wanted, def, key, buf, 0);
  Position saved = std::move(cursor.pos);
  cursor.pos = {key, Anchor::At, wanted, std::string(reinterpret_cast<const char*>(buf), def.record_size), 0, true};
  if (!unique) wanted.resize(wanted.size() - 4);  // any record number
  int rc = fill(true, 1);
  cursor.pos = std::move(saved);
  cursor.ahead.valid = false;
  if (rc != SQLITE_OK) return set_error(code_of(rc));
  std::string_view found = cursor.ahead.count ? std::string_view(cursor.ahead.entries[0].key) : std::string_view{};
  if (!unique && found.size() >= 4) found.remove_suffix(4);
  if (cursor.ahead.count == 0 || found != wanted) return set_error(kRecordNotFound);
  load_image(cursor.ahead.entries[0].record);
  cursor.current = cursor.ahead.entries[0].recno;
  position_at_current();
  clear_error();
}

void keyed::File::get_record(int32_t recno) {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (recno == 0) {
    cursor.current = 0;
    return clear_error();
  }
  Session& s = Session::get();
  bool keep = keyless() && s.txn;
  if (s.txn) {
    if (auto it = batch.held.find(recno); it != batch.held.end()) {
      load_image(it->second.bytes);
      cursor.current = recno;
      position_at_current();
      return clear_error();
    }
  }
  s.start_reading();
  std::string image(image_size(def), '\0');
  int rc = read_stored(recno, image_of(image));
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return set_error(code_of(rc));
  if (rc == SQLITE_DONE) return set_error(kRecordNotFound);
  load_image(image);
  if (keep) hold(recno, false);
  cursor.current = recno;
  position_at_current();
  clear_error();
}

int keyed::File::read_stored(int32_t recno, unsigned char* image) {
  sql::Stmt& q = st.by_recno;
  q.bind(1, int64_t{recno});
  int rc = q.step();
  if (rc == SQLITE_ROW) load_fields(q, keyed::kFields, def, image);
  q.reset();
  return rc;
}

// The entries before the current record's value in the key, plus one. A
// COUNT over the index up to that value; a place near the one found last
// (the next or the previous record of a list) is counted from it, so that
// stepping through a list costs the same at any place.
int64_t keyed::File::ordinal(int key) {
  if (!conn.is_open) return failed(kFileNotOpen);
  if (!valid_key(key)) return failed(kBadEntry);
  const int32_t current = cursor.current;
  if (current == 0) return failed(kRecordNotAvailable);
  if (int rc = resume_key(key); rc != SQLITE_OK) return failed(code_of(rc));
  Session& s = Session::get();
  s.start_reading();
  auto k = static_cast<std::size_t>(key);
  // The value as stored: the buffer may have been changed since the read.
  std::string value, image(image_size(def), '\0');
  int rc = read_stored(current, image_of(image));
  if (rc == SQLITE_DONE) return failed(kRecordNotFound);
  if (rc != SQLITE_ROW) return failed(code_of(rc));
  key_value(value, def, key, image_of(image), current);

  keyed::OrdinalMemo& place = cursor.place;
  int64_t n = 0;
  if (place.valid && place.key == key && place.writes == writes && place.epoch == s.epoch) {
    int c = value.compare(place.value);  // byte order, the shorter first on a tie
    if (c == 0) {
      n = place.ordinal;
    } else {
      sql::Stmt& q = st.between[k];
      const int width = key_width(def, key);
      bind_key(q, 1, def, key, image_of(c > 0 ? place.image : image), c > 0 ? place.recno : current);
      bind_key(q, 1 + width, def, key, image_of(c > 0 ? image : place.image), c > 0 ? current : place.recno);
      q.bind(1 + 2 * width, int64_t{keyed::kOrdinalStep});
      rc = q.step();
      int64_t between = rc == SQLITE_ROW ? q.integer(0) : 0;
      q.reset();
      if (rc != SQLITE_ROW) return failed(code_of(rc));
      if (between < keyed::kOrdinalStep) n = place.ordinal + (c > 0 ? between + 1 : -(between + 1));
    }
  }
  if (n <= 0) {
    sql::Stmt& q = st.before[k];
    bind_key(q, 1, def, key, image_of(image), current);
    rc = q.step();
    n = rc == SQLITE_ROW ? q.integer(0) + 1 : 0;
    q.reset();
    if (rc != SQLITE_ROW) return failed(code_of(rc));
  }
  place = {true, key, std::move(value), std::move(image), current, n, writes, s.epoch};
  clear_error();
  return n;
}

int64_t keyed::File::count_within(int key, const unsigned char* low, const unsigned char* high) {
  if (!conn.is_open) return failed(kFileNotOpen);
  if (!valid_key(key)) return failed(kBadEntry);
  if (int rc = resume_key(key); rc != SQLITE_OK) return failed(code_of(rc));
  Session::get().start_reading();
  // Members equal at both ends are an equality, which the index alone
  // settles; only the rest is compared entry by entry. A one-value key's
  // range is one range of its bytes, whatever its ends share.
  const KeyDef& k = def.keys[static_cast<std::size_t>(key)];
  std::size_t prefix = 0;
  while (!k.one_value && prefix < k.components.size()) {
    const FieldDef& f = def.fields[static_cast<std::size_t>(k.components[prefix])];
    if (std::memcmp(low + f.offset, high + f.offset, f.size) != 0) break;
    ++prefix;
  }
  // Members whose two ends are the lowest and highest values there are bound
  // nothing; when all the rest are so, the equal members alone decide.
  bool all = !k.one_value;
  for (std::size_t i = prefix; all && i < k.components.size(); ++i)
    all = spans_all(def.fields[static_cast<std::size_t>(k.components[i])], low, high);
  sql::Stmt& q = (all ? st.within_all : st.within)[static_cast<std::size_t>(key)][prefix];
  bind_key(q, 1, def, key, low, 0);
  bind_key(q, 1 + key_width(def, key), def, key, high, INT32_MAX);
  int rc = q.step();
  int64_t n = rc == SQLITE_ROW ? q.integer(0) : 0;
  q.reset();
  if (rc != SQLITE_ROW) return failed(code_of(rc));
  clear_error();
  return n;
}

}  // namespace plat
