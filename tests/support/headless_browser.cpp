/*
 * Runs chromium through the shell with its output sent to files in a scratch directory, reads
 * those back into a BrowserRun and removes the directory.
 */
#include "support/headless_browser.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string chromium_path() {
  for (const char* p : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

BrowserRun run_browser(const std::string& file, const std::string& mode) {
  // The process number keeps test programs running side by side apart, since std::rand() gives
  // each the same sequence unless seeded.
  const fs::path scratch = fs::temp_directory_path() / ("tally-browser-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(std::rand()));
  fs::create_directories(scratch / "profile");
  std::string command = "timeout 300 " + quoted(chromium_path()) +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --enable-logging=stderr --v=0"
                        " --window-size=1200,2600 --user-data-dir=" +
                        quoted((scratch / "profile").string());
  // The sandbox needs a user of its own; root has none.
  if (::geteuid() == 0) command += " --no-sandbox";
  command += " " + quoted(mode) + " " + quoted("file://" + fs::absolute(file).string()) + " >" +
             quoted((scratch / "out").string()) + " 2>" + quoted((scratch / "log").string()) + " </dev/null";
  const int status = std::system(command.c_str());
  // Exit is -1 when the shell itself was ended by a signal; timeout gives 124 when its 300 seconds
  // run out. The files must be read before the directory goes.
  BrowserRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(scratch / "out"), read_all(scratch / "log")};
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return run;
}

// Works line by line, so of a message with line breaks only the line with the marker is kept.
std::string console_lines(const std::string& log) {
  std::istringstream in(log);
  std::string lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(":CONSOLE") != std::string::npos) lines += line + "\n";
  return lines;
}
