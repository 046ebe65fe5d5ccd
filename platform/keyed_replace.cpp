// Create and build: a complete new file is made under a temporary name and
// put in place of the old one with a rename, so that a crash leaves either
// the old file or the new one whole. And the small pieces of the file on
// disk that opening shares: what may be opened at all.
//
// The temporary file is also the lock that lets one copy of the program at
// a time make the file: two copies started at the same instant in an empty
// directory find the file missing, and the one that finds the temporary
// file locked is refused (5). The maker keeps its lock on the new file from
// the rename on, as the lock of its open, so that no other copy can open or
// replace the file in between.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/error.h"
#include "platform/keyed_file_impl.h"
#include "platform/record_sql.h"

namespace plat::keyed {

int flock_within(int fd, int how, int wait_ms) {
  for (int waited = 0;; waited += 10) {
    if (::flock(fd, how | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= wait_ms) return errno;
    timespec ten_ms{0, 10'000'000};
    nanosleep(&ten_ms, nullptr);
  }
}

void remove_companions(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

// SQLite would open a companion (a journal to play back) by its name, and
// an open of a FIFO for reading blocks.
int check_companions(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    struct stat c;
    if (::lstat((path + suffix).c_str(), &c) == 0 && !S_ISREG(c.st_mode)) return kAccessDenied;
  }
  return kNoError;
}

// A FIFO, a socket or a device (or a link to one) is refused before
// anything opens it: an open could block, and what it reads is no file of
// ours.
int check_data_file(const std::string& path, struct stat& info) {
  if (::stat(path.c_str(), &info) != 0) return code_of_errno(errno);
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  if (int code = check_companions(path)) return code;
  return info.st_size == 0 ? kFileNotFound : kNoError;
}

int lock_temporary(const std::string& temp, UniqueFd& fd) {
  fd.reset(::open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd) return code_of_errno(errno);  // ELOOP: a link there, not ours to follow
  struct stat mine, named;
  int code = kNoError;
  if (::fstat(fd.get(), &mine) != 0) code = code_of_errno(errno);
  else if (!S_ISREG(mine.st_mode)) code = kAccessDenied;
  else if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) code = code_of_errno(errno);
  // Renamed into place or removed meanwhile by the copy that held it.
  else if (::stat(temp.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
    code = kAccessDenied;
  if (code != kNoError) fd.reset();
  return code;
}

int open_checked(const std::string& path, const struct stat& info, UniqueFd& fd) {
  fd.reset(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return code_of_errno(errno);
  struct stat now;
  if (::fstat(fd.get(), &now) != 0) return code_of_errno(errno);
  // Replaced meanwhile, by another copy of the program that creates it.
  if (!S_ISREG(now.st_mode) || now.st_dev != info.st_dev || now.st_ino != info.st_ino) return kAccessDenied;
  return kNoError;
}

}  // namespace plat::keyed

namespace plat {

using namespace record_sql;
using keyed::Session;

// The new file holds first_record as record 1, or with copy_old the records
// of the old file with their numbers. created gets the new file, locked.
int keyed::File::replace_with(const void* first_record, bool copy_old, UniqueFd& created) {
  std::string path = native_path(name);
  std::string temp = path + "-new";
  UniqueFd made;
  if (int code = keyed::lock_temporary(temp, made)) return code;
  bool renamed = false;
  int code = [&]() -> int {
    struct stat info;
    bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && (copy_old || errno != ENOENT)) return code_of_errno(errno);
    UniqueFd guard;
    if (exists) {
      // What is not a regular file is never replaced.
      if (int c = keyed::check_data_file(path, info); c != kNoError && (copy_old || c != kFileNotFound)) return c;
      if (Session::get().has_open(info)) return kAccessDenied;
      // Another copy of the program that has it open keeps it.
      if (int c = keyed::open_checked(path, info, guard)) return c;
      if (::flock(guard.get(), LOCK_EX | LOCK_NB) != 0) return code_of_errno(errno);
    } else if (int c = keyed::check_companions(path)) {
      return c;
    }
    // What a crash (or a copy that failed) left at the temporary name.
    if (::ftruncate(made.get(), 0) != 0) return code_of_errno(errno);
    keyed::remove_companions(temp);
    if (int c = make_file(temp, copy_old ? &path : nullptr, first_record)) return c;
    // A journal left by a crash belongs to the old file: it must never be
    // played back into the new one.
    keyed::remove_companions(path);
    if (::rename(temp.c_str(), path.c_str()) != 0) return code_of_errno(errno);
    renamed = true;
    return sync_directory_of(path) == 0 ? kNoError : kDiskError;
  }();
  if (code != kNoError) {
    if (!renamed) {
      ::unlink(temp.c_str());
      keyed::remove_companions(temp);
    }
    return code;
  }
  created = std::move(made);
  return kNoError;
}

// Writes a complete file at path: the table, its records, then the keys
// (building an index from the rows is quicker than keeping it up to date,
// and a duplicate found on the way leaves the old file as it is).
int keyed::File::make_file(const std::string& path, const std::string* old_path, const void* first_record) {
  sql::Db nd;
  int rc = keyed::open_connection(nd, path);
  sqlite3* d = nd.get();
  if (rc != SQLITE_OK || (rc = sql::exec(d, "PRAGMA page_size=" + std::to_string(keyed::kPageSize))) != SQLITE_OK)
    return sql::error_code_of(rc, d);
  sql::exec(d, "PRAGMA cache_size=-" + std::to_string(keyed::kCacheKiB));  // only speed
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
  for (const std::string& view : def.views)
    if ((rc = sql::exec(d, view)) != SQLITE_OK) return sql::error_code_of(rc, d);
  rc = sql::exec(d, "INSERT INTO file_info VALUES(" + std::to_string(rows) + ", " + std::to_string(last) + ")");
  if (rc == SQLITE_OK) rc = t.commit();
  return sql::error_code_of(rc, d);
}

// Copies the records of the file at old_path, which SQLite may first have
// to mend from its journal, into dst.
int keyed::File::copy_records(sqlite3* d, const std::string& old_path, sql::Stmt& dst, int64_t& rows,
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
    load_fields(src, keyed::kFields, def, p);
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

}  // namespace plat
