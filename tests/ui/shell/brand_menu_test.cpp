// The brand button and its popup: the entries and their marks in each mode, where the panel goes,
// the command that comes back, and the real popup driven with clicks.
#include "ui/shell/brand_menu.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QtTest/QTest>

#include "shell_fixture.h"
#include "state/app_controller.h"

namespace {

TEST(BrandMenu, EntriesInOrderWithTheCurrentOneMarked) {
  const struct {
    AppMode mode;
    QString label;
    QString marked;
  } cases[] = {
      {AppMode::home, "绘策汇", "首页"},
      {AppMode::sequence, "时序图设计", "时序图设计"},
      {AppMode::architecture, "架构图设计", "架构图设计"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    // At home the button's label and the marked entry differ ("绘策汇" against "首页"), which is why
    // each case holds both texts.
    EXPECT_EQ(ui::brandLabel(c.mode), c.label);
    QStringList titles, commands, marked;
    for (const ui::BrandMenuEntry& e : ui::brandMenuEntries(c.mode)) {
      titles << e.title;
      // An entry without a command is listed as "-", so the commands stay in step with the titles
      // and the four closed modules can be checked by position.
      commands << e.command.value_or("-");
      if (e.current) marked << e.title;
    }
    EXPECT_EQ(titles, (QStringList{"首页", "架构图设计", "时序图设计", "电器原理图", "IO 表",
                                   "拓扑图", "PID 图", "软件设置"}));
    EXPECT_EQ(commands,
              (QStringList{"_home", "architecture", "sequence", "-", "-", "-", "-", "_settings"}));
    // Comparing with a one-element list fails both when no entry is marked and when a second one
    // is.
    EXPECT_EQ(marked, QStringList{c.marked});
  }
}

TEST(BrandMenu, PanelStaysInsideTheWindow) {
  const struct {
    QRect anchor;
    int windowWidth;
    QPoint origin;
  } cases[] = {
      {QRect(12, 8, 150, 34), 1280, QPoint(12, 48)},      // 6 below the bottom edge
      {QRect(2, 8, 150, 34), 1280, QPoint(8, 48)},        // never nearer the left than 8
      {QRect(1200, 8, 150, 34), 1280, QPoint(1068, 48)},  // right edge 8 from the window's
      {QRect(100, 8, 150, 34), 150, QPoint(8, 48)},       // too narrow: left wins
  };
  for (const auto& c : cases) {
    // For the first anchor, y is 8 + 34 + 6 = 48. In the third case x is 1280 - 8 - 204 = 1068,
    // where 204 is the panel width that the popup test below expects, so a new width changes this
    // table too.
    EXPECT_EQ(ui::brandPanelOrigin(c.anchor, c.windowWidth), c.origin) << c.windowWidth;
  }
  // The results fit the window height less 120 with a floor of 180: 800 gives 680, while 299 would
  // give 179 and is raised to 180.
  EXPECT_EQ(ui::brandPanelMaxHeight(800), 680);
  EXPECT_EQ(ui::brandPanelMaxHeight(299), 180);
  EXPECT_EQ(ui::brandPanelMaxHeight(100), 180);
}

TEST(BrandMenu, ButtonForwardsTheChosenCommandOnly) {
  ScriptedShellPrompts prompts;
  ui::ScopedShellPrompts scope(prompts);
  AppController c;
  c.setAppMode(AppMode::sequence);
  QWidget window;
  window.resize(900, 600);
  QStringList commands;
  auto* button = new ui::BrandMenuButton(
      c, [&](const QString& command) { commands << command; }, 1.0, false, &window);
  button->move(10, 8);
  button->resize(button->sizeHint());
  window.show();
  EXPECT_EQ(button->_label(), "时序图设计");
  EXPECT_EQ(button->toolTip(), "ZQV岚朴：绘策汇");
  EXPECT_EQ(button->height(), 34);

  // One answer for each click: a choice, then a menu closed without one. The chosen module is
  // already the current one, and the button still has to pass it on.
  prompts.brandAnswers = {QString("sequence"), std::nullopt};
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(commands, QStringList{"sequence"});
  ASSERT_EQ(prompts.brandMenus.size(), 2);
  // The button is a direct child of the window, so its position there, (10, 8), is also the
  // anchor's corner in window coordinates.
  EXPECT_EQ(prompts.brandMenus[0].anchor, QRect(QPoint(10, 8), button->size()));
  EXPECT_EQ(prompts.brandMenus[0].mode, AppMode::sequence);
}

TEST(BrandMenu, ButtonGoneWhileTheMenuWasOpenSendsNothing) {
  ScriptedShellPrompts prompts;
  ui::ScopedShellPrompts scope(prompts);
  AppController c;
  QStringList commands;
  auto window = std::make_unique<QWidget>();
  auto* button = new ui::BrandMenuButton(
      c, [&](const QString& command) { commands << command; }, 1.0, true, window.get());
  struct ClosingPrompts : ScriptedShellPrompts {
    std::unique_ptr<QWidget>* window;
    // Resetting the window deletes the button, its child, while the button's own _open() is still
    // waiting for this return value. The command returned afterwards must therefore go nowhere.
    std::optional<QString> brandMenu(QWidget*, QRect, AppMode) override {
      window->reset();  // the window closes while the menu waits
      return QString("_home");
    }
  } closing;
  closing.window = &window;
  ui::ScopedShellPrompts inner(closing);
  // The button no longer exists once this call returns, so nothing below may use the pointer.
  button->_open();
  EXPECT_TRUE(commands.isEmpty());
}

class Popup : public ::testing::Test {
 protected:
  Popup() { window.resize(1000, 700); }

  ui::BrandMenuPopup* open(AppMode mode) {
    window.show();
    auto* popup = new ui::BrandMenuPopup(
        &window, QRect(12, 8, 150, 34), mode,
        [this](std::optional<QString> command) {
          // The count tells a popup that closed without a command from one that has not closed,
          // since the result is nullopt in both cases.
          ++closes;
          result = std::move(command);
        },
        clock);
    clock.advance(216);  // the opening is over by the first tick after 200 ms
    return popup;
  }

  QWidget* entry(ui::BrandMenuPopup* popup, const QString& name) {
    for (QWidget* w : popup->entryWidgets()) {
      if (w->accessibleName() == name) return w;
    }
    ADD_FAILURE() << name.toStdString();
    return nullptr;
  }

  // Members are destroyed in reverse order, so the window outlives the clock and the results. A
  // popup still open at the end of a test would report its closing to members already gone.
  QWidget window;
  ManualScheduler clock;
  int closes = 0;
  std::optional<QString> result;
};

TEST_F(Popup, OpensBelowTheButtonAndShowsThePanelOnceGrown) {
  // Built here and not through open(), which would advance the clock past the growth this test
  // watches.
  QPointer<ui::BrandMenuPopup> popup = new ui::BrandMenuPopup(
      &window, QRect(12, 8, 150, 34), AppMode::home, [](std::optional<QString>) {}, clock);
  EXPECT_EQ(popup->geometry(), window.rect()) << "the barrier covers the window";
  EXPECT_EQ(popup->panel()->geometry().topLeft(), QPoint(12, 48));
  EXPECT_EQ(popup->panel()->width(), 204);
  window.show();
  EXPECT_FALSE(popup->panel()->isVisible());
  // 192 ms is still short of the 200 ms opening; the next 16 make 208 and bring the panel out.
  clock.advance(192);
  EXPECT_FALSE(popup->panel()->isVisible());
  clock.advance(16);
  EXPECT_TRUE(popup->panel()->isVisible());
  delete popup.data();
}

TEST_F(Popup, EntriesCloseWithTheirCommandAndClosedModulesDoNothing) {
  ui::BrandMenuPopup* popup = open(AppMode::sequence);
  // This click must leave the popup open, because the next one looks for its entry in the same
  // popup.
  QTest::mouseClick(entry(popup, "电器原理图"), Qt::LeftButton);
  EXPECT_EQ(closes, 0);
  QTest::mouseClick(entry(popup, "时序图设计"), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(result, "sequence");

  popup = open(AppMode::sequence);
  QTest::mouseClick(entry(popup, "软件设置"), Qt::LeftButton);
  EXPECT_EQ(result, "_settings");
}

TEST_F(Popup, BarrierEscAndAClosingWindowCloseWithoutACommand) {
  ui::BrandMenuPopup* popup = open(AppMode::home);
  // The panel starts at x = 12 and is 204 wide, so it ends at 216 and a click at (900, 600) lands
  // on the barrier.
  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(900, 600));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(result, std::nullopt);

  popup = open(AppMode::home);
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(result, std::nullopt);

  // The result is already nullopt from the closings above. A different value here makes the last
  // check prove that the callback ran again and cleared it.
  result = "unset";
  {
    // The block's end destroys this window with its popup, and that alone must bring the third
    // callback.
    QWidget shortLived;
    shortLived.resize(600, 250);
    shortLived.show();
    auto* p = new ui::BrandMenuPopup(
        &shortLived, QRect(12, 8, 150, 34), AppMode::home,
        [this](std::optional<QString> command) {
          ++closes;
          result = std::move(command);
        },
        clock);
    // In a window under 300 high the panel stops at 180 and scrolls.
    EXPECT_EQ(p->panel()->height(), 180);
  }
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(result, std::nullopt);
}

}  // namespace
