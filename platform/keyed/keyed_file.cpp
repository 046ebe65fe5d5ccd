// Keyed files on SQLite: the interface of platform/keyed/keyed_file.h, and the
// single writes. The jobs behind it live in units of their own; see
// platform/keyed/keyed_file_impl.h.
#include "platform/keyed/keyed_file.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

namespace plat {

using namespace record_sql;
using keyed::Session;

namespace {
// One wait, in milliseconds, serves both the flock calls and SQLite's own busy timeout.
int g_busy_wait_ms = 250;
}  // namespace

int keyed::busy_wait_ms() { return g_busy_wait_ms; }

void set_busy_wait(std::chrono::milliseconds wait) {
  // File locks read the new value at their next wait, but SQLite keeps a timeout in each
  // connection, so a connection that is already there must be told here.
  g_busy_wait_ms = static_cast<int>(wait.count());
  if (sqlite3* db = Session::get().db()) sqlite3_busy_timeout(db, g_busy_wait_ms);
}

// The record buffer stays the caller's: only its address is kept, and it must hold at least
// record_size bytes for as long as this object uses it. Extras and the values to store have one
// slot per extra column, batch and suspension one per key.
keyed::File::File(const FileDef& d, void* b, std::string n)
    : def(d), buf(static_cast<unsigned char*>(b)), name(std::move(n)), extras(d.extras.size(), 0),
      to_store(d.extras.size()), blank(d.record_size, '\0'), batch(d.keys.size()), suspension(d.keys.size()) {
  // The blank record starts as zero bytes, which is 0 for the number fields; only STRING ranges
  // are overwritten with spaces. clear() can then be a plain copy.
  for (const FieldDef& f : def.fields)
    if (f.type == FieldType::String) blank.replace(f.offset, f.size, f.size, ' ');
}

std::string keyed::File::buffer_image() const {
  std::string image;
  copy_image(image);
  return image;
}

// An image is the record's bytes followed directly by the extras as native 64-bit numbers. With a
// record_size of 100 and two extras it is 116 bytes long, the second extra starting at byte 108.
// bind_record() and take_extras() rely on this same layout.
void keyed::File::copy_image(std::string& into) const {
  into.assign(reinterpret_cast<const char*>(buf), def.record_size);
  if (!extras.empty()) into.append(reinterpret_cast<const char*>(extras.data()), sizeof(int64_t) * extras.size());
}

// The image must hold the extras after its record. They are copied with memcpy because record_size
// need not be a multiple of eight.
void keyed::File::take_extras(const std::string& image) {
  if (!extras.empty()) std::memcpy(extras.data(), image.data() + def.record_size, sizeof(int64_t) * extras.size());
}

// Values waiting to be stored are dropped with the load, so that one set for the previous record
// can't end up in this one.
void keyed::File::load_image(const std::string& image) {
  std::memcpy(buf, image.data(), def.record_size);
  take_extras(image);
  forget_to_store();
}

void keyed::File::forget_to_store() { std::fill(to_store.begin(), to_store.end(), std::nullopt); }

// ---- Writing ----

// Binds a record image with its number to an insert or an update; an
// SQLite result.
int keyed::File::bind_record(sql::Stmt& q, const unsigned char* rec, int32_t recno, Extras from) {
  // Parameter 1 is the record number, the fields follow from 2, then the extras in definition
  // order: with five fields the first extra is parameter 7. Insert and update statements must both
  // number their parameters this way.
  if (!q.ok()) return q.rc();
  q.bind(1, int64_t{recno});
  bind_fields(q, 2, def, rec);
  int i = 2 + static_cast<int>(def.fields.size());
  for (std::size_t x = 0; x < def.extras.size(); ++x, ++i) {
    if (from == Extras::Image) {
      int64_t v;
      // Here rec must be a full image with its extras behind the record; for the other modes the
      // bare record is enough.
      std::memcpy(&v, rec + def.record_size + sizeof v * x, sizeof v);
      q.bind(i, v);
    } else if (from == Extras::ToStore && to_store[x]) {
      q.bind(i, *to_store[x]);
    } else {
      // Null stands for "no value given", and must be bound explicitly because a reused statement
      // would otherwise keep the value of its previous run.
      q.bind_null(i);
    }
  }
  return SQLITE_OK;
}

int keyed::File::bind_and_run(sql::Stmt& q, const unsigned char* rec, int32_t recno, Extras from) {
  int rc = bind_record(q, rec, recno, from);
  return rc == SQLITE_OK ? sql::run(q) : rc;
}

// After a write that stored the values to store: they are the stored ones.
void keyed::File::stored_as_set() {
  // The values are copied before they are forgotten; columns that were given none keep what extras
  // already holds.
  for (std::size_t x = 0; x < extras.size(); ++x)
    if (to_store[x]) extras[x] = *to_store[x];
  forget_to_store();
}

// Runs one write: inside the batch transaction, or as a transaction of its
// own that is on disk when this returns. op(added) does the SQL, returns an
// SQLite result and tells how many records it added (1) or removed (-1);
// count and highest record number follow only when everything succeeded.
// A code.
template <class Op>
int keyed::File::write(Op&& op) {
  // The batch transaction is ensured first, because s.txn then decides who commits. Within a batch
  // the record count is not saved here and the file is only marked dirty; otherwise the record
  // change and the saved count go into one commit.
  Session& s = Session::get();
  if (int code = s.ensure_batch_transaction()) return code;
  int64_t added = 0;
  if (s.txn) {
    if (int rc = op(added); rc != SQLITE_OK) return code_of(rc);
    batch.dirty = true;
  } else {
    if (int code = s.end_reading()) return code;
    sql::Transaction t(db());
    if (t.rc() != SQLITE_OK) return code_of(t.rc());
    int rc = op(added);
    if (rc == SQLITE_OK) {
      // With 10 records and highest number 12, an add saves 11 and 13, an erase 9 and 12. Erasing
      // never lowers the highest number, so a record number is not given out twice.
      st.save_info.bind(1, count + added);
      st.save_info.bind(2, int64_t{last_recno + (added > 0 ? 1 : 0)});
      rc = sql::run(st.save_info);
    }
    if (rc == SQLITE_OK) rc = t.commit();
    if (rc != SQLITE_OK) {
      // The first failure is what the caller gets; a failing rollback is reported only if the
      // first one maps to no error.
      int code = code_of(rc);
      if (int r = t.rollback(); r != SQLITE_OK && code == kNoError) code = code_of(r);
      return code;
    }
  }
  // The counters in memory move only past every failure return, so after a failed write they still
  // describe the file as it was before.
  count += added;
  if (added > 0) ++last_recno;
  ++writes;
  return kNoError;
}

// ---- KeyedFile ----

KeyedFile::KeyedFile(const FileDef& def, void* buffer, std::string name)
    : impl_(std::make_unique<Impl>(def, buffer, std::move(name))) {}

// Closing sets the error state, so destroying a file object replaces whatever code was there.
KeyedFile::~KeyedFile() { close(); }

void KeyedFile::set_name(std::string name) { impl_->name = std::move(name); }
const std::string& KeyedFile::name() const { return impl_->name; }

void KeyedFile::open() { impl_->open_file(false); }
void KeyedFile::share() { impl_->open_file(true); }
bool KeyedFile::is_open() const { return impl_->conn.is_open; }

void KeyedFile::create() { create(nullptr); }

// The open file is let go before it is replaced, and a failure to do so leaves it unreplaced. The
// descriptor from replace_with() is handed on to attach(), which takes over its ownership.
void KeyedFile::create(const void* first_record) {
  Impl& m = *impl_;
  if (m.conn.is_open)
    if (int code = m.detach()) return set_error(code);
  UniqueFd created;
  if (int code = m.replace_with(first_record, false, created)) return set_error(code);
  set_error(m.attach(std::move(created)));
}

void KeyedFile::build() {
  Impl& m = *impl_;
  if (m.conn.is_open)
    if (int code = m.detach()) return set_error(code);
  UniqueFd created;
  if (int code = m.replace_with(nullptr, true, created)) return set_error(code);
  set_error(m.attach(std::move(created)));
}

std::string KeyedFile::check() {
  Impl& m = *impl_;
  if (!m.conn.is_open) {
    set_error(kFileNotOpen);
    return {};
  }
  std::string finding;
  set_error(m.check(finding));
  return finding;
}

void KeyedFile::close() {
  Impl& m = *impl_;
  if (!m.conn.is_open) return clear_error();
  // flush() reports through the error state, so its code is read before anything else can change
  // it. The file is detached even when the flush failed, and the flush's code wins over that of
  // detaching.
  flush();
  int code = error_code();
  int detached = m.detach();
  set_error(code ? code : detached);
}

void KeyedFile::lock() {
  Impl& m = *impl_;
  if (!m.conn.is_open) return set_error(kFileNotOpen);
  // A wait that runs out is reported as a held record; other failures are translated from errno.
  if (int err = keyed::flock_within(m.conn.lock_fd.get(), LOCK_EX, keyed::busy_wait_ms()))
    return set_error(err == EWOULDBLOCK ? kRecordHeld : code_of_errno(err));
  m.conn.locked = true;
  clear_error();
}

// Back to the lock of the open: shared, or this process the only writer.
void KeyedFile::unlock() {
  Impl& m = *impl_;
  if (!m.conn.locked) return clear_error();
  m.conn.locked = false;
  int err = keyed::flock_within(m.conn.lock_fd.get(), m.conn.shared ? LOCK_SH : LOCK_EX, keyed::busy_wait_ms());
  set_error(err == 0 ? kNoError : err == EWOULDBLOCK ? kRecordHeld : code_of_errno(err));
}

// Only the buffer changes: the current record, its extras and the values waiting to be stored
// remain.
void KeyedFile::clear() { std::memcpy(impl_->buf, impl_->blank.data(), impl_->blank.size()); }

int64_t KeyedFile::extra(int column) const {
  const Impl& m = *impl_;
  // Without a current record, or with a column out of range, the answer is 0 and the error state
  // is left alone.
  if (m.cursor.current == 0 || column < 0 || static_cast<std::size_t>(column) >= m.extras.size()) return 0;
  return m.extras[static_cast<std::size_t>(column)];
}

void KeyedFile::set_extra(int column, int64_t value) {
  Impl& m = *impl_;
  // A column out of range is ignored without an error.
  if (column >= 0 && static_cast<std::size_t>(column) < m.to_store.size())
    m.to_store[static_cast<std::size_t>(column)] = value;
}

void KeyedFile::get(int key) { impl_->get(key); }
void KeyedFile::get_record(int32_t recno) { impl_->get_record(recno); }

void KeyedFile::set() {
  Impl& m = *impl_;
  // The look-ahead belongs to the old position and must go with it; the current record and the
  // buffer stay.
  m.cursor.pos = {};
  m.cursor.ahead.valid = false;
  clear_error();
}

void KeyedFile::set(int key) { set(key, 0); }
void KeyedFile::set(int key, int32_t recno) { impl_->set(key, recno); }
void KeyedFile::next() { impl_->read(true); }
void KeyedFile::previous() { impl_->read(false); }
void KeyedFile::skip(int n) { impl_->skip(n); }
bool KeyedFile::at_end() { return impl_->at_an_end(true); }
bool KeyedFile::at_start() { return impl_->at_an_end(false); }

void KeyedFile::add() {
  Impl& m = *impl_;
  if (!m.conn.is_open) return set_error(kFileNotOpen);
  if (m.lacks_extras()) return set_error(kAccessDenied);
  // The next number would overflow the 32-bit record number, so the add is refused before anything
  // is bound.
  if (m.last_recno == INT32_MAX) return set_error(kDiskError);
  int32_t recno = m.last_recno + 1;
  // The values are bound while the hash slots that the duplicate test reads
  // come in from memory.
  m.hash_adding();
  // A binding failure is kept and reported from inside write(), where the insert is then not run.
  int bound = m.bind_record(m.st.insert, m.buf, recno, keyed::File::Extras::ToStore);
  // This must be worked out before stored_as_set() empties the values. For a file without extra
  // columns it is true, which spares the read afterwards.
  const bool all_given = std::all_of(m.to_store.begin(), m.to_store.end(), [](const auto& v) { return v.has_value(); });
  // The duplicate test comes before the write, so a refused record never reaches the table.
  int code = m.refuse_hashed();
  if (code == kNoError)
    code = m.write([&](int64_t& added) {
      int r = bound == SQLITE_OK ? sql::run(m.st.insert) : bound;
      if (r == SQLITE_OK) added = 1;
      return r;
    });
  if (code != kNoError) {
    // A failed add also forgets its extra values, so that they don't slip into the next add or
    // put.
    m.forget_to_store();
    return set_error(code);
  }
  if (int rc = m.note_hashed(recno); rc != SQLITE_OK) {
    m.forget_to_store();
    return set_error(m.code_of(rc));
  }
  m.cursor.current = recno;
  m.stored_as_set();
  // The initial values that the table worked out.
  if (!all_given) {
    std::string image(image_size(m.def), '\0');
    int rc = m.read_stored(recno, reinterpret_cast<unsigned char*>(image.data()));
    // The record was added just now, so finding no row is treated as an SQLite error and not as a
    // missing record.
    if (rc != SQLITE_ROW) return set_error(m.code_of(rc == SQLITE_DONE ? SQLITE_ERROR : rc));
    // Only the extras are taken from the image; the caller's buffer is not written.
    m.take_extras(image);
  }
  m.position_at_current();
  m.added_in_batch();
  clear_error();
}

void KeyedFile::put() {
  Impl& m = *impl_;
  if (!m.conn.is_open) return set_error(kFileNotOpen);
  if (m.cursor.current == 0) return set_error(kRecordNotAvailable);
  if (m.lacks_extras()) return set_error(kAccessDenied);
  bool hold = Session::get().txn;
  // Inside a transaction put_held() is tried first, and if it takes the record the update below is
  // not run.
  if (hold && m.put_held()) return clear_error();
  if (int rc = m.resume_hashed(); rc != SQLITE_OK) return set_error(m.code_of(rc));
  bool changed = false;
  int code = m.write([&](int64_t&) {
    int r = m.bind_and_run(m.st.update, m.buf, m.cursor.current, keyed::File::Extras::ToStore);
    // The change count is read directly after the update, because write() may run another
    // statement, saving the record count, which would replace it.
    changed = sqlite3_changes(m.db()) > 0;
    return r;
  });
  if (code != kNoError || !changed) m.forget_to_store();
  if (code != kNoError) return set_error(code);
  // An update that matched no row succeeds in SQLite, so the missing record has to be recognised
  // by the change count.
  if (!changed) return set_error(kRecordNotFound);
  m.stored_as_set();
  if (hold) m.hold(m.cursor.current, true);
  m.position_at_current();
  clear_error();
}

void KeyedFile::erase() {
  Impl& m = *impl_;
  if (!m.conn.is_open) return set_error(kFileNotOpen);
  if (m.cursor.current == 0) return set_error(kRecordNotAvailable);
  int code = m.write([&](int64_t& added) {
    sql::Stmt& q = m.st.erase;
    q.bind(1, int64_t{m.cursor.current});
    int r = sql::run(q);
    // One row deleted gives -1. If the record was already gone this is 0, and the erase succeeds
    // with the count unchanged.
    if (r == SQLITE_OK) added = -sqlite3_changes(m.db());
    return r;
  });
  if (code != kNoError) return set_error(code);
  // The held copy is forgotten by its number, so this has to come before the current record is set
  // to 0.
  m.forget_held(m.cursor.current);
  m.cursor.current = 0;
  clear_error();
}

bool KeyedFile::duplicate(int key) {
  Impl& m = *impl_;
  int code = !m.conn.is_open ? kFileNotOpen : !m.valid_key(key) ? kBadEntry : kNoError;
  // A key that allows duplicates has none to find: its index is not read.
  const bool unique = code == kNoError && m.def.keys[static_cast<std::size_t>(key)].unique;
  // The key must be ready before its lookup statement is used below.
  if (unique) code = m.code_of(m.resume_key(key));
  set_error(code);
  if (!unique || code != kNoError) return false;
  Session::get().start_reading();
  // An entry counts only if its number differs from the current record's: with record 7 current, a
  // match on 7 is passed over and one on 9 is a duplicate. With no current record, any match
  // counts.
  sql::Stmt& q = m.st.equal[static_cast<std::size_t>(key)];
  bind_key(q, 1, m.def, key, m.buf, 0);
  bool dup = false;
  int rc;
  while (!dup && (rc = q.step()) == SQLITE_ROW) dup = q.integer(0) != m.cursor.current;
  q.reset();
  // The loop stops on a duplicate with rc still at SQLITE_ROW, so dup is tested first; otherwise
  // anything but SQLITE_DONE is a failure.
  set_error(dup || rc == SQLITE_DONE ? kNoError : m.code_of(rc));
  return dup;
}

int64_t KeyedFile::records() { return impl_->count; }
int32_t KeyedFile::pointer() const { return impl_->cursor.current; }
int64_t KeyedFile::ordinal(int key) { return impl_->ordinal(key); }
int64_t KeyedFile::count(int key, const void* low, const void* high) {
  return impl_->count_within(key, static_cast<const unsigned char*>(low), static_cast<const unsigned char*>(high));
}

int64_t KeyedFile::highest(int field, Among among) {
  keyed::File& f = *impl_;
  if (!f.conn.is_open) return set_error(kFileNotOpen), 0;
  if (field < 0 || static_cast<std::size_t>(field) >= f.def.fields.size() ||
      f.def.fields[static_cast<std::size_t>(field)].type == FieldType::String)
    return set_error(kBadEntry), 0;
  Session::get().start_reading();
  const std::string column = sql::quoted(f.def.fields[static_cast<std::size_t>(field)].name);
  // On an empty table the first form returns no row, while max() returns one row holding null;
  // hence both outcomes are accepted below.
  sql::Stmt q(f.db(), among == Among::LastAdded
                          ? "SELECT " + column + " FROM " + f.table() + " ORDER BY recno DESC LIMIT 1"
                          : "SELECT max(" + column + ") FROM " + f.table());
  const int rc = q.ok() ? q.step() : q.rc();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return set_error(f.code_of(rc)), 0;
  clear_error();
  return rc == SQLITE_ROW ? q.integer(0) : 0;
}

void KeyedFile::stream() { impl_->stream(); }
void KeyedFile::flush() { impl_->flush(); }
void KeyedFile::discard() { impl_->discard(); }
void KeyedFile::buffer(int) { clear_error(); }

}  // namespace plat
