/*
 * Finds the executable through /proc/self/exe and drops its last path component.
 */
#include "platform/files/program_folder.h"

#include <unistd.h>

namespace plat {

std::string program_folder() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so n sets the length.
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace plat
