// Reading a database file with SQL, and nothing else: a file opened for
// reading only, inside one read transaction, so that every query sees the
// same state of it, and statements stepped row by row. Failures come back
// as the program's error codes (platform/base/error.h), mapped as the keyed
// files map them. Queries may compare texts by the keyed files' collation
// (platform/keyed/record_sql.h), so that they can read a key's index in its
// order rather than sort the rows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class ReadOnlyDatabase {
 public:
  ReadOnlyDatabase();
  ~ReadOnlyDatabase();
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  // Opens an existing file for reading (never creating one) and begins the
  // read transaction: an error code, 0 when open.
  int open(const std::string& path);
  // Opens a second connection to the file of first (open), to read it from
  // another thread at the same time. The files keep a rollback journal:
  // while first's read transaction lasts no write can be committed, so that
  // this one reads the very state first reads. It never waits: a writer about to commit waits for
  // first in turn. An error code, 0 when open.
  int open_beside(const ReadOnlyDatabase& first);
  void close();
  bool is_open() const;

 private:
  friend class SqlQuery;
  int open(const std::string& path, int busy_wait_ms);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One statement over an open database, stepped with next(). The text and
// column reads are valid until the next step.
class SqlQuery {
 public:
  SqlQuery(ReadOnlyDatabase& db, std::string_view sql);
  ~SqlQuery();
  SqlQuery(const SqlQuery&) = delete;
  SqlQuery& operator=(const SqlQuery&) = delete;

  // The next row: false at the end or on a failure (error() tells which).
  bool next();
  // 0, or the error code of the prepare or the last step.
  int error() const { return error_; }
  // SQLite's own words for the failure, empty when there is none.
  const std::string& finding() const { return finding_; }

  bool is_null(int col) const;
  int64_t integer(int col) const;
  double real(int col) const;
  // The column's bytes as stored, in whatever character set they were.
  std::string_view text(int col) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int error_ = 0;
  std::string finding_;
};

}  // namespace plat
