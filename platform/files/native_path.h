// The program's file names as paths of this system.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// A program file name as a path: a leading ".\" means the current directory.
std::string native_path(std::string_view name);

}  // namespace plat
