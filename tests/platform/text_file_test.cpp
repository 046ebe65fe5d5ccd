#include "platform/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;
using plat::TextFile;
using Lines = std::vector<std::string>;

Lines read_all(const std::string& name) {
  TextFile f(name);
  f.open(TextFile::Access::ReadOnly);
  Lines out;
  while (!f.at_end()) {
    f.next();
    if (error_code() != 0) break;
    out.push_back(f.line());
  }
  f.close();
  return out;
}

TEST(TextFile, LineEndsAndEveryByte) {
  WorkDir dir;
  const std::string big(70000, 'x');
  // CR LF lines over more than one read, then a CR alone in the second.
  std::string crlf_lines;
  Lines crlf_then_cr;
  for (int i = 0; i < 1000; ++i) {
    crlf_lines += std::string(68, 'l') + "\r\n";
    crlf_then_cr.push_back(std::string(68, 'l'));
  }
  crlf_then_cr.insert(crlf_then_cr.end(), {"p", "q"});
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},         // LF alone; a last line without an end
      {"a\r\n\r\nb", {"a", "", "b"}},
      // a CR alone ends a line as CR LF and LF do
      {"a\r\r\nb\rc", {"a", "", "b", "c"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"\r\r\n\n\r", {"", "", "", ""}},
      {std::string("N\0L\xff\x80 \n", 7), {std::string("N\0L\xff\x80 ", 6)}},
      {big + "\r\nz", {big, "z"}},  // a line longer than one read
      // CR and LF on both sides of the boundary of the first read
      {std::string(65535, 'y') + "\r\nq", {std::string(65535, 'y'), "q"}},
      {std::string(65535, 'y') + "\rq", {std::string(65535, 'y'), "q"}},
      {std::string(65535, 'y') + "\r\r\nq", {std::string(65535, 'y'), "", "q"}},
      {std::string(65535, 'y') + "\r", {std::string(65535, 'y')}},
      {crlf_lines + "p\rq\r\n", crlf_then_cr},
  };
  for (const Case& c : cases) {
    WorkDir::write("T.LOG", c.bytes);
    EXPECT_EQ(read_all("T.LOG"), c.lines) << "file of " << c.bytes.size() << " bytes";
  }
}

