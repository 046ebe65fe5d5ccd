// Keyed files on SQLite.
//
// Every file is a database of its own (its tables: platform/record_sql.h).
// All files share one connection, each attached under a schema name of its
// own, so that one transaction can span them: batch writing is that
// transaction, and a write outside a batch is a transaction of its own. The
// connection's main database is a file beside the first file opened,
// removed from the directory at once and never written: SQLite needs its
// name for the journal that makes a commit over several files atomic.
//
// Reads outside a batch share one read transaction, kept until the next
// write: no locking per statement, and the pages stay in the cache. Other
// processes can read meanwhile. A read fetches a page of entries at once.
#include "platform/keyed_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "platform/error.h"
#include "platform/posix_file.h"
#include "platform/program.h"
#include "platform/record_sql.h"
#include "platform/sqlite_handle.h"

namespace plat {
namespace {

using namespace record_sql;

constexpr int kBusyWaitMs = 250;      // how long another process may hold a file
constexpr int kPageSize = 8192;
// Page cache per file; SQLite takes it only as needed. Batch writing inserts
// into the keys at random places and gains from more; a pass over the file
// in record order would only fill it.
constexpr int kCacheKiB = 24 * 1024;
constexpr int kBatchCacheKiB = 80 * 1024;
constexpr int kReadAhead = 16;        // entries one read fetches: a page of a list
constexpr int kReadAheadInOrder = 256;  // in record order: a pass over the file
// A batch that adds this many records, and at least half as many as the
// file held, suspends the keys that refusing duplicates does not need; they
// are built again, from sorted entries, before the commit.
constexpr int64_t kSuspendAfter = 10000;
constexpr int kSortThreads = 3;
constexpr int kFields = 1;  // the first result column of a field

int compare(std::string_view a, std::string_view b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Takes a flock on fd, waiting a short while for another process to let go.
bool flock_within(int fd, int how, int wait_ms) {
  for (int waited = 0;; waited += 10) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || waited >= wait_ms) return false;
    timespec ten_ms{0, 10'000'000};
    nanosleep(&ten_ms, nullptr);
  }
}

// The companions SQLite keeps beside a database file.
void remove_companions(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

enum class Anchor : uint8_t { BeforeFirst, AfterLast, At };

}  // namespace

struct KeyedFile::Impl {
  struct Session;

  // Where the next read starts: after positioning at a value the entry with
  // that value itself is read first (inclusive); after a read, the next one
  // goes on from the entry returned.
  struct Position {
    int order = -1;  // -1: record order; else a key
    Anchor anchor = Anchor::BeforeFirst;
    std::string key;  // the entry's key value (empty in record order)
    int32_t recno = 0;
    bool inclusive = true;
  };

  struct Entry {
    std::string key;
    int32_t recno = 0;
    std::string record;
  };

  // The entries that follow the position in the direction read last, with
  // their records, fetched by one statement; good until a write.
  struct ReadAhead {
    bool valid = false;
    bool forward = true;
    bool complete = false;  // no entry beyond those held
    uint64_t writes = 0, epoch = 0;
    std::vector<Entry> entries;
    std::size_t count = 0, next = 0;  // entries[next, count) are unread
    std::size_t left() const { return count - next; }
  };

  // A record held in memory inside a transaction: reads and rewrites of a
  // counter record, or of a record rewritten again and again with its keys
  // unchanged (a BBS's running totals), cost no SQL until the commit.
  struct Held {
    std::string bytes;
    bool stored = false;  // rewritten once in this transaction
    bool dirty = false;   // rewritten since, not yet in the database
  };

  // One order's reads: forward or backward, from the position or from an end.
  struct Scans {
    sql::Stmt forward_from, forward_all, backward_from, backward_all;
  };

  // Prepared once at open, reset after every use.
  struct Statements {
    sql::Stmt insert, update, erase, by_recno, save_info, read_info;
    std::vector<Scans> scans;                // [0] record order, [k + 1] key k
    std::vector<sql::Stmt> equal, ordinal;  // per key
  };

  Impl(const FileDef& d, void* b, std::string n)
      : def(d), buf(static_cast<unsigned char*>(b)), name(std::move(n)), held_by_key(d.keys.size()),
        suspended(d.keys.size(), 0), key_scratch(d.keys.size()) {}

  const FileDef& def;
  unsigned char* buf;
  std::string name;

  bool is_open = false;
  bool shared = false;  // the mode asked for last; create() and build() reopen so
  bool locked = false;
  bool batch = false;
  bool dirty = false;  // written in the open transaction
  std::string schema;
  UniqueFd lock_fd;
  dev_t dev = 0;
  ino_t ino = 0;

  int64_t count = 0;
  int32_t last_recno = 0;
  int32_t current = 0;
  uint64_t writes = 0;
  Position pos;
  ReadAhead ahead;
  std::unordered_map<int32_t, Held> held;
  // Per unique key: the value of each held record, for reads by key.
  std::vector<std::unordered_map<std::string, int32_t>> held_by_key;
  int64_t batch_adds = 0, count_at_batch = 0;
  std::vector<char> suspended;  // per key: its index dropped for the batch
  std::vector<std::string> key_scratch;
  Statements st;

