// The SQL form of a keyed file's FileDef: the table, its key indexes and
// statements, and the moves between a record image and SQL values.
//
// The table is named after the file and has a column per field, named after
// it; the record number is the row id (recno). Each key adds a BLOB column,
// named after the key, that holds the key value as an order-preserving byte
// string (platform/key_codec.h); a key with duplicates appends the record
// number, so that every index is in (key value, record number) order.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyed_file.h"
#include "platform/sqlite_handle.h"

namespace plat::record_sql {

// The extra table with the record count and the highest number ever given.
extern const char* const kInfoTableSql;

std::string table_sql(const FileDef& def);
std::string index_name(const FileDef& def, const KeyDef& key);
// schema: a schema name to create the index in, or empty.
std::string index_sql(const FileDef& def, const KeyDef& key, const std::string& schema = {});
// "recno, F1, F2, ..."
std::string field_list(const FileDef& def);
// ?1 the record number, then one parameter per field, then per key.
std::string insert_sql(const FileDef& def, const std::string& schema);
std::string update_sql(const FileDef& def, const std::string& schema);

// Binds the fields of rec from parameter first on.
void bind_fields(sql::Stmt& st, int first, const FileDef& def, const unsigned char* rec);
// Fills rec from the result columns from first on.
void load_fields(const sql::Stmt& st, int first, const FileDef& def, unsigned char* rec);
// The value of key k for rec (and its record number).
void key_value(std::string& out, const FileDef& def, int k, const unsigned char* rec, int32_t recno);

// Can key k be left out of date for a while, in a batch? Its entries are
// not needed to refuse duplicates if it has duplicates, or if an earlier
// unique key has the same components (a duplicate in one is one in both).
bool deferrable(const FileDef& def, int k);

// A "file:" URI that opens an existing file only (mode "rw" or "ro").
std::string existing_file_uri(const std::string& path, const char* mode);

}  // namespace plat::record_sql
