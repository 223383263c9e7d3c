// The theme follows the controller's brightness: the first set at once, a change taken whole at
// half of the switch, a change taken back before then never shown.
#include "ui/shell/theme_switch.h"

#include <gtest/gtest.h>

#include <QTextEdit>
#include <QtTest/QTest>
#include <cmath>

#include "shell_fixture.h"
#include "ui/arch/arch_view.h"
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

namespace {

// Whether any pixel of the image lies within `tolerance` of the colour in each channel.
bool showsColour(const QImage& image, QColor colour, int tolerance = 40) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) <= tolerance &&
          std::abs(p.green() - colour.green()) <= tolerance &&
          std::abs(p.blue() - colour.blue()) <= tolerance)
        return true;
    }
  }
  return false;
}

}  // namespace

// F3 pressed while a shape's text is typed in place switches the theme for the editor too: the
// text is drawn in the new theme's text colour, not in the old one on the new background.
TEST_F(RootTheme, TheInPlaceEditorFollowsF3) {
  app::LumetraApp& root = start(QSize(1600, 900));
  AppController& c = root.controller();
  c.setTheme(Brightness::light);
  clock.advance(1000);
  c.setAppMode(AppMode::architecture);
  ArchShape s;
  s.id = QStringLiteral("S1");
  s.type = ArchShapeType::rect;
  s.rect = geom::Rect::fromLTWH(200, 200, 300, 120);
  s.text = QStringLiteral("机房核心交换机");
  ArchDoc doc;
  doc.shapes = {s};
  c.loadArchDoc(doc, path("net.arch.json"));
  QCoreApplication::processEvents();
  auto* canvas = root.findChild<ArchView*>(QStringLiteral("archCanvas"));
  ASSERT_NE(canvas, nullptr);
  const ArchDoc& shown = c.project().arch;
  const QPoint at(qRound(s.rect.center().x * shown.zoom + shown.panX),
                  qRound(s.rect.center().y * shown.zoom + shown.panY));
  clock.advance(1000);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  ASSERT_TRUE(canvas->isEditing());
  QTextEdit* field = canvas->editorField();
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(showsColour(field->grab().toImage(), toQColor(lightTokens.text)));

  QTest::keyClick(field, Qt::Key_F3);
  clock.advance(1000);
  QCoreApplication::processEvents();
  ASSERT_EQ(tok(), darkTokens);
  ASSERT_TRUE(canvas->isEditing());
  const QImage after = field->grab().toImage();
  EXPECT_TRUE(showsColour(after, toQColor(darkTokens.text))) << "the text keeps the old colour";
  EXPECT_FALSE(showsColour(after, toQColor(lightTokens.text), 20));
}
