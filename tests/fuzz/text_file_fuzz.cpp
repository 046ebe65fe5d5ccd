// The text-file reader on any bytes: the lines read are the bytes split at
// each CR LF, LF or CR (a last line without an end counted),
// the 255-character buffer is the line blank-padded or cut, and a line
// appended lands on a line of its own behind the bytes as they were.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/error.h"
#include "platform/files/text_file.h"

namespace {

// A directory of its own for the file, removed at the end of the run; in
// memory where /dev/shm can be written, since every append ends in an
// fsync, else in the temporary directory. Where neither can be written the
// run ends, saying what failed for each.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string failed;
    for (const std::string& base : bases()) {
      std::string pattern = base + "/tally-fuzz-XXXXXX";
      if (mkdtemp(pattern.data())) {
        dir = pattern;
        return;
      }
      failed += "\n  " + pattern + ": " + std::strerror(errno);
    }
    std::fprintf(stderr, "text_file_fuzz: no directory for the file could be made:%s\n", failed.c_str());
    std::exit(1);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // /dev/shm where it is a directory, then the temporary directory.
  static std::vector<std::string> bases() {
    std::vector<std::string> out;
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) out.emplace_back("/dev/shm");
    const char* tmpdir = std::getenv("TMPDIR");
    out.emplace_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
    return out;
  }
};

std::vector<std::string> split(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  auto check = [&](bool holds, const char* what) { fuzz_check(holds, what, data, size); };
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = scratch.dir + "/T.LOG";
  write_file(path, bytes);

  plat::TextFile f(path);
  f.open(plat::TextFile::Access::ReadOnly);
  check(plat::error_code() == 0, "the file opens");
  std::vector<std::string> lines;
  while (!f.at_end()) {
    f.next();
    check(plat::error_code() == 0, "a line is read while one is left");
    lines.push_back(f.line());
    std::string buffer = f.line().substr(0, plat::kLineBuffer);
    buffer.resize(plat::kLineBuffer, ' ');
    check(f.record() == buffer, "the buffer is the line in 255 characters");
  }
  f.next();
  check(plat::error_code() == plat::kRecordNotAvailable, "no line after the last");
  f.close();
  check(lines == split(bytes), "the lines are the bytes split at each line end");

  plat::TextFile archive(path);
  archive.open();
  archive.append("APPENDED");
  archive.close();
  check(plat::error_code() == 0, "the append is written");
  const std::string_view end = bytes.empty() || bytes.ends_with('\n') ? ""
                               : bytes.ends_with('\r')                ? "\n"
                                                                      : "\r\n";
  check(read_file(path) == std::string(bytes) + std::string(end) + "APPENDED\r\n",
        "the appended line stands on a line of its own");
  return 0;
}
