// The command-line actions: each works in the current directory without
// the full screen, never asks anything, prints what it did and returns the
// program's exit code. Errors are printed on standard error.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyed/keyed_file.h"

// --import: the start-up import of TRANSFER.LOG, with a summary line.
int import_command();
// --rebuild: the data files moved aside and TRANSFER.001 imported into new
// ones.
int rebuild_command();
// --check: a line per file, "ok" or what is wrong; 0 only when all are sound.
int check_command();
// --report [FILE]: the whole history as one HTML page of charts, written to
// file (nullptr: TALLY-REPORT.html; "-": standard output).
int report_command(const char* file);

// Says on standard error that standard output cannot be written, for err
// (an errno; 0 when none is known): 1, the exit code.
int output_not_written(int err);

// What --check says of a data file (XferBBS or XferFile) that is not
// sound, with the file closed again; empty when it is sound.
std::string data_file_problem(const char* name, plat::KeyedFile& file);

// The unique numbers of the records of an open data file, read in record
// order: the highest (0 for none). The error state is that of the reading
// (0 when every record was read).
int32_t highest_number(plat::KeyedFile& file, int32_t (*number)());
// The numbers of XferBBS's and XferFile's records.
int32_t bbs_number();
int32_t transfer_number();