  sqlite3* db() const;
  std::string table() const { return schema + "." + sql::quoted(def.table); }
  bool keyless() const { return def.keys.empty(); }
  bool valid_key(int k) const { return k >= 0 && static_cast<std::size_t>(k) < def.keys.size(); }
  bool ahead_usable(bool forward) const;
  void cache(int kib) { sql::exec(db(), "PRAGMA " + schema + ".cache_size=-" + std::to_string(kib)); }
  void hold(int32_t recno, bool stored);
  void forget_held();
  bool same_key_fields(const std::string& held_bytes) const;

  int attach();
  int check_schema();
  int prepare_statements();
  int load_info();
  int detach();
  void open_file(bool as_shared);
  int replace_with(const void* first_record, bool copy_old);
  int make_file(const std::string& path, const std::string* old_path, const void* first_record);
  int copy_records(sqlite3* d, const std::string& old_path, sql::Stmt& dst, int64_t& rows, int64_t& last);

  bool beyond(std::string_view key, int32_t recno, bool forward) const;
  int fill(bool forward, std::size_t want);
  void read(bool forward);
  bool at_an_end(bool forward);
  void skip(int n);
  void get(int key);
  void position_at(const Entry& e);
  void position_past_end(bool forward);
  void position_at_current();

  template <class Op>
  int write(Op&& op);
  int bind_and_run(sql::Stmt& q, const unsigned char* rec, int32_t recno);
  void suspend_keys();
  int resume_key(int k);
  int before_commit();
  int store_held();
};

// ---- The one connection ----

struct KeyedFile::Impl::Session {
  sql::Db db;
  std::vector<Impl*> files;  // attached
  int batches = 0;           // files in batch mode
  bool txn = false;          // the batch transaction is open
  bool reading = false;      // the read transaction is open
  // Counts the ends of transactions: after one, another process may have
  // changed a file, and what was read ahead is old.
  uint64_t epoch = 0;
  bool end_registered = false;
  uint64_t schemas = 0;

  // Never destroyed: files may still be closed by static destructors.
  static Session& get() {
    static Session* s = new Session;
    return *s;
  }

  int connect(const std::string& file_path) {
    if (db) return kNoError;
    std::error_code ec;
    auto dir = std::filesystem::absolute(file_path, ec).parent_path();
    std::string main_path = (dir / (".keyed-" + std::to_string(getpid()))).string();
    int rc = sql::open(db, main_path,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    ::unlink(main_path.c_str());
    if (rc != SQLITE_OK) {
      int code = sql::error_code_of(rc, db.get());
      db.reset();
      return code;
    }
    sqlite3_busy_timeout(db.get(), kBusyWaitMs);
    // Rebuilding a key sorts all its entries; helper threads share the sort.
    sql::exec(db.get(), "PRAGMA threads=" + std::to_string(kSortThreads));
    return kNoError;
  }

  void disconnect_if_idle() {
    if (!files.empty()) return;
    end_reading();
    if (!txn) db.reset();
  }

  void start_reading() {
    if (!txn && !reading) reading = sql::exec(db.get(), "BEGIN") == SQLITE_OK;
  }

  void end_reading() {
    if (!reading) return;
    sql::exec(db.get(), "COMMIT");
    reading = false;
    ++epoch;
  }

  // The batch transaction; an open read transaction becomes it.
  int begin() {
    if (reading) {
      reading = false;
      txn = true;
      return SQLITE_OK;
    }
    int rc = sql::exec(db.get(), "BEGIN");
    txn = rc == SQLITE_OK;
    return rc;
  }

  // Puts everything held into the database and commits; a failed commit
  // rolls everything back to the last commit.
  int commit() {
    int rc = SQLITE_OK;
    for (Impl* f : files)
      if (rc == SQLITE_OK && f->dirty) rc = f->before_commit();
    if (rc == SQLITE_OK) rc = sql::exec(db.get(), "COMMIT");
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db.get())) sql::exec(db.get(), "ROLLBACK");
    transaction_ended(rc == SQLITE_OK);
    return rc;
  }

  void transaction_ended(bool committed) {
    txn = false;
    ++epoch;
    for (Impl* f : files) {
      f->forget_held();
      f->dirty = false;
      // A rollback brought back the suspended indexes too.
      std::fill(f->suspended.begin(), f->suspended.end(), 0);
      if (!committed) {
        f->load_info();
        f->ahead.valid = false;
      }
    }
  }

  // SQLite rolls a transaction back by itself after some failures (a full
  // disk, an I/O error); the files then reload their state, and batch
  // writing goes on in a new transaction.
  void check_transaction() {
    if (!sqlite3_get_autocommit(db.get())) return;
    if (reading) ++epoch;
    reading = false;
    if (!txn) return;
    transaction_ended(false);
    if (batches > 0) begin();
  }

  // At the program end: commit the batch, close every file.
  void end_all() {
    end_registered = false;
    end_reading();
    if (txn) {
      for (Impl* f : files) f->batch = false;
      batches = 0;
      commit();
    }
    while (!files.empty()) files.back()->detach();
  }
};

sqlite3* KeyedFile::Impl::db() const { return Session::get().db.get(); }

bool KeyedFile::Impl::ahead_usable(bool forward) const {
  return ahead.valid && ahead.forward == forward && ahead.writes == writes && ahead.epoch == Session::get().epoch;
}

