#include "platform/files/standard_descriptors.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files/errno_codes.h"

namespace plat {

int open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every descriptor below fd is open, so the open takes fd itself. Left
    // open for the whole run and for the programs it starts, as the
    // descriptor it stands in for would have been.
    if (::open("/dev/null", O_RDWR) < 0) return code_of_errno(errno);
  }
  return 0;
}

}  // namespace plat
