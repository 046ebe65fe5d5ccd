// The mean throughput of a BBS: the sum of its transfers' throughputs over
// their count, whatever the number of transfers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "logproc/import.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/ui/stop.h"
#include "support/data_files.h"
#include "support/recording_display.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

// A transfer line of one direction at second `second` of 5 January 1991.
std::string transfer(char direction, const std::string& bbs, int second, int cps) {
  auto two = [](int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); };
  const std::string time = two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60);
  return std::string(1, direction) + "," + bbs + ",01/05/91," + time + ",F.ZIP,1000,00:01:10," +
         std::to_string(cps) + ",0,ZMODEM\r\n";
}

// A run of transfers of one BBS in one direction.
struct Throughputs {
  const char* bbs;
  char direction;
  int count;
  std::function<int(int)> cps;  // of the i-th transfer, from 0
};

class ImportMeanTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::set_stop_handler([](std::string_view) {}); }
  void TearDown() override { plat::set_stop_handler(nullptr); }

  static void import(const std::string& log) {
    WorkDir::write("TRANSFER.LOG", log);
    DataFiles files;
    PROCESSLOG();
  }

  // The figures of a BBS in one direction: the mean on the record, the
  // sum kept beside it, and the mean of the readable view.
  static std::string figures(const std::string& bbs, char direction) {
    DataFiles files;
    XferBBS.clear();
    BBS.SBBS_ID = bbs;
    XferBBS.get(BBS.KPRIMARY);
    if (plat::error_code() != 0) return "no BBS " + bbs;
    const bool up = direction == 'U';
    const std::string view =
        sql_rows("XferBBS.DAT", std::string("SELECT ") + (up ? "upload_cps" : "download_cps") +
                                    " FROM bbs_statistics WHERE bbs = '" + bbs + "'");
    return std::to_string(up ? BBS.CPS_UL : BBS.CPS_DL) + " of " +
           std::to_string(XferBBS.extra(up ? BbsColumns::CPS_SUM_UL : BbsColumns::CPS_SUM_DL)) + ", view " +
           view.substr(0, view.find('\n'));
  }

  WorkDir dir;
  plat::HeadlessSession session;
  RecordingDisplay display;
};

// Over a long run a running mean of truncated means sinks far below the true
// mean (on these runs to a few cps); the mean of the exact sum is the true
// mean truncated. Throughputs of a fast BBS add up past 32 bits.
TEST_F(ImportMeanTest, TheMeanIsTheSumOverTheCountTruncated) {
  const std::vector<Throughputs> runs = {
      {"FIRST", 'U', 1, [](int) { return 1750; }},
      {"TWO", 'U', 2, [](int i) { return i ? 999 : 1024; }},
      {"TWO", 'D', 2, [](int i) { return i ? 2000 : 1000; }},
      {"BUSY", 'U', 6000, [](int i) { return 1000 + i * 7919 % 2041; }},
      {"BUSY", 'D', 9000, [](int i) { return 10 + i * 104729 % 4003; }},
      {"FAST", 'D', 3, [](int i) { return 1'500'000'000 + i; }},
      {"ODD", 'U', 4, [](int i) { return i % 2 ? -7 : 2; }},
  };
  std::string log;
  for (const Throughputs& r : runs)
    for (int i = 0; i < r.count; ++i) log += transfer(r.direction, r.bbs, i, r.cps(i));
  import(log);

  for (const Throughputs& r : runs) {
    int64_t sum = 0;
    for (int i = 0; i < r.count; ++i) sum += r.cps(i);
    const int64_t mean = sum / r.count;
    EXPECT_EQ(figures(r.bbs, r.direction), std::to_string(mean) + " of " + std::to_string(sum) + ", view " +
                                                 std::to_string(mean))
        << r.bbs << " " << r.direction;
  }
  EXPECT_EQ(figures("TWO", 'U').substr(0, 4), "1011");
  EXPECT_EQ(figures("TWO", 'D').substr(0, 4), "1500");
}

// Files made before the sums were kept: each sum starts at the first open as
// the mean times the count, and the next transfers add to it.
TEST_F(ImportMeanTest, AFileMadeBeforeTheSumsStartsThemAsMeanTimesCount) {
  import(transfer('U', "OLD", 1, 1000) + transfer('U', "OLD", 2, 1001) + transfer('U', "OLD", 3, 1001) +
         transfer('D', "OLD", 4, 7));
  ASSERT_EQ(figures("OLD", 'U'), "1000 of 3002, view 1000");
  DataFiles::close_all();
  ASSERT_EQ(sql_exec("XferBBS.DAT", "ALTER TABLE XferBBS DROP COLUMN CPS_SUM_DL;"
                                    "ALTER TABLE XferBBS DROP COLUMN CPS_SUM_UL;"),
            0);

  EXPECT_EQ(figures("OLD", 'U'), "1000 of 3000, view 1000");
  EXPECT_EQ(figures("OLD", 'D'), "7 of 7, view 7");
  import(transfer('U', "OLD", 5, 1004) + transfer('D', "OLD", 6, 10));
  EXPECT_EQ(figures("OLD", 'U'), "1001 of 4004, view 1001");
  EXPECT_EQ(figures("OLD", 'D'), "8 of 17, view 8");
}

}  // namespace
