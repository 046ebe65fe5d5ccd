// The SQL form of a keyed file's FileDef: the table, its key indexes and
// statements, and the moves between a record image and SQL values.
//
// The table is named after the file and has a column per field, named after
// it; the record number is the row id (recno). A key is an index on the
// columns of its components, each text compared by the collation
// kCollation; a one-value key (KeyDef::one_value) is an index on one value
// made of all its components, kKeyFunction(F1, F2, ...): the key value as a
// byte string (platform/keyed/key_codec.h) whose byte order is the key
// order, compared by SQLite itself, without a callback. Either way every
// value is stored once in the row and once per key that holds it; a key
// with duplicates is in (value, record number) order. The columns keep
// SQLite's own text order, so that any sqlite3 shell can read and search
// them, but every connection that writes a file, checks it or reads it by a
// key must register the two (register_key_order).
//
// The extra columns (FileDef::extras) follow the fields' columns. In a record
// image of this layer (a held record, an entry read ahead) their values
// follow the record's bytes, 8 bytes each, as this machine keeps them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyed/keyed_file.h"
#include "platform/keyed/sqlite_handle.h"

namespace plat::record_sql {

extern const char* const kKeyFunction;
extern const char* const kCollation;
// Registers both on db: an SQLite result.
int register_key_order(sqlite3* db);
// The collation's order: texts padded with blanks, a..z taken as A..Z.
int compare_padded(const void* a, int a_size, const void* b, int b_size);

// The extra table with the record count and the highest number ever given.
extern const char* const kInfoTableSql;

// The table with its first extras extra columns (all unless told): a table
// made before the last of them holds fewer, and its open adds the rest.
std::string table_sql(const FileDef& def);
std::string table_sql(const FileDef& def, std::size_t extras);
// "ALTER TABLE schema.T ADD COLUMN ..." for extra column i.
std::string add_column_sql(const FileDef& def, std::size_t i, const std::string& schema);
// The bytes of a record image: the record and the extra columns' values.
std::size_t image_size(const FileDef& def);
// The table of the earlier layout, with a BLOB column per key: such a file is
// made anew in today's layout when it is opened.
std::string earlier_table_sql(const FileDef& def);
std::string index_name(const FileDef& def, const KeyDef& key);
// schema: a schema name to create the index in, or empty.
std::string index_sql(const FileDef& def, const KeyDef& key, const std::string& schema = {});
// The index of a one-value key as files made before kept it: on the
// columns, as any other key's. An open that may write makes it anew as
// index_sql() gives it.
std::string earlier_index_sql(const FileDef& def, const KeyDef& key);
// "recno, F1, F2, ..., X1, ...": every column, the extra ones last. With
// the number of extra columns the table holds, those it lacks read as their
// initial values: "(initial) AS X2".
std::string field_list(const FileDef& def);
std::string field_list(const FileDef& def, std::size_t extras);
// The name of the view that a FileDef::views statement makes:
// "CREATE VIEW name AS ..." gives "name".
std::string view_name(const std::string& view);
// The same statement making the view in schema: "CREATE VIEW schema.name AS
// ...", which SQLite stores as the FileDef's text.
std::string view_sql(const std::string& view, const std::string& schema);
// The key's value (with recno when it has duplicates) as a row value,
// "(F1, F2)" or, for a one-value key, "(padded_key(F1, F2), recno)", and the
// parameters of such a value from ?first on, "(?3, ?4 COLLATE PADDED)".
std::string key_row(const FileDef& def, int k);
std::string key_parameters(const FileDef& def, int k, int first);
int key_width(const FileDef& def, int k);  // the row value's members
// The row value compared with the parameters from ?first on by op ("<",
// "<=", "=", ">=", ">"), in a form that the index can seek.
std::string key_compare(const FileDef& def, int k, const char* op, int first);
// The entries of key k from one value to another, both included, the first
// prefix members of the two equal: "F1 = ?1 AND (F2) >= (?2) AND (F2) <= (?4)",
// with the parameters of the two values numbered as above, one after the
// other (those of the second value's prefix left out). Without rest_bounded
// the other members span all values: "F1 = ?1 AND 1". A one-value key has
// one range of its values for both.
std::string key_range(const FileDef& def, int k, int prefix, bool rest_bounded);
// "F1, F2" (with recno when it has duplicates; each with " DESC" when
// descending): the index's order.
std::string key_order(const FileDef& def, int k, bool descending);
// ?1 the record number, then one parameter per field, then one per extra
// column: a NULL there gives the column its initial value in an insert, and
// keeps the stored value in an update.
std::string insert_sql(const FileDef& def, const std::string& schema);
std::string update_sql(const FileDef& def, const std::string& schema);

// Binds the fields of rec from parameter first on.
void bind_fields(sql::Stmt& st, int first, const FileDef& def, const unsigned char* rec);
// Fills the record image image (image_size() bytes) from the result columns
// from first on, as field_list() names them.
void load_fields(const sql::Stmt& st, int first, const FileDef& def, unsigned char* image);
// Binds the value of key k for rec (and its record number) from parameter
// first on, as key_parameters() names them.
void bind_key(sql::Stmt& st, int first, const FileDef& def, int k, const unsigned char* rec, int32_t recno);
// The value of key k for rec (and its record number) as a byte string: for
// a one-value key, what kKeyFunction gives, and the number's 4 bytes.
void key_value(std::string& out, const FileDef& def, int k, const unsigned char* rec, int32_t recno);
// Key k's components of rec in a form that two records share exactly when
// their key values are equal, quicker to make than key_value() but with no
// order: each text at its full width with a..z taken as A..Z, each number
// as it is stored.
void key_identity(std::string& out, const FileDef& def, int k, const unsigned char* rec);

// Can key k be left out of date for a while, in a batch? Its entries are
// not needed to refuse duplicates if it has duplicates, or if an earlier
// unique key has the same components (a duplicate in one is one in both).
bool deferrable(const FileDef& def, int k);

// Is key k's index made by the first read that needs it? Only a key that
// allows duplicates can wait: a unique key's index refuses them.
bool waits_for_read(const FileDef& def, int k);

// A "file:" URI that opens an existing file only (mode "rw" or "ro").
std::string existing_file_uri(const std::string& path, const char* mode);

}  // namespace plat::record_sql
