// The configuration marker TALLY.CFG and the first run in a directory.
#pragma once
#include <string_view>

// 0 when the program may go on; on a first run it asks whether to create
// the marker and ends the program either way.
int READCFG();
// 1 when the file exists and can be opened, 0 when it does not exist; other
// errors end the program through the error dialog.
int FILEEXIST(std::string_view name);
