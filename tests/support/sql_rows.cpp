/*
 * Opens its own connection for each call and closes it before returning, so no handle or lock
 * outlives the call. The key order is registered before the first statement runs, because it
 * belongs to the connection. Reading reports errors in the text, after rows already gathered;
 * writing returns the result code.
 */
#include "support/sql_rows.h"

#include <sqlite3.h>

#include "platform/keyed/record_sql.h"

std::string sql_rows(const std::string& path, const std::string& query) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open usually still leaves a handle that owns the message, so the text is copied
    // before the handle is closed.
    out = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  plat::record_sql::register_key_order(db);  // the keys' order, for checks and writes
  // Each statement in turn (an ATTACH before a query, say).
  for (const char* next = query.c_str(); *next;) {
    sqlite3_stmt* st = nullptr;
    // Only the first statement is compiled, and next moves past it. All of them share the
    // connection, so an attached file stays visible to later ones.
    if (sqlite3_prepare_v2(db, next, -1, &st, &next) != SQLITE_OK) {
      out += std::string("error: ") + sqlite3_errmsg(db);
      break;
    }
    if (!st) continue;  // blanks after the last statement
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) out += '|';
        if (sqlite3_column_type(st, c) == SQLITE_BLOB) {
          // Blobs (the key columns) in hexadecimal, so that every byte counts.
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
          for (int i = 0; i < sqlite3_column_bytes(st, c); ++i) {
            static const char kHex[] = "0123456789abcdef";
            out += kHex[p[i] >> 4];
            out += kHex[p[i] & 15];
          }
        } else if (const unsigned char* text = sqlite3_column_text(st, c)) {
          out += reinterpret_cast<const char*>(text);
        }
      }
      out += '\n';
    }
    if (rc != SQLITE_DONE) out += std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) break;
  }
  sqlite3_close(db);
  return out;
}

int sql_exec(const std::string& path, const std::string& statements) {
  sqlite3* db = nullptr;
  // Without the create flag, a missing file is an error and not a new empty database.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = plat::record_sql::register_key_order(db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}
