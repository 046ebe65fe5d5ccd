// The program's spine: the entry, start-up and the idle procedure that
// keeps the status line.
#pragma once
#include <string>
#include <vector>

#include "platform/base/fixed_string.h"

extern plat::FixedString<5> VersionText;   // "1.0", shown on the splash window
extern plat::FixedString<15> ProductName;  // "Tally"

void TALLY();
void MAIN();
void IDLE0001();

// The folders TALLY.HLP is looked for in after the current directory, in
// this order: the installed copy, then beside the executable in
// program_folder, for an installed tree moved elsewhere (../share/tally) and
// for a build folder, where the build keeps a copy (share/tally); only the
// installed copy when program_folder is "".
std::vector<std::string> help_folders(const std::string& program_folder);
