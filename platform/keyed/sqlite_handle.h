// Owning handles for the SQLite C library: a connection, a prepared
// statement, a transaction; and the one place where SQLite's result codes
// become the program's error codes.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat::sql {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Opens path with flags (SQLITE_OPEN_*); an SQLite result code. db holds the
// connection even on failure, so that its errno can be asked for.
int open(Db& db, const std::string& path, int flags);

int exec(sqlite3* db, const std::string& sql);

// The program's error code of an SQLite result; for a file that cannot be
// opened, the system's errno decides (4 no descriptor left, 5 rights, ...).
// A damaged file is a disk error (91) unless SQLite knows the damage to be
// in an index (46); platform/keyed/keyed_schema.cpp tells them apart.
int error_code_of(int rc, sqlite3* db);

// Does an SQLite result report a damaged file?
inline bool is_damage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

class Stmt {
 public:
  Stmt() = default;
  // Prepares sql for repeated use; check ok() or rc().
  Stmt(sqlite3* db, std::string_view sql);

  bool ok() const { return stmt_ != nullptr; }
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_.get(); }

  void bind(int i, int64_t v) { sqlite3_bind_int64(get(), i, v); }
  void bind(int i, double v) { sqlite3_bind_double(get(), i, v); }
  void bind_null(int i) { sqlite3_bind_null(get(), i); }
  // Text and blobs are bound without a copy: keep them alive until reset.
  void bind_text(int i, std::string_view v) {
    sqlite3_bind_text(get(), i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  void bind_blob(int i, std::string_view v) {
    sqlite3_bind_blob(get(), i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  // A blob the statement keeps a copy of.
  void bind_blob_copy(int i, std::string_view v) {
    sqlite3_bind_blob(get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }

  int step() { return rc_ = sqlite3_step(get()); }
  // Ends the statement's run, so that it holds no lock, keeping its bindings.
  void reset() { sqlite3_reset(get()); }

  int64_t integer(int col) const { return sqlite3_column_int64(get(), col); }
  double real(int col) const { return sqlite3_column_double(get(), col); }
  std::string_view bytes(int col) const {
    const void* p = sqlite3_column_blob(get(), col);
    return {static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(get(), col))};
  }
  std::string_view text(int col) const {
    const unsigned char* p = sqlite3_column_text(get(), col);
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(get(), col))};
  }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  int rc_ = SQLITE_OK;
};

// Runs one statement to its end (SQLITE_DONE is success) and resets it.
int run(Stmt& stmt);

// Rolls back the open transaction: SQLITE_OK when none is left open
// (SQLite may have rolled back by itself).
int roll_back(sqlite3* db);

// BEGIN in the constructor, ROLLBACK in the destructor unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db), rc_(exec(db, "BEGIN")) {}
  ~Transaction() { rollback(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  int rc() const { return rc_; }
  int commit() {
    int rc = exec(db_, "COMMIT");
    if (rc == SQLITE_OK) done_ = true;
    return rc;
  }
  // Rolls back, unless committed or rolled back already (as roll_back()).
  int rollback() {
    if (rc_ != SQLITE_OK || done_) return SQLITE_OK;
    done_ = true;
    return roll_back(db_);
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

// The text of an SQL identifier, quoted.
std::string quoted(std::string_view name);

}  // namespace plat::sql