// ---- Opening and closing ----

int KeyedFile::Impl::prepare_statements() {
  sqlite3* d = db();
  const std::string t = table(), fields = field_list(def);
  st.insert = sql::Stmt(d, insert_sql(def, schema));
  st.update = sql::Stmt(d, update_sql(def, schema));
  st.erase = sql::Stmt(d, "DELETE FROM " + t + " WHERE recno=?1");
  st.by_recno = sql::Stmt(d, "SELECT " + fields + " FROM " + t + " WHERE recno=?1");
  st.save_info = sql::Stmt(d, "UPDATE " + schema + ".file_info SET records=?1, last_record=?2");
  st.read_info = sql::Stmt(d, "SELECT (SELECT records FROM " + schema + ".file_info), (SELECT last_record FROM " +
                                  schema + ".file_info), (SELECT max(recno) FROM " + t + ")");
  bool ok = st.insert.ok() && st.update.ok() && st.erase.ok() && st.by_recno.ok() && st.save_info.ok() &&
            st.read_info.ok();
  // Each order's reads select the records with the order's key value.
  for (int order = -1; order < static_cast<int>(def.keys.size()); ++order) {
    std::string col = order < 0 ? "recno" : sql::quoted(def.keys[static_cast<std::size_t>(order)].name);
    std::string head = "SELECT " + fields + (order < 0 ? "" : ", " + col) + " FROM " + t;
    Scans& sc = st.scans.emplace_back();
    sc.forward_all = sql::Stmt(d, head + " ORDER BY " + col + " LIMIT ?1");
    sc.forward_from = sql::Stmt(d, head + " WHERE " + col + " >= ?1 ORDER BY " + col + " LIMIT ?2");
    sc.backward_all = sql::Stmt(d, head + " ORDER BY " + col + " DESC LIMIT ?1");
    sc.backward_from = sql::Stmt(d, head + " WHERE " + col + " <= ?1 ORDER BY " + col + " DESC LIMIT ?2");
    ok = ok && sc.forward_all.ok() && sc.forward_from.ok() && sc.backward_all.ok() && sc.backward_from.ok();
    if (order < 0) continue;
    st.equal.emplace_back(d, "SELECT recno FROM " + t + " WHERE " + col + "=?1");
    st.ordinal.emplace_back(d, "SELECT (SELECT count(*) FROM " + t + " WHERE " + col + " < c." + col +
                                   ") + 1 FROM " + t + " AS c WHERE c.recno=?1");
    ok = ok && st.equal.back().ok() && st.ordinal.back().ok();
  }
  return ok ? SQLITE_OK : sqlite3_errcode(d);
}

int KeyedFile::Impl::load_info() {
  sql::Stmt& q = st.read_info;
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    count = q.integer(0);
    // A number given once is never given again, even if rows were added
    // from outside.
    last_recno = static_cast<int32_t>(std::max(q.integer(1), q.integer(2)));
    rc = SQLITE_OK;
  }
  q.reset();
  return rc;
}

// The cheap test at open: the table as we make it, and every key index.
int KeyedFile::Impl::check_schema() {
  sql::Stmt master(db(), "SELECT type, name, sql FROM " + schema + ".sqlite_master");
  if (!master.ok()) return sql::error_code_of(master.rc(), db());
  bool any = false, table_ok = false, info_ok = false;
  std::size_t indexes = 0;
  int rc;
  while ((rc = master.step()) == SQLITE_ROW) {
    any = true;
    std::string_view type = master.text(0), nm = master.text(1), text = master.text(2);
    if (type == "table" && nm == def.table) table_ok = text == table_sql(def);
    if (type == "table" && nm == "file_info") info_ok = text == kInfoTableSql;
    if (type == "index")
      for (const KeyDef& k : def.keys)
        if (nm == index_name(def, k) && text == index_sql(def, k)) ++indexes;
  }
  if (rc != SQLITE_DONE) return sql::error_code_of(rc, db());
  if (!any) return kFileNotFound;  // an empty database, as a crashed create leaves it
  if (!table_ok) return kNotADataFile;
  if (!info_ok || indexes != def.keys.size()) return kRebuildKeys;
  if ((rc = prepare_statements()) == SQLITE_OK) rc = load_info();
  return sql::error_code_of(rc, db());
}

