// The command-line actions: each works in the current directory without
// the full screen, never asks anything, prints what it did and returns the
// program's exit code. Errors are printed on standard error.
#pragma once

// --import: the start-up import of TRANSFER.LOG, with a summary line.
int import_command();
// --rebuild: the data files moved aside and TRANSFER.001 imported into new
// ones.
int rebuild_command();
// --check: a line per file, "ok" or what is wrong; 0 only when all are sound.
int check_command();
