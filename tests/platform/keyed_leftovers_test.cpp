// What lies beside a keyed file on disk: a symbolic link at its name, which
// every new file made for it must leave a link, and what a killed copy of
// the program left there, which the next open removes unless a live
// process or a journal still needs it.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fixed_string.h"
#include "platform/keyed/keyed_file.h"
#include "platform/keyed/record_sql.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;
using plat::error_code;

#pragma pack(push, 1)
struct Rec {
  int32_t id;
  plat::FixedString<8> name;
};
#pragma pack(pop)

const plat::FileDef kDef{
    "Items",
    sizeof(Rec),
    {{"ID", offsetof(Rec, id), plat::FieldType::Long, 4}, {"NAME", offsetof(Rec, name), plat::FieldType::String, 8}},
    {{"KNAME", {1}, true}},
};

Rec item(int i) {
  Rec rec{};
  rec.id = i;
  rec.name = "n" + std::to_string(i);
  return rec;
}

// A file of n records at name, closed again.
void make_file(const std::string& name, int n) {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, name);
  file.create();
  ASSERT_EQ(error_code(), 0) << name;
  for (int i = 1; i <= n; ++i) {
    rec = item(i);
    file.add();
    ASSERT_EQ(error_code(), 0) << name;
  }
  file.close();
}

// The same as the earlier layout made it: a BLOB column of each key value.
void make_earlier_file(const std::string& name, int n) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
  auto exec = [db](const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); };
  EXPECT_EQ(exec(plat::record_sql::earlier_table_sql(kDef)), SQLITE_OK);
  EXPECT_EQ(exec(plat::record_sql::kInfoTableSql), SQLITE_OK);
  EXPECT_EQ(exec("INSERT INTO file_info VALUES(" + std::to_string(n) + ", " + std::to_string(n) + ")"), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "INSERT INTO Items VALUES(?1, ?1, ?2, ?3)", -1, &st, nullptr), SQLITE_OK);
  for (int i = 1; i <= n; ++i) {
    Rec rec = item(i);
    std::string key;
    plat::record_sql::key_value(key, kDef, 0, reinterpret_cast<const unsigned char*>(&rec), i);
    sqlite3_bind_int(st, 1, i);
    sqlite3_bind_text(st, 2, rec.name.str().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  EXPECT_EQ(exec("CREATE UNIQUE INDEX \"Items_KNAME\" ON \"Items\"(\"KNAME\")"), SQLITE_OK);
  sqlite3_close(db);
}

// The records of the file at name when it opens, or -(the error code).
int64_t records_of(const std::string& name) {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, name);
  file.open();
  if (error_code() != 0) return -error_code();
  int64_t n = file.records();
  file.close();
  return n;
}