int KeyedFile::Impl::attach() {
  std::string path = native_path(name);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return code_of_errno(errno);
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  if (info.st_size == 0) return kFileNotFound;
  Session& s = Session::get();
  for (Impl* f : s.files)
    if (f->dev == info.st_dev && f->ino == info.st_ino) return kAccessDenied;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return code_of_errno(errno);
  // "open" makes this process the only writer among the program's copies;
  // the lock is a flock on a descriptor of our own, which SQLite's own
  // (fcntl) locks never see.
  if (::flock(fd.get(), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) return code_of_errno(errno);
  if (int code = s.connect(path)) return code;

  schema = "f" + std::to_string(++s.schemas);
  sql::Stmt at(s.db.get(), "ATTACH ?1 AS " + schema);
  int rc = at.ok() ? (at.bind_text(1, existing_file_uri(path, "rw")), sql::run(at)) : at.rc();
  if (rc != SQLITE_OK) {
    int code = sql::error_code_of(rc, s.db.get());
    s.disconnect_if_idle();
    return code;
  }
  int code = check_schema();
  if (code != kNoError) {
    st = {};
    s.end_reading();
    sql::exec(db(), "DETACH " + schema);
    s.disconnect_if_idle();
    return code;
  }
  sql::exec(db(), "PRAGMA " + schema + ".journal_mode=DELETE");
  sql::exec(db(), "PRAGMA " + schema + ".synchronous=FULL");
  cache(kCacheKiB);
  lock_fd = std::move(fd);
  dev = info.st_dev;
  ino = info.st_ino;
  is_open = true;
  locked = batch = dirty = false;
  current = 0;
  pos = {};
  ahead.valid = false;
  forget_held();
  std::fill(suspended.begin(), suspended.end(), 0);
  s.files.push_back(this);
  if (!s.end_registered) {
    s.end_registered = true;
    plat::at_end([] { Session::get().end_all(); });
  }
  return kNoError;
}

void KeyedFile::Impl::open_file(bool as_shared) {
  if (is_open) return set_error(kFileAlreadyOpen);
  shared = as_shared;
  set_error(attach());
}

// Leaves the connection; a transaction the file took part in is committed
// first (and the batch of the other files goes on in a new one).
int KeyedFile::Impl::detach() {
  Session& s = Session::get();
  if (batch) {
    batch = false;
    --s.batches;
  }
  int rc = SQLITE_OK;
  if (s.txn && (s.batches == 0 || sqlite3_txn_state(db(), schema.c_str()) != SQLITE_TXN_NONE)) {
    rc = s.commit();
    if (s.batches > 0) s.begin();
  }
  int code = sql::error_code_of(rc, db());
  st = {};
  s.end_reading();
  sql::exec(db(), "DETACH " + schema);
  s.files.erase(std::find(s.files.begin(), s.files.end(), this));
  lock_fd.reset();
  is_open = false;
  current = 0;
  count = 0;
  ahead.valid = false;
  s.disconnect_if_idle();
  return code;
}

// Makes the file anew under a temporary name and puts it in place of the
// old one with a rename, so that a crash leaves either the old file or the
// new one whole. The new file holds first_record as record 1, or with
// copy_old the records of the old file with their numbers.
int KeyedFile::Impl::replace_with(const void* first_record, bool copy_old) {
  std::string path = native_path(name);
  struct stat info;
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists && (copy_old || errno != ENOENT)) return code_of_errno(errno);
  UniqueFd guard;
  if (exists) {
    if (!S_ISREG(info.st_mode)) return kAccessDenied;
    if (copy_old && info.st_size == 0) return kFileNotFound;
    for (Impl* f : Session::get().files)
      if (f->dev == info.st_dev && f->ino == info.st_ino) return kAccessDenied;
    // Another copy of the program that has it open keeps it.
    guard.reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!guard) return code_of_errno(errno);
    if (::flock(guard.get(), LOCK_EX | LOCK_NB) != 0) return code_of_errno(errno);
  }
  std::string temp = path + "-new";
  ::unlink(temp.c_str());
  remove_companions(temp);
  int code = make_file(temp, copy_old ? &path : nullptr, first_record);
  if (code == kNoError) {
    // A journal left by a crash belongs to the old file: it must never be
    // played back into the new one.
    remove_companions(path);
    if (::rename(temp.c_str(), path.c_str()) != 0) code = code_of_errno(errno);
    else if (sync_directory_of(path) != 0) code = kDiskError;
  }
  if (code != kNoError) {
    ::unlink(temp.c_str());
    remove_companions(temp);
  }
  return code;
}

