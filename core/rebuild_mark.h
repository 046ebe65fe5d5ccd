// The mark of a rebuild from the archive that has not finished. It is
// written before the first data file is moved aside and removed only when
// the new files are complete, so that a rebuild cut off by a crash, a kill
// or a full disk is never taken for a directory whose history is whole.
#pragma once
#include <string>
#include <vector>

// The mark's name in the current directory.
inline constexpr const char* kRebuildMark = "TALLY.REBUILDING";

// Whether a rebuild has begun and not finished.
bool rebuild_unfinished();
// The lines of the mark: the heading, then the data files (as
// "XferFile.DAT") that the unfinished rebuild makes anew.
std::vector<std::string> files_being_rebuilt();
// Writes the mark naming the files being made anew, durably: an error code.
int mark_rebuild(const std::vector<std::string>& files);
// Removes the mark, durably: an error code.
int unmark_rebuild();
