// The inside of the keyed files of platform/keyed/keyed_file.h, shared by the
// units that each do one job of it. Private to platform/: not for use above
// platform/ (scripts/check-layers refuses it there); everything else goes
// through platform/keyed/keyed_file.h.
//
//   keyed_file.cpp     the interface: each operation, and the single writes
//   keyed_session.cpp  the one connection: files joining and leaving it,
//                      the shared read transaction, the batch transaction
//   keyed_schema.cpp   what an open checks (the schema, the statements, the
//                      count, the cheap test for damage), and where damage
//                      that SQLite reports lies
//   keyed_replace.cpp  the file on disk: what may be opened at all, and
//                      create and build, which make a new file and rename it
//                      into place
//   keyed_cursor.cpp   positioning, reading ahead, reads by key and number,
//                      the place of a record in a key
//   keyed_batch.cpp    batch mode: stream, flush, rewrites held until the
//                      commit
//   keyed_suspend.cpp  keys suspended in a large batch and built again
//
// Every file is a database of its own (its tables: platform/keyed/record_sql.h).
// All files share one connection, each attached under a schema name of its
// own, so that one transaction can span them: batch writing is that
// transaction, and a write outside a batch is a transaction of its own. The
// connection's main database is a file beside the first file opened,
// removed from the directory at once and never written: SQLite needs its
// name for the journal that makes a commit over several files atomic.
//
// A batch whose transaction is lost (SQLite rolls it back by itself after a
// full disk or an I/O error), or in which a file reports damage, has failed:
// its files go on writing in a new transaction, which the last flush rolls
// back, reporting the failure, so that nothing of a failed batch is ever
// stored and no write in batch mode is ever a transaction of its own.
//
// Reads outside a batch share one read transaction, kept until the next
// write: no locking per statement, and the pages stay in the cache. Other
// processes can read meanwhile. A read fetches a page of entries at once.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/keyed/key_hashes.h"
#include "platform/keyed/keyed_file.h"
#include "platform/files/descriptor.h"
#include "platform/files/errno_codes.h"
#include "platform/keyed/sqlite_handle.h"

namespace plat::keyed {

int busy_wait_ms();  // how long another process may hold a file (set_busy_wait)
// Small pages: a batch of a few records rewrites (and journals) only the
// pages it touches; a large batch appends and builds its keys sorted.
// Pages of 2 KiB would cut what a thousand records added to a million write
// by two fifths, but make the file 1 % larger and a count over 200,000
// entries of a key a quarter slower.
constexpr int kPageSize = 4096;
// Page cache per file; SQLite takes it only as needed. Batch writing inserts
// into the keys at random places and gains from more; a pass over the file
// in record order would only fill it.
constexpr int kCacheKiB = 24 * 1024;
constexpr int kBatchCacheKiB = 80 * 1024;
constexpr int kReadAhead = 16;          // entries one read fetches: a page of a list
constexpr int kReadAheadInOrder = 256;  // in record order: a pass over the file
// A batch that adds kSuspendAfter records, and at least half as many as the
// file held, suspends the keys; they are built again, from sorted entries,
// when a read needs them or before the commit. A unique key that refuses
// duplicates by itself is suspended only when the hashes of its values fit
// in kMaxHashSlots slots (8 bytes each): they stand in for its index
// meanwhile. With every key suspended, records are only appended, and the
// batch's page cache can be small.
constexpr int64_t kSuspendAfter = 10000;
constexpr std::size_t kMaxHashSlots = std::size_t{1} << 23;
constexpr int kAppendCacheKiB = 16 * 1024;
constexpr int kSortThreads = 3;
constexpr int kFields = 1;  // the first result column of a field
// An ordinal near the one asked for last is counted from it, when fewer than
// this many entries lie between them.
constexpr int kOrdinalStep = 64;

// What an open finds in a file of the earlier layout (record_sql.h), which
// it then makes anew: never a code that a caller sees.
constexpr int kEarlierLayout = -1;

// ---- The file on disk (keyed_replace.cpp) ----

// The path of the data file of a program file name: where a symbolic link
// at the name leads (through every link of a chain), else the name itself.
// Everything made for the file lies beside that path, as SQLite puts its
// journals there: the temporary file of a create or build, whose rename
// then puts the new file in the old one's place and leaves the link a link.
std::string data_path(const std::string& name);
// Removes what a killed copy of the program left beside the data file at
// path: a temporary file of a create or build that no copy holds, and in
// the directory the connection's own files (Session::connect) of processes
// that are gone, among them a super-journal when no journal it names is
// left (while one is, SQLite needs it to roll that journal back).
void remove_leftovers(const std::string& path);

// Takes a flock on fd, waiting up to wait_ms for another process to let go;
// an errno value, 0 on success.
int flock_within(int fd, int how, int wait_ms);
// The companions SQLite keeps beside a database file.
void remove_companions(const std::string& path);
// Whether path may be opened as a data file, before anything opens it: 2
// (missing or empty), 5 (not a regular file, also through a symbolic link:
// a FIFO, a socket, a device; or a companion that is not one), info filled.
int check_data_file(const std::string& path, struct stat& info);
int check_companions(const std::string& path);
// Opens a checked data file for reading and writing, never blocking, and
// makes sure that it is still the file checked: a code.
int open_checked(const std::string& path, const struct stat& info, UniqueFd& fd);
// Opens the temporary file of a create or build, made if missing (unless
// make is false), and takes its lock: 5 when another copy of the program
// holds it.
int lock_temporary(const std::string& temp, UniqueFd& fd, bool make = true);

// ---- The state of one file ----
//
// Each job keeps its state in a struct of its own, which names the job that
// owns it and the other jobs that read or change it: the connection, the
// cursor, the batch, the suspended keys.

enum class Anchor : uint8_t { BeforeFirst, AfterLast, At };

// Where the next read starts: after positioning at a value the entry with
// that value itself is read first (inclusive); after a read, the next one
// goes on from the entry returned.
struct Position {
  int order = -1;  // -1: record order; else a key
  Anchor anchor = Anchor::BeforeFirst;
  std::string key;    // the entry's key value (empty in record order)
  std::string image;  // a record with that value, for binding it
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

// The place of a record in a key, as found last; good until a write.
struct OrdinalMemo {
  bool valid = false;
  int key = 0;
  std::string value, image;
  int32_t recno = 0;
  int64_t ordinal = 0;
  uint64_t writes = 0, epoch = 0;
};

// The cursor: the current record and where reading goes on from it.
// keyed_cursor.cpp owns it; a write (keyed_file.cpp) makes the record it
// wrote current, and an open and a close (keyed_session.cpp) forget it all.
struct Cursor {
  int32_t current = 0;  // the current record; 0 for none
  Position pos;
  ReadAhead ahead;
  OrdinalMemo place;

