/*
 * Strips one leading ".\" and leaves any later backslash alone.
 */
#include "platform/files/native_path.h"

namespace plat {

std::string native_path(std::string_view name) {
  if (name.starts_with(".\\")) name.remove_prefix(2);
  return std::string(name);
}

}  // namespace plat