// Writes a complete file at path: the table, its records, then the keys
// (building an index from the rows is quicker than keeping it up to date,
// and a duplicate found on the way leaves the old file as it is).
int KeyedFile::Impl::make_file(const std::string& path, const std::string* old_path, const void* first_record) {
  sql::Db nd;
  int rc = sql::open(nd, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  sqlite3* d = nd.get();
  if (rc != SQLITE_OK) return sql::error_code_of(rc, d);
  sqlite3_busy_timeout(d, kBusyWaitMs);
  sql::exec(d, "PRAGMA page_size=" + std::to_string(kPageSize));
  sql::exec(d, "PRAGMA cache_size=-" + std::to_string(kCacheKiB));
  sql::Transaction t(d);
  if ((rc = t.rc()) != SQLITE_OK || (rc = sql::exec(d, table_sql(def))) != SQLITE_OK ||
      (rc = sql::exec(d, kInfoTableSql)) != SQLITE_OK)
    return sql::error_code_of(rc, d);
  int64_t rows = 0, last = 0;
  sql::Stmt dst(d, insert_sql(def, "main"));
  if (old_path) {
    if (int code = copy_records(d, *old_path, dst, rows, last)) return code;
  } else if (first_record) {
    rc = bind_and_run(dst, static_cast<const unsigned char*>(first_record), 1);
    if (rc != SQLITE_OK) return sql::error_code_of(rc, d);
    rows = last = 1;
  }
  for (const KeyDef& k : def.keys)
    if ((rc = sql::exec(d, index_sql(def, k))) != SQLITE_OK) return sql::error_code_of(rc, d);
  rc = sql::exec(d, "INSERT INTO file_info VALUES(" + std::to_string(rows) + ", " + std::to_string(last) + ")");
  if (rc == SQLITE_OK) rc = t.commit();
  return sql::error_code_of(rc, d);
}

// Copies the records of the file at old_path, which SQLite may first have
// to mend from its journal, into dst.
int KeyedFile::Impl::copy_records(sqlite3* d, const std::string& old_path, sql::Stmt& dst, int64_t& rows,
                                  int64_t& last) {
  sql::Stmt at(d, "ATTACH ?1 AS old");
  int rc = at.ok() ? (at.bind_text(1, existing_file_uri(old_path, "rw")), sql::run(at)) : at.rc();
  if (rc != SQLITE_OK) return sql::error_code_of(rc, d);
  sql::Stmt src(d, "SELECT " + field_list(def) + " FROM old." + sql::quoted(def.table) + " ORDER BY recno");
  // No table of ours (or no columns of ours) in it: not our file.
  if (!src.ok()) return (src.rc() & 0xff) == SQLITE_ERROR ? kNotADataFile : sql::error_code_of(src.rc(), d);
  if (!dst.ok()) return sql::error_code_of(dst.rc(), d);
  std::string rec(def.record_size, '\0');
  auto* p = reinterpret_cast<unsigned char*>(rec.data());
  while ((rc = src.step()) == SQLITE_ROW) {
    load_fields(src, kFields, def, p);
    auto recno = static_cast<int32_t>(src.integer(0));
    if ((rc = bind_and_run(dst, p, recno)) != SQLITE_OK) return sql::error_code_of(rc, d);
    ++rows;
    last = recno;
  }
  if (rc != SQLITE_DONE) return sql::error_code_of(rc, d);
  // The highest number the old file ever gave, if it can still be read.
  sql::Stmt info(d, "SELECT last_record FROM old.file_info");
  if (info.ok() && info.step() == SQLITE_ROW) last = std::max(last, info.integer(0));
  return kNoError;
}

// ---- Writing ----

int KeyedFile::Impl::bind_and_run(sql::Stmt& q, const unsigned char* rec, int32_t recno) {
  if (!q.ok()) return q.rc();
  q.bind(1, int64_t{recno});
  bind_fields(q, 2, def, rec);
  int p = 2 + static_cast<int>(def.fields.size());
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    key_value(key_scratch[k], def, static_cast<int>(k), rec, recno);
    q.bind_blob(p++, key_scratch[k]);
  }
  return sql::run(q);
}

// Runs one write: inside the open transaction, or as a transaction of its
// own that is on disk when this returns. op(added) does the SQL and tells
// how many records it added (1) or removed (-1); count and highest record
// number follow only when everything succeeded.
template <class Op>
int KeyedFile::Impl::write(Op&& op) {
  Session& s = Session::get();
  int64_t added = 0;
  if (s.txn) {
    int rc = op(added);
    if (rc != SQLITE_OK) {
      s.check_transaction();
      return rc;
    }
    dirty = true;
  } else {
    s.end_reading();
    sql::Transaction t(db());
    if (t.rc() != SQLITE_OK) return t.rc();
    int rc = op(added);
    if (rc != SQLITE_OK) return rc;
    st.save_info.bind(1, count + added);
    st.save_info.bind(2, int64_t{last_recno + (added > 0 ? 1 : 0)});
    if ((rc = sql::run(st.save_info)) != SQLITE_OK || (rc = t.commit()) != SQLITE_OK) return rc;
  }
  count += added;
  if (added > 0) ++last_recno;
  ++writes;
  return SQLITE_OK;
}

void KeyedFile::Impl::suspend_keys() {
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    if (suspended[k] || !deferrable(def, static_cast<int>(k))) continue;
    if (sql::exec(db(), "DROP INDEX " + schema + "." + sql::quoted(index_name(def, def.keys[k]))) == SQLITE_OK)
      suspended[k] = 1;
  }
}

int KeyedFile::Impl::resume_key(int k) {
  auto i = static_cast<std::size_t>(k);
  if (!suspended[i]) return SQLITE_OK;
  int rc = sql::exec(db(), index_sql(def, def.keys[i], schema));
  if (rc == SQLITE_OK) suspended[i] = 0;
  return rc;
}

int KeyedFile::Impl::before_commit() {
  for (int k = 0; k < static_cast<int>(def.keys.size()); ++k)
    if (int rc = resume_key(k); rc != SQLITE_OK) return rc;
  return store_held();
}

// Writes the held records and the file's count before a commit.
int KeyedFile::Impl::store_held() {
  for (auto& [recno, h] : held) {
    if (!h.dirty) continue;
    int rc = bind_and_run(st.update, reinterpret_cast<const unsigned char*>(h.bytes.data()), recno);
    if (rc != SQLITE_OK) return rc;
    h.dirty = false;
  }
  st.save_info.bind(1, count);
  st.save_info.bind(2, int64_t{last_recno});
  return sql::run(st.save_info);
}

// ---- Reading ----

