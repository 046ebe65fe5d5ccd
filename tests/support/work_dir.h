// A fresh directory for one test: created on construction and made the
// current directory, removed with everything in it afterwards.
#pragma once
#include <map>
#include <string>
#include <string_view>

class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }

  // Small file helpers, relative to the directory.
  static void write(const std::string& name, std::string_view bytes);
  static std::string read(const std::string& name);
  static bool exists(const std::string& name);
  // Every file of the current directory with its content.
  static std::map<std::string, std::string> files();

 private:
  std::string path_;
  std::string previous_;
};
