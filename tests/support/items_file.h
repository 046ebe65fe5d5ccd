// The keyed file the keyed-layer tests work on: its record, its keys, a
// maker of the file, and a small connection of the test's own to look
// inside it as a user's shell would.
#pragma once
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fixed_string.h"
#include "platform/keyed/keyed_file.h"
#include "support/child_process.h"
#include "support/work_dir.h"

#pragma pack(push, 1)
struct Rec {
  int32_t id;
  plat::FixedString<8> name;
  int16_t group;
  uint8_t tag;
  double total;
  int32_t when;
};
#pragma pack(pop)

inline constexpr int kName = 0;   // name, unique
inline constexpr int kGroup = 1;  // group, duplicates allowed, made on its first read
inline constexpr int kWhen = 2;   // when, name: unique

extern const plat::FileDef kDef;

// Records enough for several pages in the table and in every key.
inline constexpr int kManyItems = 24000;

// ITEMS.DAT with n records named after i * 7919 % 100000 (empty for n 0),
// every key's index made, closed again.
void make_items_file(int n = 0);

// The code of an open of ITEMS.DAT, for a child process to report.
int open_items_file();

// A small sqlite3 connection of the test's own, as a user's shell would be.
struct Shell {
  sqlite3* db = nullptr;
  // With the keys' order, which checking and writing the indexes need.
  explicit Shell(const char* path);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  int exec(const std::string& sql);
  // The first column of the first row, as text.
  std::string value(const std::string& sql);
};

// A process that holds ITEMS.DAT in an exclusive transaction of a shell's
// until it is killed; it reports SQLite's result of taking the hold.
ChildProcess hold_items_file();

// The root page of a table or index of a file.
int root_of(const char* path, const std::string& tree);

// An open ITEMS.DAT, created anew in a directory of the test's own, and the
// test's record buffer.
class KeyedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file.create();
    ASSERT_EQ(plat::error_code(), 0);
  }
  void TearDown() override { file.close(); }

  // Adds a record: its number, or 0 when the add failed.
  int32_t add(const char* name, int16_t group = 0, int32_t when = 0);
  // The names read with next() from the current position to the end.
  std::vector<std::string> names_forward();

  WorkDir dir;
  alignas(8) Rec rec{};
  plat::KeyedFile file{kDef, &rec, "ITEMS.DAT"};
  int32_t ids = 0;
};

using Names = std::vector<std::string>;
