// Debian's chromium, headless, on a page of a file: what it made of the
// page (the DOM after its scripts ran, or a screenshot) and what it logged.
// Each run has a new empty profile and no network services.
#pragma once
#include <string>

// Where chromium is, empty when it is not installed.
std::string chromium_path();

struct BrowserRun {
  int exit;
  std::string out;     // standard output: the DOM with --dump-dom
  std::string log;     // standard error, with the page's console messages
};

// Loads file (a path) as a file:// URL; mode is "--dump-dom" or
// "--screenshot=<png path>". The run ends within a deadline of minutes.
BrowserRun run_browser(const std::string& file, const std::string& mode);

// The lines of a run's log that carry a message of the page's console.
std::string console_lines(const std::string& log);
