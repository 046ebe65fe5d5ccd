#include "platform/keyed/sql_query.h"

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"
#include "platform/keyed/sqlite_handle.h"

namespace plat {

struct ReadOnlyDatabase::Impl {
  sql::Db db;
};

ReadOnlyDatabase::ReadOnlyDatabase() : impl_(std::make_unique<Impl>()) {}
ReadOnlyDatabase::~ReadOnlyDatabase() { close(); }

int ReadOnlyDatabase::open(const std::string& path) {
  // Another copy of the program may be writing a moment: wait for it as
  // the keyed files do.
  return open(path, keyed::busy_wait_ms());
}

int ReadOnlyDatabase::open_beside(const ReadOnlyDatabase& first) {
  if (!first.is_open()) return kFileNotOpen;
  return open(sqlite3_db_filename(first.impl_->db.get(), "main"), 0);
}

int ReadOnlyDatabase::open(const std::string& path, int busy_wait_ms) {
  close();
  int rc = sql::open(impl_->db, record_sql::existing_file_uri(path, "ro"),
                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(impl_->db.get(), busy_wait_ms);
    rc = record_sql::register_key_order(impl_->db.get());
    // A grouping sorts all the rows it reads; helper threads share the
    // sort. Without them the sort is only slower.
    if (rc == SQLITE_OK) sql::exec(impl_->db.get(), "PRAGMA threads=" + std::to_string(keyed::kSortThreads));
  }
  if (rc == SQLITE_OK) rc = sql::exec(impl_->db.get(), "BEGIN");
  // A file that is no database at all shows only when it is first read.
  if (rc == SQLITE_OK) rc = sql::exec(impl_->db.get(), "SELECT count(*) FROM sqlite_schema");
  if (rc == SQLITE_OK) return kNoError;
  int code = sql::error_code_of(rc, impl_->db.get());
  impl_->db.reset();
  return code;
}

void ReadOnlyDatabase::close() {
  if (!impl_->db) return;
  sql::roll_back(impl_->db.get());  // nothing was written: only the read ends
  impl_->db.reset();
}

bool ReadOnlyDatabase::is_open() const { return static_cast<bool>(impl_->db); }

struct SqlQuery::Impl {
  sqlite3* db = nullptr;
  sql::Stmt stmt;
};

SqlQuery::SqlQuery(ReadOnlyDatabase& db, std::string_view text) : impl_(std::make_unique<Impl>()) {
  if (!db.is_open()) {
    error_ = kFileNotOpen;
    return;
  }
  impl_->db = db.impl_->db.get();
  impl_->stmt = sql::Stmt(impl_->db, text);
  if (!impl_->stmt.ok()) {
    error_ = sql::error_code_of(impl_->stmt.rc(), impl_->db);
    if (error_ == kNoError) error_ = kDiskError;  // an empty statement
    finding_ = sqlite3_errmsg(impl_->db);
  }
}

SqlQuery::~SqlQuery() = default;

bool SqlQuery::next() {
  if (error_ != kNoError) return false;
  int rc = impl_->stmt.step();
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    error_ = sql::error_code_of(rc, impl_->db);
    finding_ = sqlite3_errmsg(impl_->db);
  }
  return false;
}

bool SqlQuery::is_null(int col) const { return sqlite3_column_type(impl_->stmt.get(), col) == SQLITE_NULL; }
int64_t SqlQuery::integer(int col) const { return impl_->stmt.integer(col); }
double SqlQuery::real(int col) const { return impl_->stmt.real(col); }
std::string_view SqlQuery::text(int col) const { return impl_->stmt.bytes(col); }

}  // namespace plat