  // Is what was read ahead in that direction still good? writes: the
  // file's count of writes.
  bool ahead_usable(bool forward, uint64_t writes) const;
  // Is the entry (key, recno) one that a read in that direction returns?
  bool beyond(std::string_view key, int32_t recno, bool forward) const;
  // Reading goes on from the entry e, or from past an end.
  void position_at(const Entry& e);
  void position_past_end(bool forward);
  // An open and a close: no current record, no position, nothing read.
  void reset() {
    current = 0;
    pos = {};
    ahead.valid = false;
    place.valid = false;
  }
};

// A record held in memory inside a transaction: reads and rewrites of a
// counter record, or of a record rewritten again and again with its keys
// unchanged (a BBS's running totals), cost no SQL until the commit.
struct Held {
  std::string bytes;  // its image, the extra columns' values included
  bool stored = false;  // rewritten once in this transaction
  bool dirty = false;   // rewritten since, not yet in the database
};

// The batch: batch mode and the records held in memory inside the
// transaction. keyed_batch.cpp owns it; the single writes (keyed_file.cpp)
// mark the file written, the reads (keyed_cursor.cpp) find the held
// records, and the end of a transaction (keyed_session.cpp) forgets them.
struct Batch {
  explicit Batch(std::size_t keys) : held_by_key(keys) {}

  bool active = false;  // between stream() and flush()
  bool dirty = false;   // written in the open transaction
  std::unordered_map<int32_t, Held> held;
  // Per unique key: each held record by its value (as key_identity() gives
  // it), for reads by key.
  std::vector<std::unordered_map<std::string, int32_t>> held_by_key;

  void forget_held();
};

// The keys whose index is not in the file: suspended in a large batch, or
// made on their first read and not read yet; and the hashes that stand in
// for a unique key meanwhile. keyed_suspend.cpp owns it; stream()
// (keyed_batch.cpp) starts the count of adds, and an open and the end of a
// transaction (keyed_session.cpp) set it as the file's indexes then are.
struct Suspension {
  explicit Suspension(std::size_t keys) : suspended(keys, 0), unbuilt(keys, 0), hashed(keys), adding(keys) {}

  int64_t batch_adds = 0, count_at_batch = 0;
  std::vector<char> suspended;    // per key: its index not in the file now
  // Per key: its index not in the file as last committed (only a key made on
  // its first read is left so by a commit).
  std::vector<char> unbuilt;
  std::vector<KeyHashes> hashed;  // per key: its values' hashes, while suspended
  // Per hashed key: the value of the record being added, and its hash.
  struct Adding {
    std::string value;
    uint64_t hash = 0;
  };
  std::vector<Adding> adding;

