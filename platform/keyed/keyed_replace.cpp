// Create and build: a complete new file is made under a temporary name and
// put in place of the old one with a rename, so that a crash leaves either
// the old file or the new one whole, beside the file that a symbolic link
// at the name leads to. And the small pieces of the file on disk that
// opening shares: what may be opened at all, and what a killed copy of the
// program left that nothing needs any more.
//
// The temporary file is also the lock that lets one copy of the program at
// a time make the file: two copies started at the same instant in an empty
// directory find the file missing, and the one that finds the temporary
// file locked is refused (5). The maker keeps its lock on the new file from
// the rename on, as the lock of its open, so that no other copy can open or
// replace the file in between.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/files/native_path.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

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

int lock_temporary(const std::string& temp, UniqueFd& fd, bool make) {
  fd.reset(::open(temp.c_str(), O_RDWR | (make ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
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

std::string data_path(const std::string& name) {
  std::filesystem::path path = native_path(name);
  // As many links as the system follows in one path; a longer chain is
  // left for the open to refuse (ELOOP).
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code not_a_link;
    std::filesystem::path target = std::filesystem::read_symlink(path, not_a_link);
    if (not_a_link) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

namespace {

// One of the connection's own files (.keyed-<pid>, or its super-journal
// .keyed-<pid>-mj<hex digits>) by its name: the process id in it, 0 for any
// other name.
struct OwnFile {
  pid_t pid = 0;
  bool super_journal = false;
};

OwnFile own_file(std::string_view name) {
  if (!name.starts_with(kMainFilePrefix)) return {};
  name.remove_prefix(kMainFilePrefix.size());
  std::size_t digits = std::min(name.find_first_not_of("0123456789"), name.size());
  std::string_view pid = name.substr(0, digits), rest = name.substr(digits);
  if (pid.empty() || pid.size() > 9 || pid[0] == '0') return {};
  if (!rest.empty() && (!rest.starts_with("-mj") || rest.size() == 3 ||
                        rest.find_first_not_of("0123456789ABCDEFabcdef", 3) != rest.npos))
    return {};
  return {static_cast<pid_t>(std::stol(std::string(pid))), !rest.empty()};
}

// A process of that id may still run (one of another user counts too).
bool is_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Does the journal at path name the super-journal called super_name (or
// can that not be told)? A journal of a commit over several files ends with
// the super-journal's path: a 4-byte page number, the path, its length and
// its checksum (4 bytes each, big-endian), and the journal's 8-byte magic.
bool names_super_journal(const std::string& path, std::string_view super_name) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno != ENOENT;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  unsigned char tail[16];
  if (info.st_size < 4 + 1 + static_cast<off_t>(sizeof tail)) return false;
  if (::pread(fd.get(), tail, sizeof tail, info.st_size - 16) != 16) return true;
  if (std::memcmp(tail + 8, kMagic, sizeof kMagic) != 0) return false;
  const off_t size = off_t{tail[0]} << 24 | off_t{tail[1]} << 16 | off_t{tail[2]} << 8 | off_t{tail[3]};
  if (size == 0 || size > info.st_size - 20 || size > 64 * 1024) return false;
  std::string named(static_cast<std::size_t>(size), '\0');
  if (::pread(fd.get(), named.data(), named.size(), info.st_size - 16 - size) != size) return true;
  // SQLite writes the path it resolved: the name alone tells it apart.
  return std::string_view(named).substr(named.rfind('/') + 1) == super_name;
}

// Does a journal that the super-journal at path names still name it (or
// can that not be told)? The super-journal holds their paths, each ended by
// a NUL. SQLite rolls such a journal back while its super-journal exists,
// and takes it for committed once that is gone: a super-journal may go only
// when no journal names it any more.
bool still_needed(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  constexpr off_t kMost = 64 * 1024;  // far more than the paths of a few files
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMost) return true;
  std::string journals(static_cast<std::size_t>(info.st_size), '\0');
  if (::pread(fd.get(), journals.data(), journals.size(), 0) != info.st_size) return true;
  const std::string name = path.filename().string();
  for (std::size_t at = 0; at < journals.size();) {
    std::size_t end = std::min(journals.find('\0', at), journals.size());
    if (end > at && names_super_journal(journals.substr(at, end - at), name)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

void remove_leftovers(const std::string& path) {
  // A copy that creates or builds the file holds the lock on it until the
  // rename: one that is gone holds none.
  const std::string temp = path + "-new";
  if (UniqueFd held; lock_temporary(temp, held, false) == kNoError) {
    ::unlink(temp.c_str());
    remove_companions(temp);
  }
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(path, ec).parent_path();
  std::vector<std::pair<std::string, bool>> leftovers;  // path, a super-journal
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    OwnFile own = own_file(it->path().filename().string());
    if (own.pid != 0 && !is_alive(own.pid)) leftovers.emplace_back(it->path().string(), own.super_journal);
  }
  for (const auto& [leftover, super_journal] : leftovers) {
    struct stat info;
    if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (super_journal && still_needed(leftover)) continue;
    ::unlink(leftover.c_str());
  }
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
  std::string path = keyed::data_path(name);
  std::string temp = path + "-new";
  // Nothing is made beside what is no file of ours (a link may lead to a
  // device, in /dev); the checks under the lock follow.
  if (struct stat seen; ::stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) return kAccessDenied;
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
// and a duplicate found on the way leaves the old file as it is), but those
// made on their first read.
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
    rc = bind_and_run(dst, static_cast<const unsigned char*>(first_record), 1, Extras::None);
    if (rc != SQLITE_OK) return sql::error_code_of(rc, d);
    rows = last = 1;
  }
  for (int k = 0; k < static_cast<int>(def.keys.size()); ++k) {
    if (waits_for_read(def, k)) continue;
    if ((rc = sql::exec(d, index_sql(def, def.keys[static_cast<std::size_t>(k)]))) != SQLITE_OK)
      return sql::error_code_of(rc, d);
  }
  for (const std::string& view : def.views)
    if ((rc = sql::exec(d, view)) != SQLITE_OK) return sql::error_code_of(rc, d);
  rc = sql::exec(d, "INSERT INTO file_info VALUES(" + std::to_string(rows) + ", " + std::to_string(last) + ")");
  if (rc == SQLITE_OK) rc = t.commit();
  return sql::error_code_of(rc, d);
}

// Copies the records of the file at old_path, which SQLite may first have
// to mend from its journal, into dst. An extra column that the old file
// lacks gets its initial value.
int keyed::File::copy_records(sqlite3* d, const std::string& old_path, sql::Stmt& dst, int64_t& rows,
                                  int64_t& last) {
  sql::Stmt at(d, "ATTACH ?1 AS old");
  int rc = at.ok() ? (at.bind_text(1, existing_file_uri(old_path, "rw")), sql::run(at)) : at.rc();
  if (rc != SQLITE_OK) return sql::error_code_of(rc, d);
  std::string columns = "recno";
  for (const FieldDef& f : def.fields) columns += ", " + sql::quoted(f.name);
  for (const ExtraColumn& x : def.extras) {
    sql::Stmt has(d, "SELECT 1 FROM pragma_table_info(?1, 'old') WHERE name = ?2");
    if (!has.ok()) return sql::error_code_of(has.rc(), d);
    has.bind_text(1, def.table);
    has.bind_text(2, x.name);
    rc = has.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sql::error_code_of(rc, d);
    columns += ", " + (rc == SQLITE_ROW ? sql::quoted(x.name) : "(" + std::string(x.initial) + ")");
  }
  sql::Stmt src(d, "SELECT " + columns + " FROM old." + sql::quoted(def.table) + " ORDER BY recno");
  // No table of ours (or no columns of ours) in it: not our file.
  if (!src.ok()) return (src.rc() & 0xff) == SQLITE_ERROR ? kNotADataFile : sql::error_code_of(src.rc(), d);
  if (!dst.ok()) return sql::error_code_of(dst.rc(), d);
  std::string rec(image_size(def), '\0');
  auto* p = reinterpret_cast<unsigned char*>(rec.data());
  while ((rc = src.step()) == SQLITE_ROW) {
    load_fields(src, keyed::kFields, def, p);
    auto recno = static_cast<int32_t>(src.integer(0));
    if ((rc = bind_and_run(dst, p, recno, Extras::Image)) != SQLITE_OK) return sql::error_code_of(rc, d);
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