// Is the entry (key, recno) one that a read in that direction returns?
bool KeyedFile::Impl::beyond(std::string_view key, int32_t recno, bool forward) const {
  if (pos.anchor != Anchor::At) return true;
  int c = pos.order < 0 ? 0 : compare(key, pos.key);
  if (c == 0) c = recno < pos.recno ? -1 : recno > pos.recno ? 1 : 0;
  return c == 0 ? pos.inclusive : forward ? c > 0 : c < 0;
}

// Reads up to want entries beyond the position into the read-ahead.
int KeyedFile::Impl::fill(bool forward, std::size_t want) {
  ahead.valid = false;
  ahead.count = ahead.next = 0;
  if (pos.anchor != (forward ? Anchor::AfterLast : Anchor::BeforeFirst)) {
    if (pos.order >= 0)
      if (int rc = resume_key(pos.order); rc != SQLITE_OK) return rc;
    if (dirty && keyless() && !held.empty())
      if (int rc = store_held(); rc != SQLITE_OK) return rc;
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
      else q.bind_blob(1, pos.key);
    }
    q.bind(all ? 1 : 2, limit);
    const int key_col = 1 + static_cast<int>(def.fields.size());
    int64_t rows = 0;
    bool more = false;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      ++rows;
      auto recno = static_cast<int32_t>(q.integer(0));
      std::string_view key = pos.order < 0 ? std::string_view{} : q.bytes(key_col);
      if (!beyond(key, recno, forward)) continue;
      if (ahead.count == want) {
        more = true;
        break;
      }
      if (ahead.entries.size() == ahead.count) ahead.entries.emplace_back();
      Entry& e = ahead.entries[ahead.count++];
      e.key.assign(key);
      e.recno = recno;
      e.record.resize(def.record_size);
      load_fields(q, kFields, def, reinterpret_cast<unsigned char*>(e.record.data()));
      if (!held.empty())
        if (auto h = held.find(recno); h != held.end()) e.record = h->second.bytes;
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

void KeyedFile::Impl::position_at(const Entry& e) {
  pos.anchor = Anchor::At;
  pos.key = e.key;
  pos.recno = e.recno;
  pos.inclusive = false;
}

// Past an end: a read the other way returns the entry at that end.
void KeyedFile::Impl::position_past_end(bool forward) {
  pos.anchor = forward ? Anchor::AfterLast : Anchor::BeforeFirst;
  pos.inclusive = true;
  ahead.count = ahead.next = 0;
  ahead.complete = true;
}

// After a record was read directly or written: reading goes on from it.
// Keeps the buffer as the held copy of a record.
void KeyedFile::Impl::hold(int32_t recno, bool stored) {
  held[recno] = {std::string(reinterpret_cast<const char*>(buf), def.record_size), stored, false};
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    if (!def.keys[k].unique) continue;
    std::string value;
    key_value(value, def, static_cast<int>(k), buf, 0);
    held_by_key[k][value] = recno;
  }
}

void KeyedFile::Impl::forget_held() {
  held.clear();
  for (auto& values : held_by_key) values.clear();
}

// Does the buffer hold the same key fields as a held record? Then its index
// entries stay as they are and a rewrite can wait for the commit.
bool KeyedFile::Impl::same_key_fields(const std::string& held_bytes) const {
  for (const KeyDef& k : def.keys)
    for (int c : k.components) {
      const FieldDef& f = def.fields[static_cast<std::size_t>(c)];
      if (std::memcmp(buf + f.offset, held_bytes.data() + f.offset, f.size) != 0) return false;
    }
  return true;
}

void KeyedFile::Impl::position_at_current() {
  pos.anchor = Anchor::At;
  pos.recno = current;
  pos.inclusive = false;
  if (pos.order < 0) pos.key.clear();
  else key_value(pos.key, def, pos.order, buf, current);
  ahead.valid = false;
}

void KeyedFile::Impl::read(bool forward) {
  if (!is_open) return set_error(kFileNotOpen);
  if (!ahead_usable(forward) || ahead.left() == 0)
    if (int rc = fill(forward, pos.order < 0 ? kReadAheadInOrder : kReadAhead); rc != SQLITE_OK)
      return set_error(sql::error_code_of(rc, db()));
  if (ahead.left() == 0) {
    position_past_end(forward);
    return set_error(kRecordNotAvailable);
  }
  const Entry& e = ahead.entries[ahead.next++];
  std::memcpy(buf, e.record.data(), def.record_size);
  current = e.recno;
  position_at(e);
  clear_error();
}

bool KeyedFile::Impl::at_an_end(bool forward) {
  if (!is_open) return true;
  if (ahead_usable(forward) && (ahead.left() > 0 || ahead.complete)) return ahead.left() == 0;
  if (fill(forward, kReadAhead) != SQLITE_OK) return false;  // the read will tell
  return ahead.left() == 0;
}

void KeyedFile::Impl::skip(int n) {
  if (!is_open) return set_error(kFileNotOpen);
  bool forward = n > 0;
  auto steps = static_cast<std::size_t>(forward ? n : -n);
  if (steps == 0) return clear_error();
  if (!ahead_usable(forward) || ahead.left() < steps)
    if (int rc = fill(forward, steps); rc != SQLITE_OK) return set_error(sql::error_code_of(rc, db()));
  if (ahead.left() < steps) {
    position_past_end(forward);
  } else {
    ahead.next += steps;
    position_at(ahead.entries[ahead.next - 1]);
  }
  clear_error();
}

