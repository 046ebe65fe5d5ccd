// The unexpected-error dialog: called right after a file operation whose
// failure the caller does not handle itself.
#pragma once
#include <string_view>

// Returns at once when the last operation succeeded; otherwise shows the
// error text and the location tag, waits for a key and ends the program with
// exit code 1.
void CHKERR(std::string_view tag = {});

// Without a screen (the command line) the error is reported by `report`
// instead of the window, and the program ends as after the window; nullptr
// gives the window back.
void set_error_report(void (*report)(std::string_view text, std::string_view tag));
