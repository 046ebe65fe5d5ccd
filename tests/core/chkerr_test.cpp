/*
 * Checks that CHKERR acts on the platform's current error code: after success it leaves screen and
 * speaker alone, otherwise it shows a window, beeps, waits for a key and ends the program with
 * code 1. The failing calls go through end_code, which hands back the exit code, and the window is
 * then read from the screen captured at the key wait.
 */
#include "core/chkerr.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "platform/terminal/speaker.h"
#include "support/program_exit.h"
#include "support/scripted_keys.h"

namespace {

// The error window stands at row 2, column 18.
int row(int r) { return 2 + r - 1; }
// Both helpers turn window positions, counted from 1, into screen positions: row(17), col(9) is
// screen row 18, column 26.
int col(int c) { return 18 + c - 1; }

TEST(Chkerr, AfterSuccessShowsNothing) {
  plat::HeadlessSession s;
  // The error code is global, so one left by an earlier test has to go first.
  plat::clear_error();
  const plat::ScreenModel before = plat::screen();
  CHKERR("READCFG/251");
  EXPECT_EQ(plat::screen().cells, before.cells);
  EXPECT_TRUE(plat::sound_trace().empty());
}

int end_code(std::string_view tag) {
  return exit_code_of([&] { CHKERR(tag); });
}

TEST(Chkerr, AfterAccessDeniedShowsTheTextBeepsThreeTimesAndEndsWithCode1) {
  plat::HeadlessSession s;
  ScriptedKeys keys{'x'};
  plat::set_error(plat::kAccessDenied);
  EXPECT_EQ(end_code({}), 1);

  ASSERT_EQ(keys.screens().size(), 1u);
  const plat::ScreenModel& seen = keys.screens()[0];
  EXPECT_EQ(seen.text(row(17), col(9), 30), "ACCESS DENIED                 ");
  EXPECT_EQ(seen.at(row(17), col(9)).attr, 0x71);
  // No tag was given, so the line meant for it must be blank.
  EXPECT_EQ(seen.text(row(18), col(9), 30), std::string(30, ' '));
  EXPECT_EQ(seen.text(row(11), col(4), 40), "An unexpected error has occurred.  Write");
  EXPECT_EQ(seen.text(row(12), col(4), 37), "down the information contained in the");
  EXPECT_EQ(seen.text(row(13), col(4), 38), "box below and call your support person");
  EXPECT_EQ(seen.text(row(14), col(4), 20), "as soon as possible.");
  EXPECT_EQ(seen.at(row(11), col(4)).attr, 0x4E);
  EXPECT_EQ(seen.text(row(21), col(9), 31), "Press any key to exit to DOS...");
  EXPECT_EQ(seen.text(row(1), col(1), 1), "\u2554");   // double frame
  EXPECT_EQ(seen.at(row(3), col(5)).attr, 0x30);        // the STOP! panel
  EXPECT_EQ(seen.text(row(4), col(7), 1), "\u2588");
  EXPECT_EQ(seen.at(row(23), col(48)).attr, 0x07);      // shadow
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>(3, plat::Tone{150, 16})));
}

TEST(Chkerr, ShowsTheTagOnTheSecondLine) {
  plat::HeadlessSession s;
  ScriptedKeys keys{'x'};
  plat::set_error(plat::kFileNotFound);
  EXPECT_EQ(end_code("READCFG/251"), 1);
  EXPECT_EQ(keys.screens().at(0).text(row(18), col(9), 11), "READCFG/251");
}

}  // namespace
