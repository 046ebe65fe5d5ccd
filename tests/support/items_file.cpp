/*
 * Makes and inspects ITEMS.DAT from two sides: through plat::KeyedFile, as the program does, and
 * through Shell, a separate SQLite connection that sees the tables and locks beneath it.
 */
#include "support/items_file.h"

#include <unistd.h>

#include <cstddef>

#include "platform/keyed/record_sql.h"

using plat::FieldType;

// Keys name their fields by position in the list above them: {5, 1} is WHEN_, then NAME. Their
// order must match kName, kGroup and kWhen.
const plat::FileDef kDef{
    "Items",
    sizeof(Rec),
    {
        {"ID", offsetof(Rec, id), FieldType::Long, 4},
        {"NAME", offsetof(Rec, name), FieldType::String, 8},
        {"GRP", offsetof(Rec, group), FieldType::Short, 2},
        {"TAG", offsetof(Rec, tag), FieldType::Byte, 1},
        {"TOTAL", offsetof(Rec, total), FieldType::Real, 8},
        {"WHEN_", offsetof(Rec, when), FieldType::Long, 4},
    },
    {{"KNAME", {1}, true}, {"KGROUP", {2}, false, true}, {"KWHEN", {5, 1}, true, false, true}},
};

void make_items_file(int n) {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.stream();
  for (int i = 0; i < n; ++i) {
    file.clear();
    // 7919 shares no factor with 100000, so names stay unique up to 100000 records yet come out of
    // order: record 13 is 102947 % 100000, or 2947.
    rec.name = std::to_string(i * 7919 % 100000);
    rec.group = static_cast<int16_t>(i % 5);
    rec.when = i;
    file.add();
  }
  file.flush();
  EXPECT_EQ(plat::error_code(), 0) << "the items file made";
  // The group key's index waits for its first read.
  file.set(kGroup);
  file.next();
  file.close();
}

int open_items_file() {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  return plat::error_code();
}

Shell::Shell(const char* path) {
  sqlite3_open(path, &db);
  // Without the key order registered, SQLite could not use the indexes that name it.
  plat::record_sql::register_key_order(db);
}

Shell::~Shell() { sqlite3_close(db); }

int Shell::exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// An error and a missing row both give an empty string. The text is fetched before its length, as
// the conversion to text can change the byte count.
std::string Shell::value(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out.assign(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  return out;
}

ChildProcess hold_items_file() {
  return ChildProcess([](int report) {
    Shell shell("ITEMS.DAT");
    // Sent after the BEGIN, so a parent that has read the report knows whether the lock is held.
    // pause() then keeps the shell, and with it the transaction, open.
    ChildProcess::report(report, shell.exec("BEGIN EXCLUSIVE"));
    pause();
    return 0;
  });
}

int root_of(const char* path, const std::string& tree) {
  // An unknown tree gives an empty value, on which std::stoi throws.
  return std::stoi(Shell(path).value("SELECT rootpage FROM sqlite_master WHERE name = '" + tree + "'"));
}

int32_t KeyedFileTest::add(const char* name, int16_t group, int32_t when) {
  file.clear();
  rec.name = name;
  rec.group = group;
  rec.when = when;
  // The number is used up even when the add fails.
  rec.id = ++ids;
  file.add();
  return plat::error_code() == 0 ? file.pointer() : 0;
}

std::vector<std::string> KeyedFileTest::names_forward() {
  std::vector<std::string> out;
  while (!file.at_end()) {
    file.next();
    if (plat::error_code() != 0) break;
    out.push_back(rec.name.str());
  }
  return out;
}