// A look-up is a positioning on the value, with an exact match wanted.
void KeyedFile::Impl::get(int key) {
  if (!is_open) return set_error(kFileNotOpen);
  if (!valid_key(key)) return set_error(kBadEntry);
  bool unique = def.keys[static_cast<std::size_t>(key)].unique;
  Position saved = pos;
  pos = {key, Anchor::At, {}, 0, true};
  key_value(pos.key, def, key, buf, 0);
  std::string wanted = pos.key;
  if (unique && Session::get().txn) {
    const auto& values = held_by_key[static_cast<std::size_t>(key)];
    if (auto it = values.find(wanted); it != values.end()) {
      pos = std::move(saved);
      std::memcpy(buf, held[it->second].bytes.data(), def.record_size);
      current = it->second;
      position_at_current();
      return clear_error();
    }
  }
  if (!unique) wanted.resize(wanted.size() - 4);  // any record number
  int rc = fill(true, 1);
  pos = std::move(saved);
  ahead.valid = false;
  if (rc != SQLITE_OK) return set_error(sql::error_code_of(rc, db()));
  std::string_view found = ahead.count ? std::string_view(ahead.entries[0].key) : std::string_view{};
  if (!unique && found.size() >= 4) found.remove_suffix(4);
  if (ahead.count == 0 || found != wanted) return set_error(kRecordNotFound);
  std::memcpy(buf, ahead.entries[0].record.data(), def.record_size);
  current = ahead.entries[0].recno;
  position_at_current();
  clear_error();
}

// ---- KeyedFile ----

KeyedFile::KeyedFile(const FileDef& def, void* buffer, std::string name)
    : impl_(std::make_unique<Impl>(def, buffer, std::move(name))) {}

KeyedFile::~KeyedFile() { close(); }

void KeyedFile::set_name(std::string name) { impl_->name = std::move(name); }
const std::string& KeyedFile::name() const { return impl_->name; }

void KeyedFile::open() { impl_->open_file(false); }
void KeyedFile::share() { impl_->open_file(true); }
bool KeyedFile::is_open() const { return impl_->is_open; }

void KeyedFile::create() { create(nullptr); }

void KeyedFile::create(const void* first_record) {
  Impl& m = *impl_;
  if (m.is_open) m.detach();
  if (int code = m.replace_with(first_record, false)) return set_error(code);
  set_error(m.attach());
}

void KeyedFile::build() {
  Impl& m = *impl_;
  if (m.is_open) m.detach();
  if (int code = m.replace_with(nullptr, true)) return set_error(code);
  set_error(m.attach());
}

void KeyedFile::close() {
  Impl& m = *impl_;
  if (!m.is_open) return clear_error();
  flush();
  int code = error_code();
  int detached = m.detach();
  set_error(code ? code : detached);
}

void KeyedFile::lock() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (!flock_within(m.lock_fd.get(), LOCK_EX, kBusyWaitMs)) return set_error(kRecordHeld);
  m.locked = true;
  clear_error();
}

void KeyedFile::unlock() {
  Impl& m = *impl_;
  if (m.locked) {
    ::flock(m.lock_fd.get(), m.shared ? LOCK_SH : LOCK_EX);
    m.locked = false;
  }
  clear_error();
}

void KeyedFile::clear() {
  const FileDef& def = impl_->def;
  std::memset(impl_->buf, 0, def.record_size);
  for (const FieldDef& f : def.fields)
    if (f.type == FieldType::String) std::memset(impl_->buf + f.offset, ' ', f.size);
}

void KeyedFile::get(int key) { impl_->get(key); }

void KeyedFile::get_record(int32_t recno) {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (recno == 0) {
    m.current = 0;
    return clear_error();
  }
  Impl::Session& s = Impl::Session::get();
  bool hold = m.keyless() && s.txn;
  if (s.txn) {
    if (auto it = m.held.find(recno); it != m.held.end()) {
      std::memcpy(m.buf, it->second.bytes.data(), m.def.record_size);
      m.current = recno;
      m.position_at_current();
      return clear_error();
    }
  }
  s.start_reading();
  sql::Stmt& q = m.st.by_recno;
  q.bind(1, int64_t{recno});
  std::string rec;
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    rec.resize(m.def.record_size);
    load_fields(q, kFields, m.def, reinterpret_cast<unsigned char*>(rec.data()));
  }
  q.reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return set_error(sql::error_code_of(rc, m.db()));
  if (rc == SQLITE_DONE) return set_error(kRecordNotFound);
  std::memcpy(m.buf, rec.data(), m.def.record_size);
  if (hold) m.hold(recno, false);
  m.current = recno;
  m.position_at_current();
  clear_error();
}

void KeyedFile::set() {
  Impl& m = *impl_;
  m.pos = {};
  m.ahead.valid = false;
  clear_error();
}

void KeyedFile::set(int key) { set(key, 0); }

void KeyedFile::set(int key, int32_t recno) {
  Impl& m = *impl_;
  if (!m.valid_key(key)) return set_error(kBadEntry);
  m.pos = {key, Anchor::At, {}, recno, true};
  key_value(m.pos.key, m.def, key, m.buf, recno);
  m.ahead.valid = false;
  clear_error();
}

