// The application theme from a colour set: palette roles, fonts, and a switch that never
// shows a blend of the two sets.
#include "ui/kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

TEST(Theme, PaletteAndFontsComeFromTheSet) {
  for (const Tokens* set : {&darkTokens, &lightTokens}) {
    const AppTheme theme = buildTheme(*set);
    EXPECT_EQ(theme.brightness, set->brightness);
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), set->background);
    EXPECT_EQ(theme.palette.color(QPalette::Text).rgba(), set->text);
    EXPECT_EQ(theme.palette.color(QPalette::Highlight).rgba(), set->accent);
    EXPECT_EQ(theme.font.families().first(), "Microsoft YaHei UI");
    EXPECT_EQ(theme.font.families().last(), "sans-serif");
    // Without the Windows faces (Linux), Chinese text must come from the installed CJK face, not
    // from whatever the generic family resolves to.
    if (!QFontDatabase::families().contains(QStringLiteral("Microsoft YaHei UI")) &&
        !QFontDatabase::families().contains(QStringLiteral("Microsoft YaHei"))) {
      EXPECT_TRUE(QFontInfo(theme.font).family().startsWith(QStringLiteral("Noto Sans CJK")))
          << QFontInfo(theme.font).family().toStdString();
    }
    EXPECT_EQ(theme.font.pixelSize(), 12);
    EXPECT_EQ(theme.smallFont.pixelSize(), 11);
    EXPECT_EQ(theme.extension.tokens, *set);
  }
}

TEST(Theme, SwitchTakesTheOtherSetWholeFromHalfWay) {
  const TokensTheme dark{darkTokens}, light{lightTokens};
  EXPECT_EQ(dark.lerp(light, 0.0).tokens, darkTokens);
  EXPECT_EQ(dark.lerp(light, 0.49).tokens, darkTokens);
  EXPECT_EQ(dark.lerp(light, 0.5).tokens, lightTokens);
  EXPECT_EQ(dark.lerp(light, 1.0).tokens, lightTokens);
}

TEST(Theme, AppliedThemeIsWhatScreensRead) {
  applyTheme(buildTheme(darkTokens));
  EXPECT_EQ(tok(), darkTokens);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), darkTokens.background);
  applyTheme(buildTheme(lightTokens));
  EXPECT_EQ(tok(), lightTokens);
}

}  // namespace
