#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

// The steps of opening a data file that start-up shows on row 25.
enum class OpenStep { Opening, Rebuilding, Done };

// Who opens the data files: the run (start-up and --import), or a rebuild
// from the archive, which makes new files while the old ones are aside.
enum class Opener { Run, Rebuild };

// Opens XferBBS and then XferFile as start-up does: rebuilds the keys of
// one that needs it and creates one that is missing or empty; `step` is
// told each step with the file's name. At the first failure it returns
// false with the error state of the failed operation, and the second file
// is not tried. The run is refused (REBUILD NOT FINISHED) while a rebuild
// from the archive has not finished: the files hold only part of the
// history. It makes no new file for the run where the other files show
// that records were kept (DATA FILE MISSING OR EMPTY): the history is for
// a rebuild to bring back. A symbolic link to nothing at a data file's
// name is refused the same way, and never replaced.
bool open_data_files(const std::function<void(OpenStep, std::string_view name)>& step,
                     Opener opener = Opener::Run);

// A path that is a symbolic link to nothing: the file it names is missing
// (on a disk not mounted, say).
bool dangling_link(const char* path);
// Whether the files beside a data file that is missing or empty show that
// records were kept: `records` held by the other data files, numbers handed
// out by NDX_CTRL, or lines in the archive TRANSFER.001.
bool records_were_kept(int64_t records);

// Opens XferBBS and XferFile for the run: creates a missing one, rebuilds
// the keys of one that needs it, and ends the program on any other error.
void G_OPENFILES();
