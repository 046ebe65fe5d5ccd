// The rows of a query on an SQLite file, as text: columns joined by '|',
// rows ended by a line feed, as the sqlite3 shell prints them, blobs in
// hexadecimal. An error
// gives "error: " and SQLite's message.
#pragma once
#include <string>

std::string sql_rows(const std::string& path, const std::string& query);
