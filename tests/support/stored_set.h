// What a directory's data files hold, as text to compare: read straight
// from the SQLite files, beside the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Every transfer with every field but its unique number, in key order.
std::string stored_transfers(const std::string& dir = ".");
// Every BBS record with every field but its unique number, by BBS.
std::string bbs_statistics(const std::string& dir = ".");
// A data file whole: its schema, then every row of every table in record
// order, unique numbers and key columns included.
std::string whole_data_file(const std::string& path);
// The unique numbers of the records of both data files, in order.
std::vector<int64_t> unique_numbers(const std::string& dir = ".");
// The number the counter NDX_CTRL hands out next (0 when unreadable).
int64_t next_number(const std::string& dir = ".");
