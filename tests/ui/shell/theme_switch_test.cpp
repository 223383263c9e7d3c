// The theme follows the controller's brightness: the first set at once, a change taken whole at
// half of the switch, a change taken back before then never shown.
#include "ui/shell/theme_switch.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/kit/theme.h"

namespace {

TEST(ThemeSwitch, FirstAtOnceThenAtHalfWay) {
  ManualScheduler clock;
  ui::ThemeSwitch theme(clock);
  theme.show(Brightness::dark);
  EXPECT_EQ(tok(), darkTokens);

  theme.show(Brightness::light);
  theme.show(Brightness::light);  // a notification on the way changes nothing
  clock.advance(99);
  EXPECT_EQ(tok(), darkTokens);
  clock.advance(1);
  EXPECT_EQ(tok(), lightTokens);
  EXPECT_EQ(theme.applied(), Brightness::light);
  clock.advance(1000);
  EXPECT_EQ(tok(), lightTokens) << "one switch, no second tick";
}

TEST(ThemeSwitch, TakenBackBeforeHalfWayNeverShows) {
  ManualScheduler clock;
  ui::ThemeSwitch theme(clock);
  theme.show(Brightness::light);
  theme.show(Brightness::dark);
  clock.advance(50);
  theme.show(Brightness::light);
  clock.advance(500);
  EXPECT_EQ(tok(), lightTokens);
  EXPECT_EQ(theme.applied(), Brightness::light);
}

using RootTheme = ShellTest;

TEST_F(RootTheme, RootFollowsTheControllersSetAndSwitchesAtHalfWay) {
  applyTheme(buildTheme(darkTokens));
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  EXPECT_EQ(tok(), tokensFor(c.themeBrightness())) << "the controller's set from the start";

  const Brightness other =
      c.themeBrightness() == Brightness::dark ? Brightness::light : Brightness::dark;
  c.setTheme(other);
  EXPECT_NE(tok(), tokensFor(other));
  clock.advance(100);
  EXPECT_EQ(tok(), tokensFor(other));
}

}  // namespace
