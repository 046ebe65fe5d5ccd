// A print spooler of the test's own: cupsd on a private socket with a
// private configuration directory, and printers whose output goes to a file
// there. While it lives, the spooler's clients (lp, lpstat) talk to it and to
// nothing else. It is stopped and its directory removed when it goes, also
// when the test fails; cupsd dies with the test process if that is killed.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

class CupsServer {
 public:
  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // False when cupsd could not be started here; why() says what failed.
  bool started() const { return pid_ > 0; }
  const std::string& why() const { return why_; }

  // Adds a printer, enabled and accepting jobs, that writes each job to
  // output(name). False when the spooler refused.
  bool add_printer(const std::string& name);
  std::string output(const std::string& name) const;
  // Runs one of the spooler's administration commands (lpadmin, cupsenable,
  // cupsdisable, cupsaccept, cupsreject) with its arguments; true on exit 0.
  bool admin(const std::string& tool, const std::vector<std::string>& args);

  // The bytes that reached a printer's file once it holds `size` bytes, or
  // what it holds after a few seconds.
  std::string wait_for_output(const std::string& name, std::size_t size) const;

 private:
  bool start();
  bool wait_until_listening();

  std::string dir_, socket_;
  pid_t pid_ = -1;
  std::string why_;
  ScopedEnv env_;
};
