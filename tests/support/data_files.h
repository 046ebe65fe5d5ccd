// Opens the program's data files in the current directory as start-up does,
// and closes them (with the counter file) at the end of the test.
#pragma once
#include "core/records.h"
#include "core/open_files.h"

struct DataFiles {
  DataFiles() { G_OPENFILES(); }
  ~DataFiles() { close_all(); }
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;

  static void close_all() {
    XferBBS.close();
    XferFile.close();
    NDX_CTRL.close();
  }
};