  // At a transaction's end: the indexes as it left them (committed) or as
  // they were before it (rolled back); no hashes.
  void reset(bool committed);
};

// The file's part of the one connection (Session): keyed_session.cpp owns
// it, attaching the file at an open and detaching it at a close; lock() and
// unlock() (keyed_file.cpp) move the lock between the open's and their own.
struct Connection {
  bool is_open = false;
  bool shared = false;  // the mode asked for last; create() and build() reopen so
  bool locked = false;  // held exclusively by lock()
  std::string schema;   // the name the connection knows the file by
  // The extra columns the table holds: fewer than the FileDef's only in a
  // shared open of a file made before the others.
  std::size_t extras = 0;
  UniqueFd lock_fd;     // the flock of the open, and of lock()
  // The file itself, which no second open of this process may attach.
  dev_t dev = 0;
  ino_t ino = 0;
};

// One order's reads: forward or backward, from the position or from an end.
struct Scans {
  sql::Stmt forward_from, forward_all, backward_from, backward_all;
};

// Prepared once at open, reset after every use.
struct Statements {
  sql::Stmt insert, update, erase, by_recno, save_info, read_info;
  std::vector<Scans> scans;  // [0] record order, [k + 1] key k
  // Per key: the records with a value; the entries before a value; the
  // entries between two values, up to a limit.
  std::vector<sql::Stmt> equal, before, between;
  // Per key and number of leading members equal in the two values: the
  // entries between two values, both included; and the same when the other
  // members span all values.
  std::vector<std::vector<sql::Stmt>> within, within_all;
};

class Session;

// One keyed file: KeyedFile::Impl is this.
struct File {
  File(const FileDef& d, void* b, std::string n);

  // The caller's: the layout, the record buffer, the name (set_name()).
  const FileDef& def;
  unsigned char* buf;
  std::string name;

  Connection conn;  // keyed_session.cpp

  // What an open checks and prepares (keyed_schema.cpp): the statements,
  // which every job runs and a close drops; the code of damage found since
  // the open, 46 or 91.
  Statements st;
  int damage = 0;

  // The file's count and the highest record number given, as its
  // file_info holds them: an open reads them (keyed_schema.cpp), each write
  // keeps them (keyed_file.cpp), and the commit of a batch stores them
  // (keyed_batch.cpp).
  int64_t count = 0;
  int32_t last_recno = 0;
  uint64_t writes = 0;  // every write of this file; what was read before is old

  // The extra columns (FileDef::extras): their values as stored with the
  // current record, and those that the next add or put stores (none: the
  // stored value stays, an added record gets the initial one).
  std::vector<int64_t> extras;
  std::vector<std::optional<int64_t>> to_store;
  std::string blank;  // the record clear() leaves: zeros, text fields blank

  Cursor cursor;          // keyed_cursor.cpp
  Batch batch;            // keyed_batch.cpp
  Suspension suspension;  // keyed_suspend.cpp

  sqlite3* db() const;
  // A record image (platform/keyed/record_sql.h) of the buffer and the extra
  // columns' values; and the other way, which forgets the values to store.
  std::string buffer_image() const;
  void copy_image(std::string& into) const;  // into the string's own memory
  void load_image(const std::string& image);
  void take_extras(const std::string& image);  // the extra columns' values alone
  std::string table() const { return conn.schema + "." + sql::quoted(def.table); }
  bool keyless() const { return def.keys.empty(); }
  bool valid_key(int k) const { return k >= 0 && static_cast<std::size_t>(k) < def.keys.size(); }

  // An int result is either the program's code (platform/base/error.h) or an
  // SQLite result ("rc" below).

  // The program's code of an SQLite result of this file's operations: for
  // damage, 46 when it lies in the keys alone, else 91. Damage, or a batch
  // transaction that SQLite rolled back by itself, fails the batch.
  int code_of(int rc);  // keyed_schema.cpp

  // keyed_session.cpp
  // Joins the connection: the file at the name, or the file just made
  // (created, locked already).
  int attach(UniqueFd created = {});
  int set_journal();
  int detach();
  int leave();
  void open_file(bool as_shared);
  int cache(int kib);  // rc; only speed depends on it

  // keyed_schema.cpp
  int check_schema();
  int bring_up_to_date(const std::vector<const std::string*>& views, const std::vector<std::size_t>& keys);
  // Open shared without all the extra columns: it reads, and stores no
  // record (an open that may write adds the columns).
  bool lacks_extras() const { return conn.extras < def.extras.size(); }
  int prepare_statements();  // rc
  int load_info();           // rc
  int check_roots();         // rc
  int damage_code(int rc);
  int check(std::string& finding);