void KeyedFile::next() { impl_->read(true); }
void KeyedFile::previous() { impl_->read(false); }
void KeyedFile::skip(int n) { impl_->skip(n); }
bool KeyedFile::at_end() { return impl_->at_an_end(true); }
bool KeyedFile::at_start() { return impl_->at_an_end(false); }

void KeyedFile::add() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (m.last_recno == INT32_MAX) return set_error(kDiskError);
  int32_t recno = m.last_recno + 1;
  int rc = m.write([&](int64_t& added) {
    int r = m.bind_and_run(m.st.insert, m.buf, recno);
    if (r == SQLITE_OK) added = 1;
    return r;
  });
  if (rc != SQLITE_OK) return set_error(sql::error_code_of(rc, m.db()));
  m.current = recno;
  m.position_at_current();
  if (m.batch && ++m.batch_adds == std::max(kSuspendAfter, m.count_at_batch / 2)) m.suspend_keys();
  clear_error();
}

void KeyedFile::put() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (m.current == 0) return set_error(kRecordNotAvailable);
  bool hold = Impl::Session::get().txn;
  if (hold) {
    auto it = m.held.find(m.current);
    if (it != m.held.end() && it->second.stored && m.same_key_fields(it->second.bytes)) {
      it->second.bytes.assign(reinterpret_cast<const char*>(m.buf), m.def.record_size);
      it->second.dirty = m.dirty = true;
      ++m.writes;
      return clear_error();
    }
  }
  bool changed = false;
  int rc = m.write([&](int64_t&) {
    int r = m.bind_and_run(m.st.update, m.buf, m.current);
    changed = sqlite3_changes(m.db()) > 0;
    return r;
  });
  if (rc != SQLITE_OK) return set_error(sql::error_code_of(rc, m.db()));
  if (!changed) return set_error(kRecordNotFound);
  if (hold) m.hold(m.current, true);
  m.position_at_current();
  clear_error();
}

void KeyedFile::erase() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (m.current == 0) return set_error(kRecordNotAvailable);
  int rc = m.write([&](int64_t& added) {
    sql::Stmt& q = m.st.erase;
    q.bind(1, int64_t{m.current});
    int r = sql::run(q);
    if (r == SQLITE_OK) added = -sqlite3_changes(m.db());
    return r;
  });
  if (rc != SQLITE_OK) return set_error(sql::error_code_of(rc, m.db()));
  if (auto it = m.held.find(m.current); it != m.held.end()) {
    for (auto& values : m.held_by_key)
      std::erase_if(values, [&](const auto& v) { return v.second == m.current; });
    m.held.erase(it);
  }
  m.current = 0;
  clear_error();
}

bool KeyedFile::duplicate(int key) {
  Impl& m = *impl_;
  int code = !m.is_open ? kFileNotOpen : !m.valid_key(key) ? kBadEntry : kNoError;
  if (code == kNoError) code = sql::error_code_of(m.resume_key(key), m.db());
  set_error(code);
  if (code != kNoError || !m.def.keys[static_cast<std::size_t>(key)].unique) return false;
  Impl::Session::get().start_reading();
  sql::Stmt& q = m.st.equal[static_cast<std::size_t>(key)];
  std::string value;
  key_value(value, m.def, key, m.buf, 0);
  q.bind_blob(1, value);
  bool dup = false;
  int rc;
  while (!dup && (rc = q.step()) == SQLITE_ROW) dup = q.integer(0) != m.current;
  q.reset();
  set_error(dup || rc == SQLITE_DONE ? kNoError : sql::error_code_of(rc, m.db()));
  return dup;
}

int64_t KeyedFile::records() { return impl_->count; }
int32_t KeyedFile::pointer() const { return impl_->current; }

int64_t KeyedFile::ordinal(int key) {
  Impl& m = *impl_;
  if (!m.is_open || m.current == 0 || !m.valid_key(key) || m.resume_key(key) != SQLITE_OK) return 0;
  Impl::Session::get().start_reading();
  sql::Stmt& q = m.st.ordinal[static_cast<std::size_t>(key)];
  q.bind(1, int64_t{m.current});
  int64_t n = q.step() == SQLITE_ROW ? q.integer(0) : 0;
  q.reset();
  return n;
}

void KeyedFile::stream() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (m.batch) return clear_error();
  Impl::Session& s = Impl::Session::get();
  if (!s.txn)
    if (int rc = s.begin(); rc != SQLITE_OK) return set_error(sql::error_code_of(rc, m.db()));
  m.cache(kBatchCacheKiB);
  m.batch = true;
  m.batch_adds = 0;
  m.count_at_batch = m.count;
  ++s.batches;
  clear_error();
}

void KeyedFile::flush() {
  Impl& m = *impl_;
  if (!m.is_open) return set_error(kFileNotOpen);
  if (!m.batch) return clear_error();
  Impl::Session& s = Impl::Session::get();
  m.batch = false;
  if (--s.batches > 0 || !s.txn) return clear_error();
  int code = sql::error_code_of(s.commit(), s.db.get());
  for (Impl* f : s.files) f->cache(kCacheKiB);
  set_error(code);
}

void KeyedFile::buffer(int) { clear_error(); }

}  // namespace plat
