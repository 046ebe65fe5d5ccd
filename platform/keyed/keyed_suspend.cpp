// Keys suspended in a large batch: a batch that adds many records drops the
// indexes and builds each again from sorted entries when a read needs it or
// before the commit (a key made on its first read: only at that read);
// building an index is quicker than keeping it up to date through random
// inserts. A unique key whose refusal of duplicates no other key gives
// keeps refusing them through the hashes of its values, each match compared
// with the stored record's value; its index stays when the hashes would not
// fit in their memory.
#include <malloc.h>

#include <algorithm>
#include <functional>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

namespace plat {

using namespace record_sql;

namespace {

uint64_t hash_of(const std::string& value) { return std::hash<std::string>{}(value); }

}  // namespace

void keyed::File::added_in_batch() {
  if (batch.active && ++suspension.batch_adds == std::max(keyed::kSuspendAfter, suspension.count_at_batch / 2))
    suspend_keys();
}

// First the keys that need no stand-in; then, with the cache small and its
// memory given back, the keys that need hashes, so that the batch's cache
// and the hashes never take their most memory together.
void keyed::File::suspend_keys() {
  bool all = true;
  for (bool need_hashes : {false, true}) {
    if (need_hashes) release_cache();
    for (std::size_t k = 0; k < def.keys.size(); ++k) {
      const int key = static_cast<int>(k);
      if (suspension.suspended[k] || deferrable(def, key) == need_hashes) continue;
      if (need_hashes && !hash_stored(key)) {
        all = false;
        continue;
      }
      int rc = sql::exec(db(), "DROP INDEX " + conn.schema + "." + sql::quoted(index_name(def, def.keys[k])));
      if (rc == SQLITE_OK) {
        suspension.suspended[k] = 1;
        continue;
      }
      suspension.hashed[k].clear();
      all = false;
      code_of(rc);  // a batch that SQLite rolled back has failed
    }
  }
  if (!all) cache(keyed::kBatchCacheKiB);
}

// The small cache of a file that only appends: what the batch changed so
// far is written to the file (still inside the transaction, as when the
// cache overflows), and the memory of its pages goes back to the system.
void keyed::File::release_cache() {
  cache(keyed::kAppendCacheKiB);
  if (int rc = sqlite3_db_cacheflush(db()); rc != SQLITE_OK && rc != SQLITE_BUSY) code_of(rc);
  sql::exec(db(), "PRAGMA shrink_memory");
  ::malloc_trim(0);
}

// Fills key k's hashes from every stored record: false (and no hashes) when
// they would not fit, or the records could not be read.
bool keyed::File::hash_stored(int k) {
  auto i = static_cast<std::size_t>(k);
  KeyHashes& h = suspension.hashed[i];
  h = KeyHashes(keyed::kMaxHashSlots);
  if (!h.reserve(static_cast<std::size_t>(count))) return false;
  sql::Stmt& q = st.scans[0].forward_all;  // in record order
  q.bind(1, int64_t{-1});
  std::string image(image_size(def), '\0'), value;
  auto* rec = reinterpret_cast<unsigned char*>(image.data());
  int rc;
  bool fits = true;
  while (fits && (rc = q.step()) == SQLITE_ROW) {
    load_fields(q, keyed::kFields, def, rec);
    key_identity(value, def, k, rec);
    fits = h.insert(hash_of(value), static_cast<int32_t>(q.integer(0)));
  }
  q.reset();
  if (fits && rc == SQLITE_DONE) return true;
  if (fits) code_of(rc);
  h.clear();
  return false;
}

// Key k's value in the stored record recno, as key_identity() gives it;
// empty when there is none.
int keyed::File::stored_key(int k, int32_t recno, std::string& value) {
  value.clear();
  std::string image(image_size(def), '\0');
  auto* rec = reinterpret_cast<unsigned char*>(image.data());
  int rc = read_stored(recno, rec);
  if (rc == SQLITE_ROW) key_identity(value, def, k, rec);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Before an add: the buffer's value in each hashed key and its hash, kept
// for refuse_hashed() and note_hashed(); the slot where its search begins
// starts loading.
void keyed::File::hash_adding() {
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    KeyHashes& h = suspension.hashed[k];
    if (!h.active()) continue;
    Suspension::Adding& a = suspension.adding[k];
    key_identity(a.value, def, static_cast<int>(k), buf);
    a.hash = hash_of(a.value);
    h.prefetch(a.hash);
  }
}

// kDuplicateKey when a stored record has the buffer's value in a hashed key.
int keyed::File::refuse_hashed() {
  std::string stored;
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    KeyHashes& h = suspension.hashed[k];
    if (!h.active()) continue;
    const Suspension::Adding& a = suspension.adding[k];
    int rc = SQLITE_OK;
    bool same = h.find(a.hash, [&](int32_t recno) {
      rc = stored_key(static_cast<int>(k), recno, stored);
      return rc != SQLITE_OK || stored == a.value;
    });
    if (rc != SQLITE_OK) return code_of(rc);
    if (same) return kDuplicateKey;
  }
  return kNoError;
}

// After an add: the new record's hashes. A key whose hashes no longer fit
// gets its index back.
int keyed::File::note_hashed(int32_t recno) {
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    KeyHashes& h = suspension.hashed[k];
    if (!h.active() || h.insert(suspension.adding[k].hash, recno)) continue;
    if (int rc = resume_key(static_cast<int>(k)); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Key k's index made (again) where it is not in the file: inside the
// transaction there is, or in one of its own. A shared open writes nothing:
// its reads find the records without the index, only slower. An SQLite
// result.
int keyed::File::resume_key(int k) {
  auto i = static_cast<std::size_t>(k);
  if (!suspension.suspended[i] || conn.shared) return SQLITE_OK;
  if (suspension.hashed[i].active()) {
    suspension.hashed[i].clear();
    // Random inserts into this key from now on.
    if (batch.active) cache(keyed::kBatchCacheKiB);
  }
  Session& s = Session::get();
  const std::string make = index_sql(def, def.keys[i], conn.schema);
  int rc;
  if (s.txn) {
    rc = sql::exec(db(), make);
  } else {
    // The read transaction ends first, as before any write of its own.
    if (s.end_reading() != kNoError) return SQLITE_ERROR;
    sql::Transaction t(db());
    rc = t.rc();
    if (rc == SQLITE_OK) rc = sql::exec(db(), make);
    if (rc == SQLITE_OK) rc = t.commit();
    if (rc == SQLITE_OK) suspension.unbuilt[i] = 0;
  }
  if (rc == SQLITE_OK) suspension.suspended[i] = 0;
  return rc;
}

// Before the commit: the indexes back, but those made on a first read.
int keyed::File::resume_keys() {
  for (int k = 0; k < static_cast<int>(def.keys.size()); ++k)
    if (!waits_for_read(def, k))
      if (int rc = resume_key(k); rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

// Before a rewrite, which changes key values that only the index can check.
int keyed::File::resume_hashed() {
  for (std::size_t k = 0; k < def.keys.size(); ++k)
    if (suspension.hashed[k].active())
      if (int rc = resume_key(static_cast<int>(k)); rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

void keyed::Suspension::reset(bool committed) {
  if (committed) unbuilt = suspended;
  else suspended = unbuilt;
  for (KeyHashes& h : hashed) h.clear();
}

}  // namespace plat
