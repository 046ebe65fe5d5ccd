#include "logproc/log_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/files/text_file.h"
#include "platform/base/values.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

const std::vector<std::string> kExampleFields = {
    "u", "MyBBS", "01/05/91", "09:05:03", "file.zip", "12345", "00:01:10", "1750", "0", "Zmodem"};

std::string join(const std::vector<std::string>& fields) {
  std::string line = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) line += "," + fields[i];
  return line;
}

// The example line with field n replaced.
std::string example_with(std::size_t n, const std::string& text) {
  std::vector<std::string> fields = kExampleFields;
  fields[n] = text;
  return join(fields);
}

// The line as the import hands it over: the 255-character buffer.
std::string buffer_of(std::string_view line) {
  std::string buffer(line.substr(0, plat::kLineBuffer));
  buffer.resize(plat::kLineBuffer, ' ');
  return buffer;
}

// A record whose every byte is set, so that a field the reader should leave
// alone, or a refused line, shows up as an unchanged byte.
XferFileRecord marked_record() {
  XferFileRecord rec;
  std::memset(&rec, 0x5A, sizeof rec);
  return rec;
}

bool same_bytes(const XferFileRecord& a, const XferFileRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RecId, EveryClassOfLine) {
  struct Case {
    std::string line;
    int code;
  };
  const std::vector<Case> cases = {
      {"U,MYBBS", 1}, {"D,MYBBS", 1}, {"u,x", 1}, {"d,", 1},
      {"H Hangup", 2}, {"h x", 2},
      {"Z x", 3}, {"S x", 3}, {"R x", 3}, {"z x", 3}, {"s x", 3}, {"r x", 3},
      {"E x", 0}, {"L x", 0}, {"X,x", 0}, {"U x", 0}, {"U ,x", 0}, {"D;x", 0},
      {"HX", 0}, {",U", 0}, {"\xFF,", 0}, {std::string("\0,", 2), 0},
      // Shorter lines read as the blank-padded buffer they are held in.
      {"", 0}, {"U", 0}, {"H", 2}, {"z", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(REC_ID(c.line), c.code) << '"' << c.line << '"';
    EXPECT_EQ(REC_ID(buffer_of(c.line)), c.code) << "buffer of \"" << c.line << '"';
  }
}

TEST(TakeTransferLine, ExampleLineStoresEveryFieldInUpperCase) {
  XferFileRecord rec = marked_record();
  const XferFileRecord before = rec;
  ASSERT_TRUE(take_transfer_line(buffer_of(join(kExampleFields)), rec));

  EXPECT_EQ(rec.S1XFERTYPE.view(), "U");
  EXPECT_EQ(rec.SBBS_ID.str(), "MYBBS");
  EXPECT_EQ(int32_t{rec.ILXFERDATE}, plat::date_value(1991, 1, 5));
  EXPECT_EQ(int32_t{rec.ILXFERTIME}, 9 * 360000 + 5 * 6000 + 3 * 100 + 1);
  EXPECT_EQ(rec.S12FNAME.str(), "FILE.ZIP");
  EXPECT_EQ(int32_t{rec.ILFSIZE}, 12345);
  EXPECT_EQ(int32_t{rec.ILXDURATION}, 7001);
  EXPECT_EQ(int32_t{rec.ILXFERCPS}, 1750);
  EXPECT_EQ(int32_t{rec.ILXFERERRORS}, 0);
  EXPECT_EQ(rec.SPROTOCOL.str(), "ZMODEM");
  // Fields the line does not fill are the caller's.
  EXPECT_EQ(int32_t{rec.ILUNIQUE}, int32_t{before.ILUNIQUE});
  EXPECT_EQ(rec.SCONFPREFIX.view(), before.SCONFPREFIX.view());
  EXPECT_EQ(rec.IBRECTYPE, before.IBRECTYPE);
  EXPECT_EQ(rec.BBTAG, before.BBTAG);
}

TEST(TakeTransferLine, TextFieldsAreCutKeepLeadingBlanksAndOnlyLettersChange) {
  struct Case {
    std::size_t field;
    std::string text;
    std::string stored;  // without the padding
  };
  const std::vector<Case> cases = {
      {1, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
      {1, "  Spaced bbs", "  SPACED BBS"},
      {1, "", ""},
      {1, "caf\x82 \x84t\xFF", "CAF\x82 \x84T\xFF"},
      {4, "verylongname.zip", "VERYLONGNAME"},
      {4, " a.b   ", " A.B"},
      {9, "Xmodem-1K-Batch-Mode", "XMODEM-1K-BATCH"},
      {9, "Zmodem,Resumed,Twice", "ZMODEM,RESUMED,"},
      {9, "", ""},
      {9, " Kermit", " KERMIT"},
  };
  for (const Case& c : cases) {
    XferFileRecord rec = marked_record();
    ASSERT_TRUE(take_transfer_line(buffer_of(example_with(c.field, c.text)), rec)) << c.text;
    std::string stored = c.field == 1   ? rec.SBBS_ID.str()
                         : c.field == 4 ? rec.S12FNAME.str()
                                        : rec.SPROTOCOL.str();
    EXPECT_EQ(stored, c.stored) << "field " << c.field << " \"" << c.text << '"';
  }
}

TEST(TakeTransferLine, LineWithoutNineCommasIsRefusedAndRecordUnchanged) {
  const std::vector<std::string> lines = {
      "U,", "U,MYBBS", "D,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750,0",
      "U,MYBBS,01/05/91,09:05:03,FILE.ZIP,12345,00:01:10,1750 0 ZMODEM", "", "U",
      // The ninth comma lies beyond the 255 characters of the buffer.
      "U," + std::string(250, 'A') + ",,,,,,,,ZMODEM",
  };
  for (const std::string& line : lines) {
    XferFileRecord rec = marked_record();
    const XferFileRecord before = rec;
    EXPECT_FALSE(take_transfer_line(buffer_of(line), rec)) << line;
    EXPECT_TRUE(same_bytes(rec, before)) << line;
  }
}

TEST(TakeTransferLine, ProtocolEndsWithTheBuffer) {
  XferFileRecord rec = marked_record();
  // Nine commas, the last at position 250: five characters are left for the
  // protocol, which is cut there however long the line runs on.
  std::string line = "U," + std::string(240, 'B') + ",,,,,,,," + std::string(20, 'z');
  ASSERT_EQ(line.find_last_of(','), 249u);
  ASSERT_TRUE(take_transfer_line(line, rec));
  EXPECT_EQ(rec.SPROTOCOL.view(), "ZZZZZ          ");
  EXPECT_EQ(rec.SBBS_ID.view(), std::string(15, 'B'));

  // The ninth comma in the last position leaves a blank protocol.
  line = "U," + std::string(245, 'B') + ",,,,,,,,";
  ASSERT_EQ(line.size(), 255u);
  ASSERT_TRUE(take_transfer_line(line, rec));
  EXPECT_EQ(rec.SPROTOCOL.view(), std::string(15, ' '));
}

TEST(TakeTransferLine, AnyBytesAndAnyLengthAreSafe) {
  // The reader takes any view: shorter ones read as blank-padded, longer ones
  // as their first 255 characters.
  std::string nul_line = join(kExampleFields);
  nul_line[3] = '\0';
  nul_line += std::string("\0\0\r", 3);
  XferFileRecord rec = marked_record();
  ASSERT_TRUE(take_transfer_line(nul_line, rec));
  EXPECT_EQ(rec.SBBS_ID.view(), std::string("M\0BBS          ", 15));
  EXPECT_EQ(rec.SPROTOCOL.view(), std::string("ZMODEM\0\0\r      ", 15));

  std::string huge = join(kExampleFields) + std::string(100 * 1024, '\xFE');
  ASSERT_TRUE(take_transfer_line(huge, rec));
  EXPECT_EQ(rec.SPROTOCOL.view(), "ZMODEM\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE");

  std::string binary(300, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
  auto commas = std::count(binary.begin(), binary.begin() + plat::kLineBuffer, ',');
  EXPECT_EQ(take_transfer_line(binary, rec), commas >= 9);
}

// Numbers: one sign, then the leading digits; no digits give 0; beyond the
// 32-bit range the nearest end of the range.
TEST(TakeTransferLine, NumericFieldsThatAreNoPlainNumber) {
  struct Case {
    std::string text;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"12345", 12345}, {"0", 0}, {"007", 7}, {"   42", 42}, {"+7", 7},
      {"-5", -5}, {"12K", 12}, {"1.5", 1}, {"1 000", 1},
      {"", 0}, {"abc", 0}, {"- 5", 0}, {"--5", 0}, {"+", 0}, {"\xFF" "9", 0},
      {"2147483647", kMax}, {"2147483648", kMax}, {"99999999999999999999999", kMax},
      {"-2147483648", kMin}, {"-2147483649", kMin}, {"-99999999999999999999999", kMin},
  };
  for (const Case& c : cases) {
    for (std::size_t field : {5u, 7u, 8u}) {
      XferFileRecord rec = marked_record();
      ASSERT_TRUE(take_transfer_line(buffer_of(example_with(field, c.text)), rec));
      int32_t stored = field == 5 ? rec.ILFSIZE : field == 7 ? rec.ILXFERCPS : rec.ILXFERERRORS;
      EXPECT_EQ(stored, c.value) << "field " << field << " \"" << c.text << '"';
    }
  }
}

TEST(TakeTransferLine, InvalidDatesAndTimesAreZero) {
  // A year of more than two digits is not the layout mm/dd/yy either.
  const std::vector<std::string> dates = {"13/45/91", "00/10/91",   "02/30/91", "02/29/91",
                                          "",         "garbage",    "01/05/2005", "01/05/1991",
                                          "1/5/091",  "01/05/0005"};
  for (const std::string& text : dates) {
    XferFileRecord rec = marked_record();
    ASSERT_TRUE(take_transfer_line(buffer_of(example_with(2, text)), rec));
    EXPECT_EQ(int32_t{rec.ILXFERDATE}, 0) << text;
  }
  const std::vector<std::string> times = {"24:00:00", "12:60:00", "12:00:60", "", "noon"};
  for (const std::string& text : times) {
    for (std::size_t field : {3u, 6u}) {
      XferFileRecord rec = marked_record();
      ASSERT_TRUE(take_transfer_line(buffer_of(example_with(field, text)), rec));
      EXPECT_EQ(int32_t{field == 3 ? rec.ILXFERTIME : rec.ILXDURATION}, 0) << text;
    }
  }
  // The limits that are still valid.
  XferFileRecord rec = marked_record();
  ASSERT_TRUE(take_transfer_line(
      buffer_of(join({"D", "B", "02/29/92", "23:59:59", "F", "1", "00:00:00", "1", "1", "P"})), rec));
  EXPECT_EQ(int32_t{rec.ILXFERDATE}, plat::date_value(1992, 2, 29));
  EXPECT_EQ(int32_t{rec.ILXFERTIME}, 8640000 - 99);
  EXPECT_EQ(int32_t{rec.ILXDURATION}, 1);
}

XferFileRecord example_record() {
  XferFileRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.S1XFERTYPE = "U";
  rec.SBBS_ID = "MYBBS";
  rec.ILXFERDATE = plat::date_value(1991, 1, 5);
  rec.ILXFERTIME = plat::time_value(9, 5, 3, 50);
  rec.S12FNAME = "FILE.ZIP";
  rec.ILFSIZE = 12345;
  rec.ILXDURATION = plat::time_value(0, 1, 10);
  rec.ILXFERCPS = 1750;
  rec.ILXFERERRORS = 0;
  rec.SPROTOCOL = "ZMODEM";
  rec.SCONFPREFIX = "";
  return rec;
}

TEST(TransferLine, WritesTheLogLayoutByteForByte) {
  XferFileRecord rec = example_record();
  EXPECT_EQ(transfer_line(rec), "U,MYBBS, 1/05/91, 9:05:03,FILE.ZIP,12345, 0:01:10,1750,0,ZMODEM");

  rec.S1XFERTYPE = "D";
  rec.SBBS_ID = " Lower bbs";
  rec.ILXFERDATE = plat::date_value(1999, 12, 31);
  rec.ILXFERTIME = plat::time_value(23, 59, 59, 99);
  rec.S12FNAME = "A";
  rec.ILFSIZE = 999999999;
  rec.ILXDURATION = plat::time_value(10, 0, 0);
  rec.ILXFERCPS = 999999;
  rec.ILXFERERRORS = 3;
  rec.SPROTOCOL = "ZMODEM,RESUMED";
  EXPECT_EQ(transfer_line(rec),
            "D, Lower bbs,12/31/99,23:59:59,A,999999999,10:00:00,999999,3,ZMODEM,RESUMED");

  // The year's last two digits, and midnight with its leading blank.
  rec.ILXFERDATE = plat::date_value(2005, 10, 2);
  rec.ILXFERTIME = plat::time_value(0, 0, 0);
  rec.SBBS_ID = "";
  rec.S12FNAME = "";
  rec.SPROTOCOL = "";
  rec.ILFSIZE = 0;
  rec.ILXFERCPS = 0;
  EXPECT_EQ(transfer_line(rec), "D,,10/02/05, 0:00:00,,0,10:00:00,0,3,");
}

TEST(TransferLine, WideAndNegativeNumbersAreWrittenInFull) {
  XferFileRecord rec = example_record();
  rec.ILFSIZE = 1000000000;
  rec.ILXFERCPS = 1000000;
  rec.ILXFERERRORS = -5;
  EXPECT_EQ(transfer_line(rec),
            "U,MYBBS, 1/05/91, 9:05:03,FILE.ZIP,1000000000, 0:01:10,1000000,-5,ZMODEM");
  rec.ILFSIZE = kMin;
  rec.ILXFERCPS = kMax;
  EXPECT_EQ(transfer_line(rec),
            "U,MYBBS, 1/05/91, 9:05:03,FILE.ZIP,-2147483648, 0:01:10,2147483647,-5,ZMODEM");
}

// What the writer writes, the reader takes back as the same record (whole
// seconds: the written layout has no hundredths).
TEST(TransferLine, ReadingTheWrittenLineGivesTheSameRecord) {
  std::vector<XferFileRecord> records;
  XferFileRecord rec = example_record();
  rec.ILXFERTIME = plat::time_value(9, 5, 3);
  records.push_back(rec);
  rec.S1XFERTYPE = "D";
  rec.SBBS_ID = "ABCDEFGHIJKLMNO";
  rec.S12FNAME = "LONGNAME.TXT";
  rec.SPROTOCOL = "XMODEM-1K,EXTRA";
  rec.ILXFERDATE = plat::date_value(1999, 12, 31);
  rec.ILXFERTIME = plat::time_value(23, 59, 59);
  rec.ILXDURATION = plat::time_value(0, 0, 0);
  records.push_back(rec);
  rec.ILXFERDATE = 0;
  rec.ILXFERTIME = 0;
  rec.ILXDURATION = 0;
  rec.ILFSIZE = kMax;
  rec.ILXFERCPS = kMin;
  rec.ILXFERERRORS = -1;
  rec.SBBS_ID = " X";
  records.push_back(rec);

  for (const XferFileRecord& written : records) {
    const std::string line = transfer_line(written);
    ASSERT_EQ(REC_ID(line), 1) << line;
    XferFileRecord read = marked_record();
    ASSERT_TRUE(take_transfer_line(buffer_of(line), read)) << line;
    read.ILUNIQUE = written.ILUNIQUE;
    read.SCONFPREFIX = written.SCONFPREFIX;
    read.IBRECTYPE = written.IBRECTYPE;
    read.BBTAG = written.BBTAG;
    EXPECT_TRUE(same_bytes(read, written)) << line;
  }

  // And the example line of the log comes back in the writer's layout.
  XferFileRecord read = example_record();
  ASSERT_TRUE(take_transfer_line(buffer_of(join(kExampleFields)), read));
  EXPECT_EQ(transfer_line(read),
            "U,MYBBS, 1/05/91, 9:05:03,FILE.ZIP,12345, 0:01:10,1750,0,ZMODEM");
}

// A line read, written back and read again gives the same record: so an
// export followed by an import gives back the stored set, and two stored
// transfers never export as one line.
TEST(TransferLine, ReadWrittenAndReadAgainIsTheSameRecord) {
  const std::vector<std::string> lines = {
      join(kExampleFields),
      example_with(2, "01/05/2005"),  // no valid date: 0, written as blanks
      example_with(2, "01/05/05"),
      example_with(2, " 1/ 5/91"),
      example_with(3, "9:05"),
      example_with(3, "25:00:00"),
      example_with(1, "  Leading Blanks  Inside And After   "),
      example_with(5, "12K"),
      example_with(7, "+000042"),
      example_with(8, "-7"),
      example_with(9, "Zmodem,Resumed,And Some More"),
      "U,B,1/5/91,1:2:3,F,1,0:0:1,1,1," + std::string(300, 'p'),
      "D," + std::string(216, 'b') + ",01/05/91,09:05:03,F,1,00:00:01,1,0,CUT",
  };
  for (const std::string& line : lines) {
    XferFileRecord first = marked_record();
    ASSERT_TRUE(take_transfer_line(buffer_of(line), first)) << line;
    const std::string written = transfer_line(first);
    XferFileRecord again = marked_record();
    ASSERT_TRUE(take_transfer_line(buffer_of(written), again)) << written;
    EXPECT_TRUE(same_bytes(first, again)) << line << "\n  written as " << written;
    EXPECT_EQ(transfer_line(again), written);
  }
}

// Which records the writer can give a line that reads back as them: a
// comma in a text field before the protocol splits the line elsewhere, a
// direction other than U or D makes it no transfer line, a line end breaks
// it in two, a value a layout cannot hold reads back as another one.
TEST(ReadsBack, OnlyALineThatGivesBackItsRecord) {
  const struct Case {
    const char* what;
    void (*change)(XferFileRecord&);
    bool reads_back;
  } cases[] = {
      {"the example", [](XferFileRecord&) {}, true},
      {"lower case, which the keys take as the same",
       [](XferFileRecord& r) { r.SBBS_ID = "MyBbs", r.S1XFERTYPE = "d", r.SPROTOCOL = "Zm"; }, true},
      {"hundredths, which the layout drops",
       [](XferFileRecord& r) { r.ILXDURATION = plat::time_value(0, 1, 10, 99); }, true},
      {"a comma in the protocol, which takes the rest of the line",
       [](XferFileRecord& r) { r.SPROTOCOL = "ZMODEM,RESUMED"; }, true},
      {"empty names, no date, no time",
       [](XferFileRecord& r) { r.SBBS_ID = "", r.S12FNAME = "", r.ILXFERDATE = 0, r.ILXFERTIME = 0; },
       true},
      {"a comma in the BBS ID", [](XferFileRecord& r) { r.SBBS_ID = "A,B"; }, false},
      {"a comma in the file name", [](XferFileRecord& r) { r.S12FNAME = "FILE,1.ZIP"; }, false},
      {"a comma ending the BBS ID", [](XferFileRecord& r) { r.SBBS_ID = "MYBBS,"; }, false},
      {"no direction (a transfer added in a form)", [](XferFileRecord& r) { r.S1XFERTYPE = ""; }, false},
      {"another direction", [](XferFileRecord& r) { r.S1XFERTYPE = "X"; }, false},
      {"a line end in the file name", [](XferFileRecord& r) { r.S12FNAME = "A\nB"; }, false},
      {"a carriage return in the protocol", [](XferFileRecord& r) { r.SPROTOCOL = "Z\rM"; }, false},
      {"a time beyond the day", [](XferFileRecord& r) { r.ILXFERTIME = 8'640'001; }, false},
      {"a date beyond the layout's century",
       [](XferFileRecord& r) { r.ILXFERDATE = plat::date_value(2005, 1, 1) + 365 * 100; }, false},
  };
  for (const Case& c : cases) {
    XferFileRecord rec = example_record();
    c.change(rec);
    EXPECT_EQ(reads_back(transfer_line(rec), rec), c.reads_back) << c.what << ": " << transfer_line(rec);
  }
  // The line must be the record's own.
  XferFileRecord other = example_record();
  other.ILFSIZE = 1;
  EXPECT_FALSE(reads_back(transfer_line(other), example_record()));
}

}  // namespace
