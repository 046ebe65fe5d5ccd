// The rows of the statements of query (each in turn: an ATTACH, then a
// query) on an SQLite file opened for reading, as text: columns joined by '|',
// rows ended by a line feed, as the sqlite3 shell prints them, blobs in
// hexadecimal. An error
// gives "error: " and SQLite's message.
#pragma once
#include <string>

std::string sql_rows(const std::string& path, const std::string& query);

// Runs statements that change the file, as the sqlite3 shell would: the
// SQLite result code.
int sql_exec(const std::string& path, const std::string& statements);
