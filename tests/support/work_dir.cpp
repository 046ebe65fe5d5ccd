/*
 * Moves the whole process into a new temporary directory and back again, so that relative paths
 * land there. As the current directory is shared, objects that overlap must be destroyed in
 * reverse order of creation.
 */
#include "support/work_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

WorkDir::WorkDir() : previous_(fs::current_path().string()) {
  std::string pattern = (fs::temp_directory_path() / "tally-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so pattern then holds the real
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::current_path(path_);
}

WorkDir::~WorkDir() {
  std::error_code ec;
  // Errors go to ec, because an exception leaving a destructor would end the process.
  fs::current_path(previous_, ec);
  // Make everything removable again, even what a test made read-only.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::end(it); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void WorkDir::write(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string WorkDir::read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WorkDir::exists(const std::string& name) { return fs::exists(name); }

std::map<std::string, std::string> WorkDir::files() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files[e.path().filename()] = read(e.path().filename());
  return files;
}
