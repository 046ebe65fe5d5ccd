#pragma once
#include <functional>
#include <string_view>

// The steps of opening a data file that start-up shows on row 25.
enum class OpenStep { Opening, Rebuilding, Done };

// Opens XferBBS and then XferFile as start-up does: creates a missing one
// and rebuilds the keys of one that needs it; `step` is told each step with
// the file's name. At the first failure it returns false with the error
// state of the failed operation, and the second file is not tried.
bool open_data_files(const std::function<void(OpenStep, std::string_view name)>& step);

// Opens XferBBS and XferFile for the run: creates a missing one, rebuilds
// the keys of one that needs it, and ends the program on any other error.
void G_OPENFILES();
