// Batch mode: writes held in one transaction, shared by every file in batch
// mode, until the last of them is flushed; and the records held in memory
// inside it, whose rewrites cost no SQL until the commit.
#include <cstring>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

namespace plat {

using namespace record_sql;
using keyed::Session;

void keyed::File::stream() {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (batch.active) return clear_error();
  Session& s = Session::get();
  if (int code = s.begin()) return set_error(code);
  cache(keyed::kBatchCacheKiB);
  batch.active = true;
  suspension.batch_adds = 0;
  suspension.count_at_batch = count;
  ++s.batches;
  clear_error();
}

// A flush before the last reports a failure of the batch so far; the last
// one commits, or rolls back a failed batch and reports its failure.
void keyed::File::flush() {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (!batch.active) return clear_error();
  Session& s = Session::get();
  batch.active = false;
  if (--s.batches > 0) return set_error(s.failure());
  int code = s.end_batch();
  for (keyed::File* f : s.files) f->cache(keyed::kCacheKiB);
  set_error(code);
}

void keyed::File::discard() {
  if (!conn.is_open) return set_error(kFileNotOpen);
  if (!batch.active) return clear_error();
  // Failed on purpose, the batch is never committed; the failure is no
  // error of the file.
  Session::get().fail(kInvalidData);
  flush();
  clear_error();
}

// Enters (or takes out) a held record's values in its unique keys.
void keyed::File::index_held(int32_t recno, const std::string& bytes, bool enter) {
  std::string value;
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    if (!def.keys[k].unique) continue;
    key_identity(value, def, static_cast<int>(k), reinterpret_cast<const unsigned char*>(bytes.data()));
    auto& values = batch.held_by_key[k];
    if (enter) {
      values[value] = recno;
    } else if (auto it = values.find(value); it != values.end() && it->second == recno) {
      values.erase(it);
    }
  }
}

// Keeps the buffer as the held copy of record recno, found by its values
// of now: a rewrite may have changed them.
void keyed::File::hold(int32_t recno, bool stored) {
  Held& h = batch.held[recno];
  if (!h.bytes.empty()) index_held(recno, h.bytes, false);
  h = {buffer_image(), stored, false};
  index_held(recno, h.bytes, true);
}

void keyed::Batch::forget_held() {
  held.clear();
  for (auto& values : held_by_key) values.clear();
}

void keyed::File::forget_held(int32_t recno) {
  auto it = batch.held.find(recno);
  if (it == batch.held.end()) return;
  index_held(recno, it->second.bytes, false);
  batch.held.erase(it);
}

// Does the buffer hold the same key fields as a held record? Then its index
// entries stay as they are and a rewrite can wait for the commit.
bool keyed::File::same_key_fields(const std::string& held_bytes) const {
  for (const KeyDef& k : def.keys)
    for (int c : k.components) {
      const FieldDef& f = def.fields[static_cast<std::size_t>(c)];
      if (std::memcmp(buf + f.offset, held_bytes.data() + f.offset, f.size) != 0) return false;
    }
  return true;
}

// A rewrite of the current record kept in memory only: a held record,
// rewritten once in this transaction already, with its keys unchanged.
bool keyed::File::put_held() {
  auto it = batch.held.find(cursor.current);
  if (it == batch.held.end() || !it->second.stored || !same_key_fields(it->second.bytes)) return false;
  // The extra columns keep their held values but for those given.
  take_extras(it->second.bytes);
  stored_as_set();
  copy_image(it->second.bytes);
  it->second.dirty = batch.dirty = true;
  ++writes;
  return true;
}

// Before the commit: every key back, the held records written. A code.
int keyed::File::before_commit() {
  int rc = resume_keys();
  if (rc == SQLITE_OK) rc = store_held();
  return code_of(rc);
}

// Writes the held records and the file's count; an SQLite result.
int keyed::File::store_held() {
  for (auto& [recno, h] : batch.held) {
    if (!h.dirty) continue;
    int rc = bind_and_run(st.update, reinterpret_cast<const unsigned char*>(h.bytes.data()), recno, Extras::Image);
    if (rc != SQLITE_OK) return rc;
    h.dirty = false;
  }
  st.save_info.bind(1, count);
  st.save_info.bind(2, int64_t{last_recno});
  return sql::run(st.save_info);
}

}  // namespace plat
