// The report page in a real browser, headless, from a file and with no
// network: every chart drawn, nothing on the console, the names shown as
// text, the empty page saying so, and a screenshot taken. CI must run it:
// without chromium it fails there, and says why everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fixture_log.h"
#include "support/headless_browser.h"
#include "support/run_tally.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCharts = 6;  // the page's charts, each with its canvas

// Fails in CI, skips elsewhere, saying why in both.
#define REQUIRE_CHROMIUM()                                                                       \
  do {                                                                                           \
    if (chromium_path().empty()) {                                                               \
      const char* ci = std::getenv("CI");                                                        \
      if (ci && std::string(ci) == "true")                                                       \
        FAIL() << "chromium is not installed; scripts/install-deps installs it (CI must run this)"; \
      GTEST_SKIP() << "chromium is not installed; scripts/install-deps installs it";             \
    }                                                                                            \
  } while (0)

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A history of many BBSs and years, with a file named like an element.
void report_of_a_history() {
  WorkDir::write("TALLY.CFG", "");
  WorkDir::write("TRANSFER.LOG", fixture_log(4000, 3) +
                                     "D,EXEC,12/20/26,10:00:00,<script>.ZIP,1234,00:00:10,123,0,ZMODEM\r\n");
  ASSERT_EQ(run_tally("--import").exit, 0);
  TallyRun r = run_tally("--report");
  ASSERT_EQ(r.exit, 0) << r.err;
}

TEST(ReportInBrowser, EveryChartIsDrawnAndNothingIsLogged) {
  REQUIRE_CHROMIUM();
  WorkDir dir;
  report_of_a_history();
  BrowserRun run = run_browser("TALLY-REPORT.html", "--dump-dom");
  ASSERT_EQ(run.exit, 0) << run.log;
  const std::string& dom = run.out;
  EXPECT_EQ(count_of(dom, "<canvas"), kCharts);
  EXPECT_NE(dom.find("data-charts=\"" + std::to_string(kCharts) + "\""), std::string::npos) << dom.substr(0, 300);
  EXPECT_NE(dom.find("data-charts-drawn=\"" + std::to_string(kCharts) + "\""), std::string::npos)
      << "a chart was not drawn: " << dom.substr(0, 300);
  EXPECT_EQ(console_lines(run.log), "") << "the page logged (an error, or a blocked fetch)";
  // The name is a table cell's text; no element came of it.
  EXPECT_NE(dom.find("<td>&lt;SCRIPT&gt;.ZIP</td>"), std::string::npos);
  EXPECT_EQ(count_of(dom, "<script"), 3) << "the figures, the chart library and the page's script";
  EXPECT_NE(dom.find("<td>EXEC</td>"), std::string::npos) << "the table of every BBS is filled";
}

TEST(ReportInBrowser, AScreenshotOfThePage) {
  REQUIRE_CHROMIUM();
  WorkDir dir;
  report_of_a_history();
  BrowserRun run = run_browser("TALLY-REPORT.html", "--screenshot=" + dir.path() + "/report.png");
  ASSERT_EQ(run.exit, 0) << run.log;
  EXPECT_EQ(console_lines(run.log), "");
  const std::string png = WorkDir::read("report.png");
  ASSERT_GT(png.size(), 10000u) << "a page of charts, not a blank one";
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Kept for a look at the page: the build directory's report-screenshot.png.
  fs::copy_file("report.png", std::string(TALLY_BUILD_DIR) + "/report-screenshot.png",
                fs::copy_options::overwrite_existing);
}

TEST(ReportInBrowser, AnEmptyPageSaysNoTransfersYet) {
  REQUIRE_CHROMIUM();
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  ASSERT_EQ(run_tally("--report").exit, 0);
  BrowserRun run = run_browser("TALLY-REPORT.html", "--dump-dom");
  ASSERT_EQ(run.exit, 0) << run.log;
  EXPECT_NE(run.out.find("<p id=\"no-transfers\">No transfers yet"), std::string::npos) << "shown, not hidden";
  EXPECT_NE(run.out.find("<section id=\"report\" hidden=\"\">"), std::string::npos);
  EXPECT_NE(run.out.find("data-charts-drawn=\"0\""), std::string::npos);
  EXPECT_EQ(console_lines(run.log), "");
}

}  // namespace
