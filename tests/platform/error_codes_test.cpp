// Every errno gives a code of the program's table (the errors the file
// layer meets are provoked for real in its own tests), and every SQLite
// result the keyed files can meet has the nearest code of the table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "platform/base/error.h"
#include "platform/files/errno_codes.h"
#include "platform/keyed/sqlite_handle.h"

namespace {

using namespace plat;

// Whatever errno comes, the code is one of the table (DISK ERROR for those
// it has no nearer code for), never 0, and has a text.
TEST(ErrorCodes, EveryErrnoGivesACodeOfTheTableNeverSuccess) {
  const std::set<int> table = {kFileNotFound, kTooManyOpenFiles, kAccessDenied, kInsufficientMemory,
                               kInvalidData,  kRecordHeld,       kDiskError};
  for (int err = 1; err < 200; ++err) {
    int code = code_of_errno(err);
    EXPECT_TRUE(table.count(code)) << err << " gives " << code;
    EXPECT_NE(error_text_of(code), "") << err;
  }
}

struct SqliteCase {
  int rc;
  const char* name;
  int code;
};

// Without a connection to ask, a failure to open or an I/O error has no
// errno: DISK ERROR. With one, the errno decides (the keyed-file tests
// provoke those for real).
const SqliteCase kResults[] = {
    {SQLITE_OK, "OK", kNoError},
    {SQLITE_ROW, "ROW", kNoError},
    {SQLITE_DONE, "DONE", kNoError},
    {SQLITE_BUSY, "BUSY", kRecordHeld},
    {SQLITE_BUSY_TIMEOUT, "BUSY_TIMEOUT", kRecordHeld},
    {SQLITE_LOCKED, "LOCKED", kRecordHeld},
    {SQLITE_PROTOCOL, "PROTOCOL", kRecordHeld},
    {SQLITE_CONSTRAINT_UNIQUE, "CONSTRAINT_UNIQUE", kDuplicateKey},
    {SQLITE_CORRUPT, "CORRUPT", kDiskError},
    {SQLITE_CORRUPT_INDEX, "CORRUPT_INDEX", kRebuildKeys},
    {SQLITE_NOTADB, "NOTADB", kNotADataFile},
    {SQLITE_READONLY, "READONLY", kAccessDenied},
    {SQLITE_READONLY_DIRECTORY, "READONLY_DIRECTORY", kAccessDenied},
    {SQLITE_PERM, "PERM", kAccessDenied},
    {SQLITE_AUTH, "AUTH", kAccessDenied},
    {SQLITE_NOMEM, "NOMEM", kInsufficientMemory},
    {SQLITE_IOERR_NOMEM, "IOERR_NOMEM", kInsufficientMemory},
    {SQLITE_FULL, "FULL", kDiskError},
    {SQLITE_IOERR_WRITE, "IOERR_WRITE", kDiskError},
    {SQLITE_CANTOPEN, "CANTOPEN", kDiskError},
    {SQLITE_TOOBIG, "TOOBIG", kDiskError},
    {SQLITE_ERROR, "ERROR", kDiskError},
};

TEST(ErrorCodes, EverySqliteResultHasTheNearestCodeOfTheTable) {
  for (const SqliteCase& c : kResults) EXPECT_EQ(sql::error_code_of(c.rc, nullptr), c.code) << c.name;
}

}  // namespace
