// --import: the start-up import without the screen, with a progress line on
// standard error when that is a terminal, and a summary.
#include <cstdio>

#include "app/commands.h"
#include "app/quiet_import.h"
#include "core/chkerr.h"

int import_command() {
  if (!open_files_quietly()) CHKERR();
  ImportCounts c;
  switch (import_quietly({"TRANSFER.LOG", "TRANSFER.001", true}, c)) {
    case ImportEnd::NoLog:
      std::puts("TRANSFER.LOG: no log to import");
      return 0;
    case ImportEnd::Imported:
      print_counts("TRANSFER.LOG imported", c);
      return 0;
    case ImportEnd::Kept:
      break;
  }
  print_counts("TRANSFER.LOG kept for the next import", c);
  return 1;
}
