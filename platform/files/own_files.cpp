/*
 * Keeps one process-wide list of names and compares files with it by device and inode, so a link
 * does not hide a match. Each OwnFiles puts its names in place of the list and restores the former
 * one when destroyed, so nested ones must end in reverse order. Only names are stored, so both
 * checks ask the file system at each call.
 */
#include "platform/files/own_files.h"

#include <sys/stat.h>

#include <utility>

#include "platform/files/native_path.h"

namespace plat {
namespace {

std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

// A path's directory and last name.
std::pair<std::string, std::string> split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// before_ takes the old list before the body installs the new one.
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
    // Skips only the name used for opening; a second own name for the same inode still gives true.
    if (own == self) continue;
    // Looked up at every open: a rebuild puts a new file under a data
    // file's name.
    struct stat st;
    if (::stat(own.c_str(), &st) == 0 && same_file(st, file)) return true;
  }
  return false;
}

bool is_own_file_name(const std::string& path) {
  const auto [dir, base] = split(path);
  struct stat place;
  if (::stat(dir.c_str(), &place) != 0) return false;
  for (const std::string& own : own_names()) {
    const auto [own_dir, own_base] = split(own);
    struct stat st;
    if (own_base == base && ::stat(own_dir.c_str(), &st) == 0 && same_file(st, place)) return true;
  }
  return false;
}

}  // namespace plat
