// An export followed by an import gives back the stored set of transfers,
// record for record, also for lines the layout does not quite hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"
#include "logproc/export.h"
#include "logproc/import.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "support/data_files.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// Every stored transfer, without its unique number (which an import draws
// anew), as bytes in a sorted list.
std::vector<std::string> stored_set() {
  DataFiles files;
  std::vector<std::string> set;
  XferFile.set();
  for (XferFile.next(); plat::error_code() == 0; XferFile.next()) {
    XferFileRecord rec = FIL;
    rec.ILUNIQUE = 0;
    set.emplace_back(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  std::sort(set.begin(), set.end());
  return set;
}

void import_log() {
  ScriptedKeys none;
  DataFiles files;
  PROCESSLOG();
}

void export_log() {
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter).on_wait('x');
  DataFiles files;
  MEXPORT();
}

TEST(RoundTrip, ExportThenImportGivesBackTheStoredSet) {
  WorkDir dir;
  plat::HeadlessSession session;
  // Four-digit years beside the two-digit year they would be written as:
  // taken as 2005, both would export as 01/05/05 and one would be lost.
  const std::vector<std::string> lines = {
      "U,B1,01/05/2005,09:05:03,A.ZIP,100,00:01:10,1750,0,ZMODEM",
      "U,B1,01/05/05,09:05:03,A.ZIP,200,00:01:10,1750,0,ZMODEM",
      "U,B1,01/05/1905,09:05:03,B.ZIP,300,00:01:10,1750,0,ZMODEM",
      "d,b2,1/5/91,9:05,b.zip,12K,0:1,+17,-3,Ymodem,Batch,More",
      "D,B2,01/05/91,25:00:00,C.ZIP,1,00:00:01,1,0,X",
      "D,  LEADING,12/31/99,23:59:59,D.ZIP,99999999999,00:00:01,1,0,X",
  };
  std::string log;
  for (const std::string& l : lines) log += l + "\r\n";
  WorkDir::write("TRANSFER.LOG", log);
  import_log();
  const std::vector<std::string> before = stored_set();
  ASSERT_EQ(before.size(), lines.size());

  export_log();
  ASSERT_TRUE(WorkDir::exists("TRANSFER.LOG"));
  for (const char* name : {"XferFile.DAT", "XferBBS.DAT", "NDX_CTRL", "TRANSFER.001"})
    std::filesystem::remove(name);
  import_log();
  EXPECT_EQ(stored_set(), before);
}

}  // namespace
