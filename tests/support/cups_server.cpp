/*
 * Runs a private cupsd for a test. The constructor makes a temporary directory, and start() fills
 * it with configuration, a filter and a printer description, then forks cupsd and polls its socket
 * until a connection succeeds. Only then is the environment pointed at the socket. Printers added
 * afterwards write to files under out/, which wait_for_output() polls by size. The destructor ends
 * cupsd before it removes the directory.
 */
#include "support/cups_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/printer/command.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Deadlines, not fixed waits: each loop ends as soon as its condition holds. kJobLimit bounds both
// an administration command and the wait for a printer's output.
constexpr auto kStartLimit = std::chrono::seconds(5);
constexpr auto kJobLimit = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(5);

// The spooler's programs live in sbin on Debian, which a user's PATH may
// lack.
std::string program(const std::string& name) {
  // The first directory that holds an executable of that name wins. When none does, the bare name
  // comes back, and the access() check in start() then looks for it in the current directory.
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return name;
}

void write_file(const fs::path& path, const std::string& text) {
  // The unnamed stream closes at the end of the statement, so the text is on file before cupsd is
  // started to read it.
  std::ofstream(path) << text;
}

// A file that cannot be opened gives an empty string, so a log cupsd never wrote adds nothing to
// why_.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A driver whose only filter passes text through unchanged, so that a job
// reaches the printer's file byte for byte (a queue without a driver writes
// nothing to a file). The filter is a script of the server's own, so that
// the spooler needs none of the filter packages.
constexpr const char* kPassThrough = "#!/bin/sh\n# the job's file, or standard input\nexec cat \"${6:--}\"\n";
// The description is in two parts because the *cupsFilter line between them needs the path of the
// temporary directory, known only at run time.
constexpr const char* kTextPrinterPpdHead = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TESTTEXT.PPD"
*Manufacturer: "Test"
*Product: "(Test Text Printer)"
*ModelName: "Test Text Printer"
*ShortNickName: "Test Text Printer"
*NickName: "Test Text Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
)ppd";
// One page size is enough here: Letter, 612 by 792 points, which is 8.5 by 11 inches at 72 points
// to the inch.
constexpr const char* kTextPrinterPpdTail = R"ppd(*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: Letter
*PageSize Letter/Letter: ""
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
)ppd";

}  // namespace

CupsServer::CupsServer() {
  std::string pattern = (fs::temp_directory_path() / "tally-cups-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs the string's own writable buffer; pattern
  // then holds the real name.
  if (!mkdtemp(pattern.data())) {
    why_ = "no temporary directory";
    return;
  }
  dir_ = pattern;
  socket_ = dir_ + "/cups.sock";
  // After a failed start the environment stays as it was. LPDEST and PRINTER are unset below
  // because lp would take its default printer from them.
  if (!start()) return;
  env_.set("CUPS_SERVER", socket_);
  env_.set("HOME", dir_ + "/home");  // no lpoptions of the user's
  env_.unset("LPDEST");
  env_.unset("PRINTER");
}

CupsServer::~CupsServer() {
  // The guard matters: kill() with -1 would signal every process the user may signal. Waiting for
  // the child's end before removing the directory keeps cupsd from writing there meanwhile.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which would end the test program
    // if it left a destructor.
    fs::remove_all(dir_, ec);
  }
}

bool CupsServer::start() {
  const fs::path d(dir_);
  for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out", "home"})
    fs::create_directory(d / sub);
  // cupsd runs its filters as another user, who must reach the spool and
  // the printers' files.
  fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
  // Set explicitly after creation, since the umask would have taken the write permission for
  // others away.
  fs::permissions(d / "tmp", fs::perms::all);
  fs::permissions(d / "out", fs::perms::all);
  // The only Listen line names the private socket. The policy allows every operation without a
  // password, which lpadmin needs to add printers unattended.
  write_file(d / "cupsd.conf",
             "Listen " + socket_ + "\n"
             "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
             "  </Limit>\n</Policy>\n");
  write_file(d / "cups-files.conf",
             "FileDevice Yes\nServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\n" +
                 "TempDir " + dir_ + "/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ +
                 "/state\nAccessLog " + dir_ + "/log/access_log\nErrorLog " + dir_ +
                 "/log/error_log\nPageLog " + dir_ + "/log/page_log\n");
  write_file(d / "passthrough", kPassThrough);
  fs::permissions(d / "passthrough", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  // The parentheses make the middle part a std::string first; two plain character pointers could
  // not be added. The 0 in the line is the filter's cost.
  write_file(d / "text.ppd", kTextPrinterPpdHead + ("*cupsFilter: \"text/plain 0 " + dir_ + "/passthrough\"\n") +
                                 kTextPrinterPpdTail);

  const std::string cupsd = program("cupsd");
  if (access(cupsd.c_str(), X_OK) != 0) {
    why_ = "cupsd is not installed (scripts/install-deps installs it)";
    return false;
  }
  const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
  const std::string log = dir_ + "/log/cupsd.out";
  // Taken before the fork, for the child to compare with its getppid().
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    why_ = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // The death signal counts only from this call on. Had the parent died between fork and here,
    // the signal would never come, so a changed parent ends the child at once. _exit() leaves the
    // exit handlers and buffers copied from the test process alone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out) dup2(fileno(out), STDERR_FILENO);
    // With -f cupsd stays in the foreground, so pid_ remains the server itself; a daemon that
    // detached would look like one that had ended.
    execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (wait_until_listening()) return true;
  why_ = "cupsd did not start: " + read_file(log) + read_file(dir_ + "/log/error_log");
  return false;
}

bool CupsServer::wait_until_listening() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is never copied to, so the path stays
  // terminated.
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    int status;
    // waitpid() has reaped the child here, and its number may be given to another process. Setting
    // pid_ to -1 keeps the destructor from killing that one and makes started() false.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    // A new socket for each try; the connection proves that cupsd listens and is closed unused.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

bool CupsServer::admin(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::Command c;
  return c.start(argv, plat::Command::Mode::Read) == 0 && c.finish(kJobLimit).ok();
}

bool CupsServer::add_printer(const std::string& name) {
  // The order counts: -E after -p enables the printer and accepts jobs, while before it lpadmin
  // takes it as a request for encryption.
  return admin("lpadmin",
               {"-p", name, "-E", "-v", "file://" + output(name), "-P", dir_ + "/text.ppd"});
}

std::string CupsServer::output(const std::string& name) const { return dir_ + "/out/" + name; }

std::string CupsServer::wait_for_output(const std::string& name, std::size_t size) const {
  const auto deadline = Clock::now() + kJobLimit;
  // A file that does not exist yet counts as 0 bytes, so the wait goes on until the deadline. With
  // size 0 there is no wait at all.
  auto held = [&] {
    std::error_code ec;
    const auto n = fs::file_size(output(name), ec);
    return ec ? 0 : n;
  };
  while (Clock::now() < deadline && held() < size) std::this_thread::sleep_for(kPollStep);
  // The page may still be growing past `size`: the job's end closes the file.
  return read_file(output(name));
}
