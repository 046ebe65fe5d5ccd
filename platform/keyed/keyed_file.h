// Keyed record files. Each file is one SQLite database at the name the
// program opens; its record buffer is the caller's, laid out as the FileDef
// says, and every operation leaves the error state (platform/base/error.h).
//
// Keys order their components first, then the record number. STRING
// components compare over their full width, trailing blanks included, with
// a..z taken as A..Z; numbers compare as numbers.
//
// STRING fields are at most 255 bytes wide.
//
// Position model: after positioning at a value T, the first next() returns
// the first entry >= T and the first previous() the last entry <= T; each
// later read continues from the entry returned last. Reading past an end
// gives 33 and leaves the buffer and the current record unchanged.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class FieldType : uint8_t { Long, Short, Byte, Real, String };

struct FieldDef {
  const char* name;    // column name
  std::size_t offset;  // in the record buffer
  FieldType type;
  std::size_t size;    // bytes
};

struct KeyDef {
  const char* name;
  std::vector<int> components;  // indexes into FileDef::fields, in order
  bool unique;
  // A key that allows duplicates and that few reads need: its index is made
  // by the first read that needs it, not with the file nor at the commit of
  // a large batch that dropped it, so that it costs nothing until then.
  bool on_first_read = false;
  // The index holds the components as one value, the key function's byte
  // string (platform/keyed/record_sql.h), which SQLite sorts and compares
  // without a collation: a large index builds about a fifth quicker. But
  // SQLite counts the entries of a range of such an index reading each
  // one's record number too, so a key whose ranges are counted (the
  // transfers of one BBS, say) keeps its components as columns.
  bool one_value = false;
};

// A 64-bit whole number kept in the table beside the record's fields but
// outside the record buffer: KeyedFile::extra() and set_extra() alone read
// and write it, so that a record layout can stay as it is while the file
// keeps more about each record.
struct ExtraColumn {
  const char* name;  // column name
  // The value of a record that no call gave one, as SQL over the fields'
  // columns: each record of a file made before the column (which open()
  // adds, and share() reads as this), and a record added without a value.
  const char* initial;
};

struct FileDef {
  const char* table;
  std::size_t record_size;
  std::vector<FieldDef> fields;
  std::vector<KeyDef> keys;
  // "CREATE VIEW name AS ..." statements made with the file by create() and
  // build(): views over the table for people reading the file, which the
  // program itself never reads. An open() makes anew each one that the file
  // holds in another form, or no longer holds; share() leaves them as they
  // are, and views of other names alone.
  std::vector<std::string> views = {};
  std::vector<ExtraColumn> extras = {};  // after the fields, in this order
};

class KeyedFile {
 public:
  KeyedFile(const FileDef& def, void* buffer, std::string name = {});
  ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  // The file name; a leading ".\" means the current directory.
  void set_name(std::string name);
  const std::string& name() const;

  // open: this process is the only writer; it brings a file made before
  // some of the extra columns or views up to date (FileDef). share: others
  // may write too; it writes nothing at the open, and a file without all
  // its extra columns reads their initial values and refuses add() and
  // put() with 5.
  // Codes: 0, 2 (missing or empty), 4, 5 (rights, a directory, held by
  // another program's exclusive open), 46 (keys missing or damaged),
  // 51 (already open; nothing changes), kNotADataFile.
  void open();
  void share();
  // A new, empty file with all its keys, left open (in the mode of the
  // last open or share; open if none); replaces an old one.
  void create();
  // The same with one record, given as a record image, stored as record 1
  // in the same step: no crash can leave the file without it.
  void create(const void* first_record);
  // Rebuilds every key of the open file (or of the file named, if closed).
  void build();
  // Reads the whole open file, every page, record and key, with SQLite's
  // integrity check, and its record count against its records. Codes: 0
  // when sound; 46 when the damage lies in the keys or the count alone
  // (build() mends it); 91 when it lies in the records; others when the
  // file could not be read. The text is SQLite's first finding (empty when
  // sound).
  std::string check();
  void close();
  void lock();
  void unlock();
  bool is_open() const;

  // The record buffer: every STRING blank, every number 0.
  void clear();

  // An extra column's value (FileDef::extras) as stored with the current
  // record: read with it, and written by add() and put(); 0 when none.
  int64_t extra(int column) const;
  // The value that the next add() or put() stores in the column; until
  // then, and after a read into the buffer, which forgets it, extra() tells
  // the stored value. A put() without one keeps the stored value, an add()
  // stores the column's initial value.
  void set_extra(int column, int64_t value);

  // Reads the record whose key components equal the buffer's (35 if none).
  void get(int key);
  // Reads record number recno (35 if none). recno 0 leaves no current
  // record and changes nothing else (code 0).
  void get_record(int32_t recno);

  // Position in record order (the order of adding) at the first record.
  void set();
  // Position in key order at the buffer's key value (record number 0), or at
  // the value and record number given.
  void set(int key);
  void set(int key, int32_t recno);
  void next();
  void previous();
  // Steps n entries forward (n < 0: back) without reading; stepping back
  // further than the first entry leaves the position before the first.
  void skip(int n);
  // Look-ahead tests: true when no entry is left in that direction.
  bool at_end();
  bool at_start();

  // Adds the buffer as a new record, which becomes current (40: nothing
  // stored). put() rewrites and erase() deletes the current record.
  void add();
  void put();
  void erase();
  // Would the buffer's values duplicate another record in a unique key?
  // The current record is left out of the test.
  bool duplicate(int key);

  int64_t records();          // exact and cheap
  int32_t pointer() const;    // current record number, 0 for none
  // 1-based place of the current record in a key; 0 with the error state
  // set (33 no current record) when there is none.
  int64_t ordinal(int key);
  // The number of entries of a key whose values lie between those of two
  // record images, both included; counted over the index, leaving the
  // position and the buffer as they are.
  int64_t count(int key, const void* low, const void* high);

  // Which records highest() reads.
  enum class Among { LastAdded, All };
  // The value of a numeric field (an index into FileDef::fields) in the
  // record added last (a few pages read), or its largest value over all
  // records (a whole read); read beside the buffer and the position, which
  // stay as they are. 0 when there is no record.
  int64_t highest(int field, Among among);

  // Batch writing: writes are held until flush(), which puts everything on
  // disk in one commit. All files in batch mode share one transaction, which
  // commits when the last of them is flushed; it also covers writes to other
  // open files made in the meantime. A batch that fails on the way (a full
  // disk, an I/O error) stores nothing: the last flush reports the failure.
  void stream();
  void flush();
  // Leaves batch mode storing nothing of the batch: the batch is failed, and
  // rolled back when the last of its files leaves batch mode.
  void discard();
  // Read buffering requests are accepted; they never change a result.
  void buffer(int records_or_pages);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How long a file operation waits for another program to let go of a file
// (a reader in the middle of a query, say) before it gives up with 43:
// a quarter of a second unless set. Applies to the files open already too.
void set_busy_wait(std::chrono::milliseconds wait);

}  // namespace plat
