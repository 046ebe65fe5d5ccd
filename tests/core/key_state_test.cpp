/*
 * Tests how alert keys and key aliases, both global to the platform, are saved and brought back.
 * SAVEKEYS fills an alert area and an alias area; RESTKEYS restores from both, with mode 3
 * emptying the alias area and mode 4 keeping it for another restore. The alias area alone is not
 * enough to restore from: once forget_saved_aliases has run, a filled area is refused.
 */
#include "core/key_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/stop.h"

namespace {

namespace key = plat::key;

class KeyStateTest : public ::testing::Test {
 protected:
  // Stop messages are collected and the call under test carries on, which lets one test make
  // several wrong calls in a row.
  void SetUp() override {
    plat::set_stop_handler([this](std::string_view m) { stops.emplace_back(m); });
  }
  // The handler captures this, so it must be removed before the fixture is destroyed. Copies saved
  // but never restored with mode 3 are dropped as well, so that they do not reach the next test.
  void TearDown() override {
    plat::set_stop_handler(nullptr);
    forget_saved_aliases();
  }

  // Replaces the alerts instead of adding to them, so a key missing from the list is certain not
  // to be alerted.
  static void set_up_keys(std::initializer_list<int> alerts, plat::AliasList aliases) {
    plat::clear_alerts();
    for (int k : alerts) plat::alert(k);
    plat::set_aliases(std::move(aliases));
  }

  plat::HeadlessSession session;
  std::vector<std::string> stops;
};

TEST_F(KeyStateTest, RestoreWithMode3PutsEverythingBackAndEmptiesTheArea) {
  set_up_keys({key::Tab, key::Esc}, {{key::f(10), key::CtrlEnter}});
  // A range beside the single keys, so that the saved table has to carry both kinds.
  plat::alert(key::F1, key::f(4));
  const plat::AlertTable alerts = plat::get_alerts();
  const plat::AliasList aliases = plat::aliases();

  KeySave save;
  SAVEKEYS(save);
  set_up_keys({key::Up}, {{key::Down, key::Enter}, {key::Up, key::Left}});
  RESTKEYS(save, 3);

  EXPECT_EQ(plat::get_alerts(), alerts);
  EXPECT_EQ(plat::aliases(), aliases);
  EXPECT_EQ(save.xgSaveAlias, AliasArea{});
  EXPECT_TRUE(stops.empty());
}

TEST_F(KeyStateTest, RestoreWithMode4TwiceBringsTheAliasesBackBothTimes) {
  set_up_keys({}, {{key::f(2), key::CtrlEsc}});
  KeySave save;
  SAVEKEYS(save);
  for (int i = 0; i < 2; ++i) {
    set_up_keys({key::Tab}, {{key::Down, key::Enter}});
    RESTKEYS(save, 4);
    EXPECT_EQ(plat::aliases(), (plat::AliasList{{key::f(2), key::CtrlEsc}}));
    EXPECT_FALSE(plat::is_alerted(key::Tab));
  }
  // Mode 4 leaves the area filled, which is what made the second pass possible.
  EXPECT_NE(save.xgSaveAlias, AliasArea{});
}

TEST_F(KeyStateTest, SecondRestoreWithMode3LeavesTheAliasesSilently) {
  set_up_keys({key::Esc}, {{key::f(2), key::CtrlEsc}});
  KeySave save;
  SAVEKEYS(save);
  RESTKEYS(save, 3);
  set_up_keys({key::Tab}, {{key::Down, key::Enter}});
  // The first restore emptied the alias area but left the alert area usable: Esc is alerted again,
  // while the aliases set just above stay.
  RESTKEYS(save, 3);
  EXPECT_TRUE(plat::is_alerted(key::Esc));
  EXPECT_FALSE(plat::is_alerted(key::Tab));
  EXPECT_EQ(plat::aliases(), (plat::AliasList{{key::Down, key::Enter}}));
  EXPECT_TRUE(stops.empty());
}

TEST_F(KeyStateTest, SaveWithoutAliasesClearsAliasesSetInBetween) {
  set_up_keys({}, {});
  KeySave save;
  SAVEKEYS(save);
  set_up_keys({}, {{key::Down, key::Enter}});
  RESTKEYS(save, 3);
  EXPECT_TRUE(plat::aliases().empty());
}

TEST_F(KeyStateTest, AliasRoutinesReportTheirErrorCodes) {
  std::array<uint8_t, 13> too_short{};
  SAVE_ALIAS(too_short);
  EXPECT_EQ(plat::error_code(), plat::kInvalidData);

  // An empty area accepts a save and refuses both ways of restoring. Once saved to, it refuses
  // another save until REST_ALIAS has emptied it.
  AliasArea area{};
  REST_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
  PUT_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
  SAVE_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kNoError);
  SAVE_ALIAS(area);  // not empty any more
  EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
  REST_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kNoError);
  EXPECT_EQ(area, AliasArea{});
}

TEST_F(KeyStateTest, ForgettingEverySavedCopyLeavesNothingToRestore) {
  set_up_keys({}, {{key::f(10), key::CtrlEnter}});
  AliasArea area{};
  SAVE_ALIAS(area);
  ASSERT_EQ(plat::error_code(), plat::kNoError);
  forget_saved_aliases();
  plat::clear_aliases();
  PUT_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kAccessDenied);
  EXPECT_TRUE(plat::aliases().empty());
  // Forgetting an area whose saved copy is already gone still zeroes it, and that makes it fit for
  // a new save.
  FORGET_ALIAS(area);
  EXPECT_EQ(area, AliasArea{});
  SAVE_ALIAS(area);
  EXPECT_EQ(plat::error_code(), plat::kNoError) << "the area can be used again";
  FORGET_ALIAS(area);
}

TEST_F(KeyStateTest, WrongCallsStopWithTheirMessages) {
  std::array<uint8_t, 62> short_alert{};
  std::array<uint8_t, 10> short_alias{};
  AlertArea alert{};
  AliasArea alias{};
  // Each of the seven calls breaks one rule and must add exactly one message, in this order.
  SAVEKEYS({}, alias);
  SAVEKEYS(short_alert, alias);
  SAVEKEYS(alert, short_alias);
  RESTKEYS(alert, {}, 4);
  RESTKEYS(short_alert, alias, 4);
  RESTKEYS(alert, short_alias, 4);
  RESTKEYS(alert, alias, 5);
  EXPECT_EQ(stops, (std::vector<std::string>{
                       "SaveKeys: Parameters cannot be omitted!",
                       "SaveKeys:xgSaveAlert wrong size: 62",
                       "SaveKeys:xgSaveAlias wrong size: 10",
                       "RestKeys: 1st two parameters cannot be omitted!",
                       "RestKeys:xgSaveAlert wrong size: 62",
                       "RestKeys:xgSaveAlias wrong size: 10",
                       "RestKeys(): Undefined ACTION!",
                   }));
}

TEST_F(KeyStateTest, AlertAreaHoldsTheRangesLowThenHighInTableOrder) {
  plat::clear_alerts();
  plat::alert(key::F1, key::f(10));
  AlertArea area{};
  GETALERT(area);
  // Each key code takes two bytes, low byte first: 0x34 followed by 0x12 would read as 0x1234.
  EXPECT_EQ(area[0] | area[1] << 8, key::F1);
  EXPECT_EQ(area[2] | area[3] << 8, key::f(10));
  plat::clear_alerts();
  PUTALERT(area);
  // F5 was never named itself; it is alerted only if the two stored ends come back as a range.
  EXPECT_TRUE(plat::is_alerted(key::f(5)));
}

}  // namespace