  // keyed_replace.cpp
  int replace_with(const void* first_record, bool copy_old, UniqueFd& created);
  int make_file(const std::string& path, const std::string* old_path, const void* first_record);
  int copy_records(sqlite3* d, const std::string& old_path, sql::Stmt& dst, int64_t& rows, int64_t& last);

  // keyed_cursor.cpp
  int fill(bool forward, std::size_t want);  // rc
  void read(bool forward);
  bool at_an_end(bool forward);
  void skip(int n);
  void get(int key);
  void get_record(int32_t recno);
  // The stored record recno into image (a record image, record_sql.h):
  // SQLITE_ROW, SQLITE_DONE when there is none (image unchanged), or
  // SQLite's error.
  int read_stored(int32_t recno, unsigned char* image);
  void set(int key, int32_t recno);
  int64_t ordinal(int key);
  int64_t count_within(int key, const unsigned char* low, const unsigned char* high);
  void position_at_current();

  // keyed_file.cpp
  // Where a write takes the extra columns' values from: the record image,
  // the values to store, or nowhere (the initial values of an add).
  enum class Extras : uint8_t { Image, ToStore, None };
  int bind_record(sql::Stmt& q, const unsigned char* rec, int32_t recno, Extras from);  // rc
  int bind_and_run(sql::Stmt& q, const unsigned char* rec, int32_t recno, Extras from);  // rc
  void stored_as_set();
  void forget_to_store();
  template <class Op>
  int write(Op&& op);

  // keyed_batch.cpp
  void stream();
  void flush();
  void discard();
  void index_held(int32_t recno, const std::string& bytes, bool enter);
  void hold(int32_t recno, bool stored);
  void forget_held(int32_t recno);
  bool same_key_fields(const std::string& held_bytes) const;
  bool put_held();
  int before_commit();
  int store_held();  // rc

  // keyed_suspend.cpp
  void added_in_batch();
  void suspend_keys();
  void release_cache();
  int resume_key(int k);  // rc
  int resume_keys();      // rc
  bool hash_stored(int k);
  int stored_key(int k, int32_t recno, std::string& value);  // rc
  void hash_adding();               // the values and hashes of the record being added
  int refuse_hashed();              // a code, after hash_adding()
  int note_hashed(int32_t recno);  // rc
  int resume_hashed();  // rc
};

// A connection to path as every one of ours is made: waiting a while for
// a busy file, and with the keys' collation. An SQLite result.
int open_connection(sql::Db& db, const std::string& path);

// The connection's main file is this followed by the process id; SQLite
// names a super-journal after it, adding "-mj" and random hex digits.
constexpr std::string_view kMainFilePrefix = ".keyed-";

// The one connection, shared by every open file; never destroyed, since
// files may still be closed by static destructors.
class Session {
 public:
  static Session& get();

  sqlite3* db() const { return db_.get(); }
  // Opens the connection beside the first file: a code.
  int connect(const std::string& file_path);
  void disconnect_if_idle();

  // The shared read transaction.
  void start_reading();
  int end_reading();

  // The batch transaction; an open read transaction becomes it. Codes.
  int begin();
  // Puts everything held into the database and commits; a failed commit,
  // or a failed batch, rolls everything back to the last commit. A code.
  int commit();
  // After a statement of a file failed with the program's code: SQLite may
  // have rolled the batch transaction back by itself (a full disk, an I/O
  // error), or the file reported damage. Either fails the batch, which is
  // rolled back at once; the files go on in a new transaction that their
  // last flush rolls back.
  void after_failure(int code, bool damage);
  // Fails the batch: its last flush rolls back and reports code.
  void fail(int code);
  int failure() const { return failed_; }
  // A write in batch mode that finds no batch transaction (lost, and BEGIN
  // failed since) opens one, or fails: a code.
  int ensure_batch_transaction();
  // The last flush, or a close that ends the batch: the commit, or the
  // batch's failure. A code.
  int end_batch();

  // At the program end: commit the batch, close every file.
  void end_all();
  // Is the file of info open here already?
  bool has_open(const struct stat& info) const;

  std::vector<File*> files;  // attached
  int batches = 0;                      // files in batch mode
  bool txn = false;                     // the batch transaction is open
  bool reading = false;                 // the read transaction is open
  // Counts the ends of transactions: after one, another process may have
  // changed a file, and what was read ahead is old.
  uint64_t epoch = 0;
  bool end_registered = false;
  uint64_t schemas = 0;

 private:
  Session() = default;
  void transaction_ended(bool committed);

  sql::Db db_;
  int failed_ = 0;          // the code that failed the batch; 0 while it is sound
  bool committing_ = false;  // inside commit(), which deals with its own failures
};

}  // namespace plat::keyed

namespace plat {

struct KeyedFile::Impl : keyed::File {
  using File::File;
};

}  // namespace plat
