// The errno table: what an errno value means in the program's error codes.
#pragma once

namespace plat {

// The nearest code of the program's table (platform/base/error.h) for an errno
// value, for every file of the program: 2 nothing at that name, 4 no
// descriptor left, 5 refused (rights, a read-only file system, not a file,
// another copy's exclusive lock), 43 held, 8 memory, 13 a name the file
// system cannot hold, otherwise DISK ERROR (also a full disk).
int code_of_errno(int err);

}  // namespace plat
