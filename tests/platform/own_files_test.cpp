#include "platform/files/own_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/base/error.h"
#include "platform/printer/printer.h"
#include "platform/files/text_file.h"
#include "support/work_dir.h"

namespace {

using plat::TextFile;

// The own files of these tests.
const std::string kData = "DATA.DAT", kArchive = "ARCHIVE.001", kLog = "THE.LOG";

class OwnFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { write_own_files(); }
  static void write_own_files() {
    for (const auto& [name, bytes] : kBytes) WorkDir::write(name, bytes);
  }
  // Every own file still holds its bytes (but the one whose name `replaced`
  // is).
  static void expect_untouched(const std::string& replaced = {}) {
    for (const auto& [name, bytes] : kBytes) {
      if (name == replaced) continue;
      EXPECT_EQ(WorkDir::read(name), bytes) << name;
    }
  }

  static inline const std::map<std::string, std::string> kBytes{
      {kData, "data bytes"}, {kArchive, "archive line\r\n"}, {kLog, "log line\r\n"}};
  WorkDir dir_;
  plat::OwnFiles own_{{".\\" + kData, kArchive, kLog}};
};

// How another name comes to stand for an own file.
struct Link {
  const char* what;
  std::function<int(const std::string& target, const std::string& name)> make;
};
const Link kLinks[] = {
    {"symbolic link", [](const std::string& t, const std::string& n) { return symlink(t.c_str(), n.c_str()); }},
    {"hard link", [](const std::string& t, const std::string& n) { return link(t.c_str(), n.c_str()); }},
};

// Whatever a text file is asked to do through a link to an own file, it
// refuses before it empties, reads or writes anything.
TEST_F(OwnFilesTest, ATextFileIsNeverAnOwnFileUnderAnotherName) {
  const struct Step {
    const char* what;
    std::function<void(TextFile&)> run;
  } steps[] = {
      {"create", [](TextFile& f) { f.create(); }},
      {"open to append", [](TextFile& f) { f.open(); }},
      {"open to read", [](TextFile& f) { f.open(TextFile::Access::ReadOnly); }},
  };
  // The name of the log itself may not be the archive either.
  const struct {
    std::string name, target;
  } names[] = {{"OTHER.TXT", kData}, {"OTHER.TXT", kArchive}, {"OTHER.TXT", kLog}, {kLog, kArchive}};
  for (const Link& l : kLinks) {
    for (const auto& n : names) {
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(l.what) + " " + n.name + " to " + n.target + ": " + step.what);
        write_own_files();
        std::filesystem::remove(n.name);
        ASSERT_EQ(l.make(n.target, n.name), 0);
        TextFile f(n.name);
        step.run(f);
        EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
        EXPECT_FALSE(f.is_open());
        f.append("WRITTEN");
        f.close();
        ASSERT_TRUE(std::filesystem::remove(n.name));
        expect_untouched(n.name);
      }
    }
  }
}

TEST_F(OwnFilesTest, AnOwnFileOpensUnderItsOwnNameAndOtherFilesAsBefore) {
  TextFile log(kLog);
  log.open();
  EXPECT_EQ(plat::error_code(), 0);
  log.append("more");
  log.close();
  EXPECT_EQ(WorkDir::read(kLog), "log line\r\nmore\r\n");

  // A copy is a file of its own, and so is a link to a file that is none of
  // them.
  WorkDir::write("COPY.TXT", WorkDir::read(kData));
  WorkDir::write("PLAIN.TXT", "");
  ASSERT_EQ(symlink("PLAIN.TXT", "LINK.TXT"), 0);
  for (const char* name : {"COPY.TXT", "LINK.TXT", "NEW.TXT"}) {
    SCOPED_TRACE(name);
    TextFile f(name);
    f.create();
    EXPECT_EQ(plat::error_code(), 0);
    f.append("x");
    f.close();
    EXPECT_EQ(WorkDir::read(name), "x\r\n");
  }
}

TEST_F(OwnFilesTest, TheOwnFilesNamedBeforeComeBack) {
  ASSERT_EQ(symlink(kData.c_str(), "OTHER.TXT"), 0);
  {
    plat::OwnFiles none({});
    TextFile f("OTHER.TXT");
    f.open(TextFile::Access::ReadOnly);
    EXPECT_EQ(plat::error_code(), 0) << "no own files: the link is a text file";
  }
  TextFile f("OTHER.TXT");
  f.open(TextFile::Access::ReadOnly);
  EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
}

// A printer path that leads to an own file is never ready and takes no page;
// the own file by its own name neither.
TEST_F(OwnFilesTest, APrinterPathIsNeverAnOwnFile) {
  for (const Link& l : kLinks) {
    for (const std::string& target : {kData, kArchive, kLog}) {
      SCOPED_TRACE(std::string(l.what) + " to " + target);
      ASSERT_EQ(l.make(target, "printer.txt"), 0);
      for (const std::string& setting : {std::string("printer.txt"), target}) {
        EXPECT_EQ(plat::printer_status(setting), plat::kPrinterTimeOut) << setting;
        plat::PrintJob job(setting);
        job.open();
        EXPECT_EQ(plat::error_code(), plat::kAccessDenied) << setting;
        job.write("PAGE");
        job.close();
      }
      ASSERT_EQ(unlink("printer.txt"), 0);
      expect_untouched();
    }
  }
  EXPECT_EQ(plat::printer_status("printer.txt"), plat::kPrinterReady) << "a file of its own";

  // Where an own file belongs, none is made, by whatever path it is named.
  ASSERT_EQ(unlink(kLog.c_str()), 0);
  for (const std::string& setting : {kLog, "./" + kLog, dir_.path() + "/" + kLog}) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(plat::printer_status(setting), plat::kPrinterTimeOut);
    plat::PrintJob job(setting);
    job.open();
    EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
    EXPECT_FALSE(WorkDir::exists(kLog));
  }
}

}  // namespace
