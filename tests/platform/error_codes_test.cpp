// Every errno the file layer can meet, and every SQLite result the keyed
// files can meet, has the nearest code of the program's table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/error.h"
#include "platform/posix_file.h"
#include "platform/sqlite_handle.h"

namespace {

using namespace plat;

struct ErrnoCase {
  int err;
  const char* name;
  int code;
};

const ErrnoCase kErrnos[] = {
    {0, "0", kNoError},
    // Nothing at that name, or a path that leads nowhere.
    {ENOENT, "ENOENT", kFileNotFound},
    {ENOTDIR, "ENOTDIR", kFileNotFound},
    {ENAMETOOLONG, "ENAMETOOLONG", kFileNotFound},
    {ESTALE, "ESTALE", kFileNotFound},
    // No descriptor left.
    {EMFILE, "EMFILE", kTooManyOpenFiles},
    {ENFILE, "ENFILE", kTooManyOpenFiles},
    // Refused.
    {EACCES, "EACCES", kAccessDenied},
    {EPERM, "EPERM", kAccessDenied},
    {EROFS, "EROFS", kAccessDenied},
    {EISDIR, "EISDIR", kAccessDenied},
    {ELOOP, "ELOOP", kAccessDenied},
    {ENXIO, "ENXIO", kAccessDenied},
    {ENODEV, "ENODEV", kAccessDenied},
    {ETXTBSY, "ETXTBSY", kAccessDenied},
    {EWOULDBLOCK, "EWOULDBLOCK", kAccessDenied},
    {EEXIST, "EEXIST", kAccessDenied},
    {ENOTEMPTY, "ENOTEMPTY", kAccessDenied},
    {EOPNOTSUPP, "EOPNOTSUPP", kAccessDenied},
    // Held.
    {EBUSY, "EBUSY", kRecordHeld},
    {EDEADLK, "EDEADLK", kRecordHeld},
    {ENOLCK, "ENOLCK", kRecordHeld},
    // Memory.
    {ENOMEM, "ENOMEM", kInsufficientMemory},
    {ENOBUFS, "ENOBUFS", kInsufficientMemory},
    // A name the file system cannot hold.
    {EILSEQ, "EILSEQ", kInvalidData},
    // The disk, and whatever else goes wrong below the program.
    {EIO, "EIO", kDiskError},
    {ENOSPC, "ENOSPC", kDiskError},
    {EDQUOT, "EDQUOT", kDiskError},
    {EFBIG, "EFBIG", kDiskError},
    {EOVERFLOW, "EOVERFLOW", kDiskError},
    {EINVAL, "EINVAL", kDiskError},
    {EBADF, "EBADF", kDiskError},
    {EFAULT, "EFAULT", kDiskError},
    {EINTR, "EINTR", kDiskError},
    {EXDEV, "EXDEV", kDiskError},
    {EMLINK, "EMLINK", kDiskError},
    {EPIPE, "EPIPE", kDiskError},
    {ESPIPE, "ESPIPE", kDiskError},
};

TEST(ErrorCodes, EveryErrnoOfTheFileLayerHasTheNearestCodeOfTheTable) {
  for (const ErrnoCase& c : kErrnos)
    EXPECT_EQ(code_of_errno(c.err), c.code) << c.name << " (" << std::strerror(c.err) << ")";
}

// Whatever errno comes, the code is one of the table (or DISK ERROR), never
// 0, and has a text.
TEST(ErrorCodes, AnyOtherErrnoIsADiskErrorNeverSuccess) {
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
