/*
 * Thin wrappers over SQLite calls that pass its raw result codes back, so that callers can test
 * them before error_code_of turns them into the program's codes.
 */
#include "platform/keyed/sqlite_handle.h"

#include "platform/base/error.h"
#include "platform/files/errno_codes.h"

namespace plat::sql {

int open(Db& db, const std::string& path, int flags) {
  // Nothing here asks SQLite how much memory it uses, and keeping that count
  // takes a lock on every allocation. Settable only before the first open.
  [[maybe_unused]] static const int no_memory_count = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  db.reset(raw);
  // Without extended codes, error_code_of could not tell a damaged index or a failed allocation
  // during I/O from the general error.
  if (raw) sqlite3_extended_result_codes(raw, 1);
  return rc;
}

int exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

int roll_back(sqlite3* db) {
  if (sqlite3_get_autocommit(db)) return SQLITE_OK;
  int rc = exec(db, "ROLLBACK");
  // A ROLLBACK may fail because SQLite has already ended the transaction; what counts is that none
  // is open.
  if (sqlite3_get_autocommit(db)) return SQLITE_OK;
  return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

int error_code_of(int rc, sqlite3* db) {
  // Tested before the mask below drops the detail: SQLITE_IOERR_NOMEM, 3082, would become 10,
  // plain SQLITE_IOERR.
  if (rc == SQLITE_CORRUPT_INDEX) return kRebuildKeys;
  if (rc == SQLITE_IOERR_NOMEM) return kInsufficientMemory;
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kNoError;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
      return kRecordHeld;
    case SQLITE_CONSTRAINT:
      return kDuplicateKey;
    case SQLITE_CORRUPT:  // which part is damaged, only the file can tell
      return kDiskError;
    case SQLITE_NOTADB:
      return kNotADataFile;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kAccessDenied;
    case SQLITE_NOMEM:
      return kInsufficientMemory;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: {
      int err = db ? sqlite3_system_errno(db) : 0;
      return err ? code_of_errno(err) : kDiskError;
    }
    default:
      return kDiskError;
  }
}

Stmt::Stmt(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // An empty text gives SQLITE_OK but no statement, so rc() alone does not prove success.
  rc_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &raw, nullptr);
  stmt_.reset(raw);
}

int run(Stmt& stmt) {
  int rc = stmt.step();
  // Reset after a failure too, so that the statement can be bound and run again.
  stmt.reset();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // An inner quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace plat::sql
