#include "support/sql_rows.h"

#include <sqlite3.h>

std::string sql_rows(const std::string& path, const std::string& query) {
  sqlite3* db = nullptr;
  std::string out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    out = std::string("error: ") + sqlite3_errmsg(db);
  } else {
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
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}
