#pragma once
#include <functional>
#include <string_view>

// The steps of opening a data file that start-up shows on row 25.
enum class OpenStep { Opening, Rebuilding, Done };

// Who opens the data files: the run (start-up and --import), or a rebuild
// from the archive, which makes new files while the old ones are aside.
enum class Opener { Run, Rebuild };

// Opens XferBBS and then XferFile as start-up does: creates a missing one
// and rebuilds the keys of one that needs it; `step` is told each step with
// the file's name. At the first failure it returns false with the error
// state of the failed operation, and the second file is not tried. The run
// is refused (REBUILD NOT FINISHED) while a rebuild from the archive has
// not finished: the files hold only part of the history.
bool open_data_files(const std::function<void(OpenStep, std::string_view name)>& step,
                     Opener opener = Opener::Run);

// Opens XferBBS and XferFile for the run: creates a missing one, rebuilds
// the keys of one that needs it, and ends the program on any other error.
void G_OPENFILES();