bool is_link(const char* name) {
  struct stat st;
  return ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

// ---- A symbolic link at the name ----

// The file lies in a directory of its own, and the name in the test's
// directory is a link to it: each way of making the file anew works on the
// file the link leads to, and leaves the link as it was.
TEST(KeyedFileLinks, EveryNewFileTakesThePlaceOfTheLinksTargetAndTheLinkStays) {
  struct Case {
    const char* what;
    std::function<void()> make;  // the file and the link
    std::function<void(plat::KeyedFile&, Rec&)> op;
    int64_t records;  // in the target afterwards
  };
  auto linked = [](std::function<void()> make_target) {
    return [make_target] {
      fs::create_directory("elsewhere");
      make_target();
      ASSERT_EQ(::symlink("elsewhere/ITEMS.DAT", "ITEMS.DAT"), 0);
    };
  };
  auto rebuild_open = [](plat::KeyedFile& f, Rec&) {
    f.open();
    ASSERT_EQ(error_code(), 0);
    f.build();
  };
  const Case cases[] = {
      {"a key rebuild of the open file", linked([] { make_file("elsewhere/ITEMS.DAT", 3); }), rebuild_open, 3},
      {"a key rebuild of the closed file", linked([] { make_file("elsewhere/ITEMS.DAT", 3); }),
       [](plat::KeyedFile& f, Rec&) { f.build(); }, 3},
      {"a conversion of the earlier layout", linked([] { make_earlier_file("elsewhere/ITEMS.DAT", 3); }),
       [](plat::KeyedFile& f, Rec&) { f.open(); }, 3},
      {"a create with a first record", linked([] { make_file("elsewhere/ITEMS.DAT", 3); }),
       [](plat::KeyedFile& f, Rec& rec) {
         rec = item(9);
         f.create(&rec);
       },
       1},
      {"a key rebuild through a chain of two links",
       [] {
         fs::create_directory("elsewhere");
         make_file("elsewhere/FILE.DAT", 3);
         ASSERT_EQ(::symlink("FILE.DAT", "elsewhere/ITEMS.DAT"), 0);  // relative to its own directory
         ASSERT_EQ(::symlink("elsewhere/ITEMS.DAT", "ITEMS.DAT"), 0);
       },
       [](plat::KeyedFile& f, Rec&) { f.build(); }, 3},
      {"a create through a link that leads to no file yet", linked([] {}),
       [](plat::KeyedFile& f, Rec&) { f.create(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    c.make();
    const std::string link = fs::read_symlink("ITEMS.DAT").string();
    {
      Rec rec{};
      plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
      c.op(file, rec);
      EXPECT_EQ(error_code(), 0);
      EXPECT_EQ(file.records(), c.records);
      file.close();
    }
    if (!is_link("ITEMS.DAT")) {
      ADD_FAILURE() << "the link was replaced by a file of its own";
      continue;
    }
    EXPECT_EQ(fs::read_symlink("ITEMS.DAT").string(), link);
    const std::string target = fs::canonical("ITEMS.DAT").string();
    EXPECT_EQ(records_of(target), c.records) << "the new file is the target";
    for (const char* left : {"ITEMS.DAT-new", "elsewhere/ITEMS.DAT-new", "elsewhere/FILE.DAT-new"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << left;
  }
}

// ---- What a killed copy left ----

// The id of a process that has ended (and been waited for).
pid_t ended_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The names in the current directory of what a kill may leave for good:
// the connection's own files, temporary files with their journals. (A
// journal of a data file is SQLite's, which plays it back or writes over
// it.)
std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".keyed-") || name.find("-new") != name.npos) out.push_back(name);
  }
  return out;
}

// Each leftover is made directly, as a kill leaves it (and as what only
// looks like one, or what a live process still needs); the opens of the
// files beside them remove exactly the leftovers that nothing needs any more.
TEST(KeyedFileLeftovers, AnOpenRemovesWhatNothingNeedsAndKeepsTheRest) {
  WorkDir dir;
  const char* const data_files[] = {"ITEMS.DAT", "OTHER.DAT", "THIRD.DAT"};
  for (const char* name : data_files) make_file(name, 2);
  const std::string dead = std::to_string(ended_process());
  const std::string live = std::to_string(::getppid());
  const std::string here = dir.path() + "/";
  int held = -1;  // the lock of a live copy's build
  struct Case {
    const char* what;
    std::string name;
    std::function<void(const std::string&)> make;
    bool kept;
  };
  auto file = [](const std::string& bytes) {
    return [bytes](const std::string& name) { WorkDir::write(name, bytes); };
  };
  // A super-journal names the journals of its commit, each ended by a NUL;
  // each of them names its super-journal at its end.
  auto naming = [](const std::vector<std::string>& journals) {
    std::string list;
    for (const std::string& j : journals) list += j + '\0';
    return list;
  };
  auto journal_naming = [&here, &file](const std::string& super_journal) {
    std::string path = here + super_journal, length(4, '\0');
    for (int i = 0; i < 4; ++i) length[i] = static_cast<char>(path.size() >> (24 - 8 * i));
    const std::string page_number("\0\0\x40\x01", 4), checksum(4, '\0'), magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7");
    return file(std::string(512, 'p') + page_number + path + length + checksum + magic);
  };
  const Case cases[] = {
      {"the temporary file of a killed rebuild", "ITEMS.DAT-new", file("SQLite format 3"), false},
      {"its journal", "ITEMS.DAT-new-journal", file("journal"), false},
      {"the temporary file of a build that runs", "OTHER.DAT-new",
       [&held](const std::string& name) {
         WorkDir::write(name, "building");
         held = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       true},
      {"a link at the temporary file's name", "THIRD.DAT-new",
       [](const std::string& name) {
         WorkDir::write("LINKED", "");
         ASSERT_EQ(::symlink("LINKED", name.c_str()), 0);
       },
       true},
      {"a super-journal of a process that is gone, its journals gone", ".keyed-" + dead + "-mj1A2B3C9D4",
       file(naming({here + "ITEMS.DAT-journal", here + "OTHER.DAT-journal"})), false},
      {"an empty one (killed as it was made)", ".keyed-" + dead + "-mj0000009FF", file(""), false},
      {"the main file of a process that is gone", ".keyed-" + dead, file(""), false},
      {"a super-journal of a process that is gone, a journal it names left", ".keyed-" + dead + "-mj2B3C4D9E5",
       file(naming({here + "ITEMS.DAT-journal", here + "LEFT.DAT-journal"})), true},
      {"the journal that names it", "LEFT.DAT-journal", journal_naming(".keyed-" + dead + "-mj2B3C4D9E5"), true},
      {"a super-journal whose journal names another one", ".keyed-" + dead + "-mj6F7A8B9C9",
       file(naming({here + "MORE.DAT-journal"})), false},
      {"the journal that names another one", "MORE.DAT-journal", journal_naming(".keyed-" + dead + "-mj7A8B9C9DA"), true},
      {"a super-journal whose journal names none", ".keyed-" + dead + "-mj8B9C0D9EB",
       file(naming({here + "COLD.DAT-journal"})), false},
      {"the journal that names none", "COLD.DAT-journal", file(std::string(600, '\0')), true},
      {"a super-journal of a process that runs", ".keyed-" + live + "-mj3C4D5E9F6", file(""), true},
      {"the main file of a process that runs", ".keyed-" + live, file(""), true},
      {"a name that is not SQLite's", ".keyed-" + dead + "-mjournal", file(""), true},
      {"a name without a process", ".keyed--mj1A2B3C9D4", file(""), true},
      {"a link at a super-journal's name", ".keyed-" + dead + "-mj4D5E6F9A7",
       [](const std::string& name) { ASSERT_EQ(::symlink("LINKED", name.c_str()), 0); }, true},
      {"a directory at a super-journal's name", ".keyed-" + dead + "-mj5E6F7A9B8",
       [](const std::string& name) { fs::create_directory(name); }, true},
  };
  for (const Case& c : cases) c.make(c.name);
  for (const char* name : data_files) EXPECT_EQ(records_of(name), 2) << name;
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), c.kept) << c.what << ": " << c.name;
  EXPECT_TRUE(WorkDir::exists("LINKED"));
  ::close(held);
}

// Ends the process with SIGKILL right after SQLite has synced a file of one
// kind (SQLITE_OPEN_*) whose path holds a marker: a kill at a known moment
// of a commit or of a build. Installed in a child process only.
struct KillAtSync {
  static inline sqlite3_vfs* base = nullptr;
  static inline int kind = 0;
  static inline const char* marker = nullptr;
  static inline const sqlite3_io_methods* real = nullptr;
  static inline sqlite3_io_methods killing{};
  static inline sqlite3_vfs vfs{};

  static int sync(sqlite3_file* f, int flags) {
    real->xSync(f, flags);
    ::raise(SIGKILL);
    return SQLITE_IOERR;
  }
  static int open(sqlite3_vfs*, const char* path, sqlite3_file* f, int flags, int* out) {
    int rc = base->xOpen(base, path, f, flags, out);
    if (rc == SQLITE_OK && (flags & kind) && path && std::strstr(path, marker)) {
      real = f->pMethods;
      killing = *real;
      killing.xSync = sync;
      f->pMethods = &killing;
    }
    return rc;
  }
  static void install(int at_kind, const char* at_marker) {
    kind = at_kind;
    marker = at_marker;
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "kill-at-sync";
    vfs.pNext = nullptr;
    vfs.xOpen = open;
    sqlite3_vfs_register(&vfs, 1);
  }
};

// A copy of the program killed in the middle of its work (at a moment that
// leaves the leftover for good unless the next open removes it): the next
// open of the files finds them as before the killed work, and nothing of
// it left in the directory.
TEST(KeyedFileLeftovers, WhatAKillLeavesIsGoneAfterTheNextOpen) {
  struct Case {
    const char* what;
    int kind;
    const char* marker;
    std::function<void()> work;
    const char* leftover;  // in the name of what the kill leaves
  };
  auto batch = [] {
    Rec a{}, b{};
    plat::KeyedFile items(kDef, &a, "ITEMS.DAT"), other(kDef, &b, "OTHER.DAT");
    items.open();
    other.open();
    items.stream();
    other.stream();
    a = item(7);
    items.add();
    b = item(7);
    other.add();
    items.flush();
    other.flush();
  };
  const Case cases[] = {
      {"a batch over two files, killed once its super-journal is on disk", SQLITE_OPEN_SUPER_JOURNAL, "-mj",
       batch, "-mj"},
      // Both files written, their journals naming the super-journal: the
      // first open rolls one back, and the other must still roll back too.
      {"a batch over two files, killed once both files are written", SQLITE_OPEN_MAIN_DB, "OTHER.DAT", batch,
       "-mj"},
      {"a key rebuild, killed once its new file is on disk", SQLITE_OPEN_MAIN_DB, "-new",
       [] {
         Rec a{};
         plat::KeyedFile items(kDef, &a, "ITEMS.DAT");
         items.build();
       },
       "ITEMS.DAT-new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    make_file("ITEMS.DAT", 3);
    make_file("OTHER.DAT", 3);
    ChildProcess child([&](int) {
      KillAtSync::install(c.kind, c.marker);
      c.work();
      return 0;  // not killed: the moment never came
    });
    ASSERT_EQ(child.wait(), -SIGKILL);
    std::vector<std::string> left = leftovers();
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& n) { return n.find(c.leftover) != n.npos; }))
        << "the kill left nothing to clean";
    EXPECT_EQ(records_of("ITEMS.DAT"), 3);
    EXPECT_EQ(records_of("OTHER.DAT"), 3);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
