#include "platform/own_files.h"

#include <sys/stat.h>

#include <utility>

#include "platform/posix_file.h"

namespace plat {
namespace {

std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

OwnFiles::OwnFiles(std::vector<std::string> names) : before_(std::move(own_names())) {
  for (std::string& name : names) name = native_path(name);
  own_names() = std::move(names);
}

OwnFiles::~OwnFiles() { own_names() = std::move(before_); }

bool is_own_file(int fd, std::string_view name) {
  struct stat file;
  if (::fstat(fd, &file) != 0) return false;
  const std::string self = name.empty() ? std::string() : native_path(name);
  for (const std::string& own : own_names()) {
    if (own == self) continue;
    // Looked up at every open: a rebuild puts a new file under a data
    // file's name.
    struct stat st;
    if (::stat(own.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
      return true;
  }
  return false;
}

}  // namespace plat
