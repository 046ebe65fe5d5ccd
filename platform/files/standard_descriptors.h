// Descriptors 0, 1 and 2 open from the start. A program started with one of
// them closed (`2>&-` under cron or a daemon) would hand that number to the
// first file it opens, and a later message to standard error would land in
// that file.
#pragma once

namespace plat {

// Opens /dev/null at each of descriptors 0, 1 and 2 that is closed; call it
// before anything opens a file. The error code (platform/base/error.h) of an
// open that failed, 0 when all three are open.
int open_standard_descriptors();

}  // namespace plat
