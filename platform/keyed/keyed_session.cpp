// The one connection that every keyed file shares: files joining it
// (attach) and leaving it (detach), the shared read transaction and the
// batch transaction with its commit and rollback.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/base/program.h"
#include "platform/keyed/record_sql.h"

namespace plat::keyed {

Session& Session::get() {
  static Session* s = new Session;
  return *s;
}

int open_connection(sql::Db& db, const std::string& path) {
  int rc = sql::open(db, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (rc != SQLITE_OK) return rc;
  sqlite3_busy_timeout(db.get(), busy_wait_ms());
  return record_sql::register_key_order(db.get());
}

bool Session::has_open(const struct stat& info) const {
  return std::any_of(files.begin(), files.end(),
                     [&](const File* f) { return f->conn.dev == info.st_dev && f->conn.ino == info.st_ino; });
}

int Session::connect(const std::string& file_path) {
  if (db_) return kNoError;
  std::error_code ec;
  auto dir = std::filesystem::absolute(file_path, ec).parent_path();
  std::string main_path = (dir / (std::string(kMainFilePrefix) + std::to_string(getpid()))).string();
  // Made here rather than by SQLite, which tries again read-only after a
  // refused create and then tells only why that failed ("not found" on a
  // read-only file system).
  {
    UniqueFd made(::open(main_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!made) return code_of_errno(errno);
  }
  int rc = keyed::open_connection(db_, main_path);
  ::unlink(main_path.c_str());
  if (rc != SQLITE_OK) {
    int code = sql::error_code_of(rc, db_.get());
    db_.reset();
    return code;
  }
  // Rebuilding a key sorts all its entries; helper threads share the sort.
  // Without them the sort is only slower.
  sql::exec(db(), "PRAGMA threads=" + std::to_string(kSortThreads));
  return kNoError;
}

void Session::disconnect_if_idle() {
  if (!files.empty()) return;
  end_reading();
  if (!txn) db_.reset();
}

// Without the read transaction (its BEGIN failed) every read is one of its
// own: slower, never wrong.
void Session::start_reading() {
  if (!txn && !reading) reading = sql::exec(db(), "BEGIN") == SQLITE_OK;
}

// A read transaction has nothing to lose: a COMMIT that fails (as after a
// read found damage, which that read reported) becomes a ROLLBACK, and only
// a transaction left open is a failure.
int Session::end_reading() {
  if (!reading) return kNoError;
  reading = false;
  ++epoch;
  if (sql::exec(db(), "COMMIT") == SQLITE_OK) return kNoError;
  int rc = sql::roll_back(db());
  return rc == SQLITE_OK ? kNoError : sql::error_code_of(rc, db());
}

int Session::begin() {
  if (txn) return kNoError;
  if (reading) {
    reading = false;
    // Unless SQLite ended it by itself after a failed read.
    if (!sqlite3_get_autocommit(db())) {
      txn = true;
      return kNoError;
    }
    ++epoch;
  }
  int rc = sql::exec(db(), "BEGIN");
  txn = rc == SQLITE_OK;
  return txn ? kNoError : sql::error_code_of(rc, db());
}

int Session::commit() {
  committing_ = true;
  int code = failed_;
  for (keyed::File* f : files)
    if (code == kNoError && f->batch.dirty) code = f->before_commit();
  if (code == kNoError) {
    int rc = sql::exec(db(), "COMMIT");
    if (rc != SQLITE_OK) code = sql::error_code_of(rc, db());
  }
  committing_ = false;
  if (code != kNoError) {
    if (int rc = sql::roll_back(db()); rc != SQLITE_OK) {
      // Still inside the transaction, which must never be committed now:
      // the next commit rolls back again.
      fail(code);
      return code;
    }
  }
  transaction_ended(code == kNoError);
  return code;
}

void Session::transaction_ended(bool committed) {
  txn = false;
  ++epoch;
  for (keyed::File* f : files) {
    f->batch.forget_held();
    f->batch.dirty = false;
    // A rollback brought back the indexes dropped in it too.
    f->suspension.reset(committed);
    if (!committed)
      if (int rc = f->load_info(); rc != SQLITE_OK) fail(sql::error_code_of(rc, db()));
  }
}

void Session::fail(int code) {
  if (failed_ == kNoError) failed_ = code;
}

void Session::after_failure(int code, bool damage) {
  if (!db_ || committing_) return;
  bool lost = sqlite3_get_autocommit(db());
  if (lost && reading) {
    reading = false;
    ++epoch;
  }
  if (!txn || (!lost && !damage)) return;
  // The batch has failed: SQLite rolled it back by itself, or a file
  // reported damage (what the batch wrote may rest on it, and SQLite
  // refuses every later write of the transaction, in any file). It is
  // rolled back now, and its files go on writing in a new transaction,
  // which their last flush rolls back, so that a write in batch mode is
  // never on disk on its own.
  fail(code);
  if (!lost && sql::roll_back(db()) != SQLITE_OK) return;  // its commit rolls back again
  transaction_ended(false);
  if (batches > 0) begin();  // if it fails, the next write tries again
}

int Session::ensure_batch_transaction() {
  if (txn || batches == 0) return kNoError;
  int code = begin();
  if (code != kNoError) fail(code);
  return code;
}

int Session::end_batch() {
  int code = txn ? commit() : failed_;
  if (!txn) failed_ = kNoError;
  return code;
}

void Session::end_all() {
  end_registered = false;
  end_reading();
  if (txn || batches > 0) {
    for (keyed::File* f : files) f->batch.active = false;
    batches = 0;
    end_batch();
  }
  while (!files.empty()) files.back()->detach();
}

}  // namespace plat::keyed

namespace plat {

using keyed::Session;

sqlite3* keyed::File::db() const { return Session::get().db(); }

int keyed::File::cache(int kib) {
  return sql::exec(db(), "PRAGMA " + conn.schema + ".cache_size=-" + std::to_string(kib));
}

int keyed::File::attach(UniqueFd created) {
  std::string path = keyed::data_path(name);
  struct stat info;
  UniqueFd fd;
  const bool made = static_cast<bool>(created);
  if (made) {
    fd = std::move(created);
    if (::fstat(fd.get(), &info) != 0) return code_of_errno(errno);
  } else if (int code = keyed::check_data_file(path, info)) {
    return code;
  }
  Session& s = Session::get();
  if (s.has_open(info)) return kAccessDenied;
  if (!made)
    if (int code = keyed::open_checked(path, info, fd)) return code;
  // "open" makes this process the only writer among the program's copies;
  // the lock is a flock on a descriptor of our own, which SQLite's own
  // (fcntl) locks never see. A file just made is held exclusively already.
  if ((!made || conn.shared) && ::flock(fd.get(), (conn.shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
    return code_of_errno(errno);
  if (int code = s.connect(path)) return code;

  conn.schema = "f" + std::to_string(++s.schemas);
  damage = 0;
  sql::Stmt at(s.db(), "ATTACH ?1 AS " + conn.schema);
  int rc = at.ok() ? (at.bind_text(1, record_sql::existing_file_uri(path, "rw")), sql::run(at)) : at.rc();
  if (rc != SQLITE_OK) {
    int code = sql::error_code_of(rc, s.db());
    s.disconnect_if_idle();
    return code;
  }
  int code = check_schema();
  if (code == kNoError) code = set_journal();
  if (code != kNoError) {
    leave();
    s.disconnect_if_idle();
    return code;
  }
  cache(keyed::kCacheKiB);
  conn.lock_fd = std::move(fd);
  conn.dev = info.st_dev;
  conn.ino = info.st_ino;
  conn.is_open = true;
  conn.locked = batch.active = batch.dirty = false;
  cursor.reset();
  batch.forget_held();
  suspension.reset(false);  // the indexes as check_schema() found them
  s.files.push_back(this);
  if (!s.end_registered) {
    s.end_registered = true;
    plat::at_end([] { Session::get().end_all(); });
  }
  // Only now: the open has rolled back a journal of the file that a kill
  // left, so that a super-journal that named it may go.
  keyed::remove_leftovers(path);
  return kNoError;
}

// A rollback journal, so that one commit can span every file, and every
// commit on disk when it returns. A file that another program holds in WAL
// mode cannot leave it (43). SQLite's level here is FULL already; it cannot
// be changed inside a transaction, so it is set only where it differs.
int keyed::File::set_journal() {
  sql::Stmt journal(db(), "PRAGMA " + conn.schema + ".journal_mode=DELETE");
  int rc = journal.ok() ? journal.step() : journal.rc();
  if (rc != SQLITE_ROW) return code_of(rc);
  if (journal.text(0) != "delete") return kRecordHeld;
  sql::Stmt level(db(), "PRAGMA " + conn.schema + ".synchronous");
  rc = level.ok() ? level.step() : level.rc();
  if (rc != SQLITE_ROW) return code_of(rc);
  if (level.integer(0) >= 2) return kNoError;  // FULL or EXTRA
  return code_of(sql::exec(db(), "PRAGMA " + conn.schema + ".synchronous=FULL"));
}

// Drops the statements and the schema from the connection: a code.
int keyed::File::leave() {
  Session& s = Session::get();
  st = {};
  int code = s.end_reading();
  int rc = sql::exec(db(), "DETACH " + conn.schema);
  if (rc != SQLITE_OK && code == kNoError) code = sql::error_code_of(rc, db());
  return code;
}

void keyed::File::open_file(bool as_shared) {
  if (conn.is_open) return set_error(kFileAlreadyOpen);
  conn.shared = as_shared;
  int code = attach();
  // A file of the earlier layout is made anew, once, in today's: the new
  // file takes the old one's place in one rename, or nothing changes.
  if (code == keyed::kEarlierLayout) {
    UniqueFd created;
    if ((code = replace_with(nullptr, true, created)) == kNoError) code = attach(std::move(created));
  }
  set_error(code);
}

// Leaves the connection; a transaction the file took part in is committed
// first (and the batch of the other files goes on in a new one). A code.
int keyed::File::detach() {
  Session& s = Session::get();
  bool was_batch = batch.active;
  if (batch.active) {
    batch.active = false;
    --s.batches;
  }
  int code = kNoError;
  if (s.batches == 0 && (s.txn || was_batch)) {
    code = s.end_batch();
  } else if (s.txn && sqlite3_txn_state(db(), conn.schema.c_str()) != SQLITE_TXN_NONE) {
    code = s.commit();
    if (!s.txn) s.begin();  // if it fails, the next write in batch mode tries again
  }
  int left = leave();
  s.files.erase(std::find(s.files.begin(), s.files.end(), this));
  conn.lock_fd.reset();
  conn.is_open = false;
  cursor.reset();
  count = 0;
  s.disconnect_if_idle();
  return code != kNoError ? code : left;
}

}  // namespace plat