// A file that another program is still appending to: a line is taken only
// once its end has come, and a CR LF written in two parts is one line end.
TEST(TextFile, AGrowingFileGivesALineOnlyOnceItsEndHasCome) {
  WorkDir dir;
  WorkDir::write("T.LOG", "a\r");
  TextFile f("T.LOG");
  f.open(TextFile::Access::ReadOnly);
  f.set_growing(true);
  auto append = [](const char* bytes) {
    int fd = ::open("T.LOG", O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
    ::close(fd);
  };
  auto lines = [&f] {
    Lines out;
    while (!f.at_end()) {
      f.next();
      out.push_back(f.line());
    }
    return out;
  };
  EXPECT_EQ(lines(), Lines{"a"});
  append("\nb");  // the LF of the CR LF, and half a line
  EXPECT_EQ(lines(), Lines{}) << "the half line waits";
  append(std::string(70000, 'c').c_str());
  EXPECT_EQ(lines(), Lines{}) << "also when it is longer than a read";
  append("\r\nd");
  EXPECT_EQ(lines(), Lines{"b" + std::string(70000, 'c')});
  f.set_growing(false);
  EXPECT_EQ(lines(), Lines{"d"}) << "a last line without an end counts once the file is done";
}

TEST(TextFile, TheBufferHolds255CharactersAndTheLineStaysWhole) {
  WorkDir dir;
  const std::string long_line = std::string(254, 'a') + "bcd";  // 257
  WorkDir::write("T.LOG", "short  \n" + long_line + "\n");
  TextFile f("T.LOG");
  f.open(TextFile::Access::ReadOnly);
  f.next();
  EXPECT_EQ(f.line(), "short  ");
  EXPECT_EQ(f.record(), "short" + std::string(250, ' '));
  f.next();
  EXPECT_EQ(f.line(), long_line);
  EXPECT_EQ(f.record(), std::string(254, 'a') + "b");
  EXPECT_TRUE(f.at_end());
  f.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(f.line(), long_line) << "a failed read leaves the line";
}

TEST(TextFile, AppendWritesTheBytesAndCrLfAtTheEndWhileReadingGoesOnFromTheStart) {
  WorkDir dir;
  WorkDir::write("A.001", "old\r\n");
  TextFile f("A.001");
  f.open();
  ASSERT_EQ(error_code(), 0);
  f.append("new line  ");
  EXPECT_EQ(error_code(), 0);
  f.next();
  EXPECT_EQ(f.line(), "old");
  f.close();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(WorkDir::read("A.001"), "old\r\nnew line  \r\n");
}

TEST(TextFile, CreateEmptiesAndLeavesOpen) {
  WorkDir dir;
  WorkDir::write("X.LOG", "something\n");
  TextFile f(".\\X.LOG");
  f.create();
  ASSERT_EQ(error_code(), 0);
  EXPECT_TRUE(f.is_open());
  EXPECT_TRUE(f.at_end());
  f.append("U,A");
  f.close();
  EXPECT_EQ(WorkDir::read("X.LOG"), "U,A\r\n");
}

TEST(TextFile, ClosingTwiceOrNeverOpenedDoesNothing) {
  WorkDir dir;
  TextFile never("NONE");
  never.close();
  EXPECT_EQ(error_code(), 0);
  WorkDir::write("T.LOG", "a\n");
  TextFile f("T.LOG");
  f.open();
  f.close();
  f.close();
  EXPECT_EQ(error_code(), 0);
}

TEST(TextFile, AFileNotOpenIsAtItsEndAndTakesNoLines) {
  WorkDir dir;
  TextFile f("T.LOG");
  EXPECT_TRUE(f.at_end());
  f.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  f.append("x");
  EXPECT_FALSE(WorkDir::exists("T.LOG"));
}

TEST(TextFile, OpenErrors) {
  WorkDir dir;
  TextFile f("MISSING");
  f.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  mkdir("ADIR", 0755);
  TextFile d("ADIR");
  d.open(TextFile::Access::ReadOnly);
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  d.create();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  WorkDir::write("T.LOG", "a\n");
  TextFile t("T.LOG");
  t.open(TextFile::Access::ReadOnly);
  t.open();
  EXPECT_EQ(error_code(), plat::kFileAlreadyOpen);
  t.append("x");
  EXPECT_EQ(error_code(), plat::kAccessDenied) << "opened for reading only";
  t.close();
  EXPECT_EQ(WorkDir::read("T.LOG"), "a\n");
}

TEST(TextFile, RightsAndDescriptors) {
  WorkDir dir;
  WorkDir::write("T.LOG", "a\n");
  chmod(dir.path().c_str(), 0755);
  chmod("T.LOG", 0444);  // anyone may read it, nobody may write it
  int code = run_unprivileged([] {
    TextFile f("T.LOG");
    f.open(TextFile::Access::ReadOnly);
    if (error_code() != 0) return 97;
    f.close();
    f.open(TextFile::Access::ReadWrite);
    return error_code();
  });
  EXPECT_EQ(code, plat::kAccessDenied);
  code = run_in_child([] {
    rlimit lim{16, 16};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    TextFile f("T.LOG");
    f.open(TextFile::Access::ReadOnly);
    return error_code();
  });
  EXPECT_EQ(code, plat::kTooManyOpenFiles);
}

TEST(TextFile, Remove) {
  WorkDir dir;
  WorkDir::write("T.LOG", "a\n");
  TextFile::remove("T.LOG");
  EXPECT_EQ(error_code(), 0);
  EXPECT_FALSE(WorkDir::exists("T.LOG"));
  TextFile::remove("T.LOG");
  EXPECT_EQ(error_code(), plat::kFileNotFound);
}

// A file given up leaves nothing of its lines: not at its name, nor in the
// file that a link at its name led to, whether it was still open or its
// close had already failed.
TEST(TextFile, DiscardLeavesNothingOfTheLines) {
  WorkDir dir;
  for (bool through_link : {false, true}) {
    for (bool closed : {false, true}) {
      SCOPED_TRACE(std::string(through_link ? "link" : "file") + (closed ? ", closed" : ", open"));
      if (through_link) {
        WorkDir::write("TARGET.TXT", "");
        ASSERT_EQ(symlink("TARGET.TXT", "T.LOG"), 0);
      }
      TextFile f("T.LOG");
      f.create();
      f.append("LINE 1");
      f.append("LINE 2");
      if (closed) f.close();
      f.discard();
      EXPECT_EQ(error_code(), 0);
      EXPECT_FALSE(f.is_open());
      struct stat st;
      EXPECT_NE(lstat("T.LOG", &st), 0) << "the name is gone";
      if (through_link) {
        EXPECT_EQ(WorkDir::read("TARGET.TXT"), "");
      }
      f.close();
      EXPECT_NE(lstat("T.LOG", &st), 0) << "and nothing is written after";
    }
  }
}

}  // namespace
