#include "platform/files/errno_codes.h"

#include <cerrno>

#include "platform/base/error.h"

namespace plat {

int code_of_errno(int err) {
  switch (err) {
    case 0:
      return kNoError;
    // Nothing at that name, or a path that leads nowhere.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ESTALE:
      return kFileNotFound;
    // No descriptor left, in the process or in the system.
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    // Refused: rights, a read-only file system, what is no file (a
    // directory, a device without its driver, a socket, a link that may not
    // or cannot be followed), a program that runs from it, the lock of
    // another copy's exclusive open, a name taken, what the file system
    // cannot do.
    case EACCES:
    case ELOOP:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ETXTBSY:
    case EWOULDBLOCK:
    case EEXIST:
    case ENOTEMPTY:
    case EOPNOTSUPP:
      return kAccessDenied;
    // Held by something else, or a lock that cannot be had.
    case EBUSY:
    case EDEADLK:
    case ENOLCK:
      return kRecordHeld;
    case ENOMEM:
    case ENOBUFS:
      return kInsufficientMemory;
    // A name the file system cannot hold.
    case EILSEQ:
      return kInvalidData;
    // The disk: I/O errors, no room (ENOSPC, EDQUOT, EFBIG), and whatever
    // else goes wrong below the program.
    default:
      return kDiskError;
  }
}

}  // namespace plat
