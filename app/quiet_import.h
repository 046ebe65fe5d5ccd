// What --import and --rebuild share: the data files opened and a log
// imported without the screen, and the summary line of an import.
#pragma once
#include "core/open_files.h"
#include "logproc/import.h"

// Opens the data files; without a screen only a key rebuild is worth a
// word on standard error, as it can take a while.
bool open_files_quietly(Opener opener = Opener::Run);

// Imports source with a progress line on standard error when that is a
// terminal, cleared at the end.
ImportEnd import_quietly(const ImportSource& source, ImportCounts& counts);

// The figures of the files an import fills: a rebuild that keeps a file
// gives none of its empty stand-in's (new BBSs for XferBBS; new transfers
// and duplicates for XferFile), which are thrown away.
struct FilledFiles {
  bool bbss = true, transfers = true;
};

// "<what>: 3 lines read, 1 new BBSs, ..." on standard output.
void print_counts(const char* what, const ImportCounts& c, FilledFiles filled = {});
