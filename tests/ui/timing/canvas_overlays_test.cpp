// The elements over the timing canvas: which show at which size and in which view, what the cards
// say, what the edit tools and the previews do, the two mini pictures' pixels, the statistics
// dialog, and their place in the main screen.
#include "ui/timing/canvas_overlays.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <QDir>
#include <QScrollArea>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "paint_probe.h"
#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "shell_fixture.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/timing/cycle_stats_dialog.h"

namespace {

using paint_probe::at;
using paint_probe::over;
using paint_probe::tint;
using ui::CanvasOverlays;

// Angles are in degrees and the layer counts from 0, so layer 1 reads as L2 on the cards. The
// opaque red is what the pixel tests below look for, so changing it here breaks their expected
// colours.
Action act(const char* id, double start, double duration, qint64 layer = 0, qint64 row = -1) {
  Action a;
  a.id = QString::fromUtf8(id);
  a.name = QStringLiteral("动作");
  a.startAngle = start;
  a.durationAngle = duration;
  a.layer = layer;
  a.row = row;
  a.color = 0xFFFF0000;
  return a;
}

// One default station is enough for the cards to name ST1. The cycle keeps its default of 2400 ms
// over 360°, and the times expected below are worked out from it: 90° is 0.600 s.
Project doc(const QList<Action>& actions) {
  Project p;
  p.stations = {Station{}};
  p.actions = actions;
  return p;
}

// The overlays over a plain widget of the canvas area's size, with a real controller and
// scripted dialogs.
class OverlaysTest : public ::testing::Test {
 protected:
  OverlaysTest() : scoped_(dialogs) {}

  // The area has to be shown, because a child's isVisible stays false while its parent is hidden
  // and the visibility checks would then say nothing about the overlays.
  void SetUp() override {
    controller.loadProject(Project::demo());
    overlays = new CanvasOverlays(controller, 0, 0, true, true, &area);
    area.resize(1000, 800);
    area.show();
    QCoreApplication::processEvents();
  }

  // Brings the area to a size and a view, then lets pending events run so that geometry and
  // visibility are settled before a test reads them. Inside the tests of this fixture the name
  // hides the pixel reader paint_probe::at, which the plain tests further down use.
  void at(QSize size, ViewMode mode) {
    if (controller.project().viewState.mode != mode) controller.setViewMode(mode);
    area.resize(size);
    QCoreApplication::processEvents();
  }
  static bool shown(const QWidget* w) { return w->isVisible(); }
  // A failed assertion here leaves only this helper, not the calling test, so the test goes on and
  // its own checks fail after it.
  void click(QAbstractButton* tile) {
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->isVisible());
    QTest::mouseClick(tile, Qt::LeftButton);
  }

  ScriptedDialogHost dialogs;
  // Declared before the area, so it is destroyed after it and the widgets never outlive the
  // controller they were given.
  AppController controller;
  QWidget area;
  CanvasOverlays* overlays = nullptr;

 private:
  // Comes last so that it is built once the scripted host exists and is gone before that host is
  // destroyed.
  ui::ScopedDialogHost scoped_;
};

TEST_F(OverlaysTest, WhichElementsShowAtWhichSize) {
  struct Case {
    ViewMode mode;
    QSize size;
    bool legend, stats, barTools, preview, circularTools;
  };
  using V = ViewMode;
  // The sizes sit on a limit and one pixel below it, in one direction at a time. The legend needs
  // 1180 x 760, so 1179 x 800 and 1180 x 759 both lose it. In the bar view the tools need a width
  // of 700, the statistics button 820 x 700 and the preview 720 x 560. Moving a limit means moving
  // both of its rows.
  const Case cases[] = {
      {V::circular, {1180, 760}, true, false, false, true, true},
      {V::circular, {1179, 800}, false, false, false, true, true},
      {V::circular, {1180, 759}, false, false, false, true, true},
      // The vertical tools show in the circular view however small the area.
      {V::circular, {300, 200}, false, false, false, false, true},
      {V::bar, {700, 800}, false, false, true, false, false},
      {V::bar, {699, 800}, false, false, false, false, false},
      {V::bar, {820, 700}, false, true, true, true, false},
      {V::bar, {819, 800}, false, false, true, true, false},
      {V::bar, {820, 699}, false, false, true, true, false},
      {V::bar, {720, 560}, false, false, true, true, false},
      {V::bar, {719, 600}, false, false, true, false, false},
      {V::bar, {800, 559}, false, false, true, false, false},
      {V::flow, {1920, 1080}, false, false, false, false, false},
  };
  // One widget resized from case to case: the places follow every resize of the area.
  for (const Case& c : cases) {
    at(c.size, c.mode);
    // The size and view go into each failure message, since one loop body serves the whole table.
    // The view is cast to a number so that it can be streamed.
    const auto where = ::testing::Message() << c.size.width() << " x " << c.size.height()
                                            << " view " << static_cast<int>(c.mode);
    EXPECT_TRUE(shown(overlays->title())) << where;
    EXPECT_EQ(shown(overlays->legendColumn()), c.legend) << where;
    EXPECT_EQ(shown(overlays->statsButton()), c.stats) << where;
    EXPECT_EQ(shown(overlays->barTools()), c.barTools) << where;
    // The preview is of the other view.
    EXPECT_EQ(shown(overlays->circularPreview()), c.preview && c.mode == V::bar) << where;
    EXPECT_EQ(shown(overlays->barPreview()), c.preview && c.mode == V::circular) << where;
    EXPECT_EQ(shown(overlays->circularTools()), c.circularTools) << where;
  }
}

TEST_F(OverlaysTest, PlacesFollowTheInsetsAndTheEdges) {
  overlays->setInsets(22, 22);
  at({1000, 800}, ViewMode::bar);
  // The inset is added to the fixed margin of 18, which gives 40 on the left and 960 on the right.
  const int left = 22 + 18, right = 1000 - 22 - 18;
  EXPECT_EQ(overlays->title()->geometry().topLeft(), QPoint(left, 12));
  // QRect::right() is the last column inside the rectangle, one less than left plus width, so 1 is
  // added to get the edge itself. The same holds for bottom() below.
  EXPECT_EQ(overlays->title()->geometry().right() + 1, right);
  const QRect tools = overlays->barTools()->geometry();
  EXPECT_EQ(tools.topLeft(), QPoint(left, 800 - 12 - tools.height()));
  // Seven tiles of 40 × 34, 5 apart, in the framed row.
  EXPECT_EQ(tools.size(), QSize(7 * 40 + 6 * 5 + 12, 34 + 12));
  const QRect stats = overlays->statsButton()->geometry();
  EXPECT_EQ(stats.left(), left);
  // The button stands 8 above the tools. They are 34 + 12 = 46 high and begin at 800 − 12 − 46 =
  // 742, so the button ends at 734.
  EXPECT_EQ(stats.bottom() + 1 + 8, tools.top());
  const QRect preview = overlays->circularPreview()->geometry();
  EXPECT_EQ(preview.width(), 150);
  EXPECT_EQ(preview.right() + 1, right);
  EXPECT_EQ(preview.bottom() + 1, 800 - 12);

  // Different insets on the two sides show that each side uses its own: the legend goes back to x
  // 18 while the vertical tools still keep 22 free on the right.
  overlays->setInsets(0, 22);
  at({1300, 900}, ViewMode::circular);
  const QRect legend = overlays->legendColumn()->geometry();
  EXPECT_EQ(legend.topLeft(), QPoint(18, 70));
  EXPECT_EQ(legend.width(), 268);
  const QRect vertical = overlays->circularTools()->geometry();
  EXPECT_EQ(vertical.size(), QSize(40 + 12, 7 * 34 + 6 * 5 + 12));
  // The column is 52 wide, so its left edge is 1300 − 22 − 18 − 52 = 1208.
  EXPECT_EQ(vertical.topLeft(), QPoint(1300 - 22 - 18 - vertical.width(), 70));
}

TEST_F(OverlaysTest, OnlyTheClickableElementsTakeThePointer) {
  at({1300, 900}, ViewMode::circular);
  // The title and the legend cards let the pointer through to the canvas below them.
  for (QWidget* w : {static_cast<QWidget*>(overlays->title()),
                     static_cast<QWidget*>(overlays->legendColumn())}) {
    // childAt passes over widgets marked transparent for mouse events, so null here means that the
    // area itself, where the canvas would lie, gets the pointer.
    EXPECT_EQ(area.childAt(w->geometry().center()), nullptr) << w->objectName().toStdString();
  }
  EXPECT_NE(area.childAt(overlays->circularTools()->geometry().center()), nullptr);
  EXPECT_NE(area.childAt(overlays->barPreview()->geometry().center()), nullptr);
  // The column covers only its cards.
  EXPECT_EQ(overlays->legendColumn()->height(),
            overlays->legendColumn()->widget()->sizeHint().height());

  // Taller than the room: the column scrolls and so takes the wheel.
  QList<Action> many;
  // The buffer behind qPrintable lives only until the end of this statement, which is long enough
  // because act copies the text into a QString.
  for (int i = 0; i < 40; ++i) many.append(act(qPrintable(QStringLiteral("A%1").arg(i)), i, 5));
  // The view is part of the project, so the loaded document has to carry the circular view itself
  // for the legend to stay on screen.
  controller.loadProject(doc(many).copyWith({.viewState = ViewState{.mode = ViewMode::circular}}));
  QCoreApplication::processEvents();
  // With forty cards the height stops at the room there is, from 70 below the top to 12 above the
  // bottom: 818 of 900.
  EXPECT_EQ(overlays->legendColumn()->height(), 900 - 70 - 12);
  // While the column is transparent to the mouse, wheel events pass it by, so it must give that up
  // once there is something to scroll.
  EXPECT_FALSE(overlays->legendColumn()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OverlaysTest, TitleNamesTheViewInTwoLinesAtMost) {
  const QString hint = QStringLiteral("  （绿色实线 FS 严格顺序 / 琥珀虚线 SS 并行重叠）");
  at({1000, 800}, ViewMode::bar);
  EXPECT_EQ(overlays->title()->text(), QStringLiteral("条形时序视图") + hint);
  at({1000, 800}, ViewMode::circular);
  EXPECT_EQ(overlays->title()->text(), QStringLiteral("圆周时序视图") + hint);
  at({1000, 800}, ViewMode::flow);
  EXPECT_EQ(overlays->title()->text(), QStringLiteral("流程图视图"));

  at({1000, 800}, ViewMode::bar);
  ui::_Title& title = *overlays->title();
  // At 2000 pixels the text does not need to wrap, so this is the height of a single line and the
  // measure for the checks below.
  const int oneLine = title.heightForWidth(2000);
  EXPECT_EQ(title.height(), oneLine);
  // Squeezed: two lines, the second cut with an ellipsis.
  at({200, 800}, ViewMode::bar);
  EXPECT_GT(title.height(), oneLine);
  // The 2 pixels allow for rounding. A third line would add a whole line height and fail.
  EXPECT_LT(title.height(), 2 * oneLine + 2);
  // Recording the paint gives the text as it was really drawn, cut end included, which the label's
  // text property would not show.
  const auto drawn = recordPaint(title);
  EXPECT_TRUE(drawn->drew(QStringLiteral("条形时序视图")));
  EXPECT_TRUE(drawn->joined().endsWith(QChar(0x2026))) << drawn->joined().toStdString();
}

TEST_F(OverlaysTest, EditToolsWithoutSelectionOnlyAddCopyAndAlignReachTheController) {
  at({800, 600}, ViewMode::circular);
  ui::_EditTools& tools = *overlays->circularTools();
  QStringList labels;
  for (QAbstractButton* t : tools.tiles()) labels.append(t->text());
  // The minus in the layer tile's label is U+2212 and not the hyphen of the keyboard. Tiles are
  // looked up by label, so the lookups below have to spell it the same way.
  EXPECT_EQ(labels, QStringList({"添加", "编辑", "复制", "删除", "层+", "层\u2212", "对齐"}));

  controller.select(std::nullopt);
  const Project before = controller.project();
  // Copy and align are in this list too: with nothing selected they leave the project equal to
  // what it was. The undo stack is checked afterwards, because a step that changed nothing would
  // not show in the comparison.
  for (const char* label : {"编辑", "删除", "层+", "层\u2212", "复制", "对齐"}) {
    click(tools.tile(QString::fromUtf8(label)));
    EXPECT_EQ(controller.project(), before) << label;
  }
  EXPECT_TRUE(dialogs.actionDialogs.isEmpty());
  EXPECT_TRUE(controller.undoStack().isEmpty());
  // Adding needs no selection. The new action goes to the end of the list and starts at 0°.
  click(tools.tile(QStringLiteral("添加")));
  ASSERT_EQ(controller.project().actions.size(), before.actions.size() + 1);
  EXPECT_EQ(controller.project().actions.last().startAngle, 0);
}

TEST_F(OverlaysTest, EditToolsActOnTheSelectedAction) {
  struct Case {
    const char* label;
    std::function<void(const AppController&)> check;
  };
  // B starts on layer 1 so that both layer tiles have room to move it, up to 2 and down to 0. The
  // edit case stops at its size assertion before it indexes the list of recorded dialogs.
  const Case cases[] = {
      {"编辑",
       [this](const AppController&) {
         ASSERT_EQ(dialogs.actionDialogs.size(), 1);
         EXPECT_EQ(dialogs.actionDialogs[0].which, ui::ActionDialog::edit);
         EXPECT_EQ(dialogs.actionDialogs[0].actionId, "B");
       }},
      {"复制", [](const AppController& c) { EXPECT_EQ(c.project().actions.size(), 3); }},
      {"删除", [](const AppController& c) { EXPECT_EQ(c.project().actionById("B"), nullptr); }},
      {"层+", [](const AppController& c) { EXPECT_EQ(c.project().actionById("B")->layer, 2); }},
      {"层\u2212",
       [](const AppController& c) { EXPECT_EQ(c.project().actionById("B")->layer, 0); }},
      {"对齐",
       [](const AppController& c) {
         EXPECT_EQ(c.status(), QStringLiteral("对齐相位（1 个动作）"));
       }},
  };
  at({800, 600}, ViewMode::bar);
  for (const Case& c : cases) {
    dialogs.actionDialogs.clear();
    dialogs.actionAnswers = {nullptr};
    // Loaded afresh for each tile, so that a copy, a deletion or a layer change does not carry
    // over into the next case.
    controller.loadProject(doc({act("A", 0, 40), act("B", 100, 40, 1)}));
    controller.select(QStringLiteral("B"));
    click(overlays->barTools()->tile(QString::fromUtf8(c.label)));
    c.check(controller);
  }
  // A selection that names no action any more opens no editor.
  dialogs.actionDialogs.clear();
  // The controller can be given an id that is not in the document, so the tile has to look the
  // action up before it asks for the editor.
  controller.select(QStringLiteral("gone"));
  click(overlays->barTools()->tile(QStringLiteral("编辑")));
  EXPECT_TRUE(dialogs.actionDialogs.isEmpty());
}

TEST_F(OverlaysTest, LegendCapsTheEndWhileTheSelectedCardDoesNot) {
  // A1 ends at 380°, past the cycle. The legend cuts that to 360° but still gives the time of the
  // full 30°, 30 / 360 × 2.4 = 0.200 s. A2 tests the rounding: 10.4 shows as 10, its end 99.9 as
  // 100, and 89.5° take 0.597 s.
  Project p = doc({act("A1", 350, 30), act("A2", 10.4, 89.5, 2)});
  p.actions = p.actions.toList();
  p.cycle.durationMs = 2400;
  controller.loadProject(p.copyWith({.viewState = ViewState{.mode = ViewMode::circular}}));
  at({1300, 900}, ViewMode::circular);
  EXPECT_EQ(ui::_CircularLegend::firstLine(controller.project(), 0), "1. A1 动作");
  EXPECT_EQ(ui::_CircularLegend::secondLine(controller.project(), 0), "L1 · 350°–360° · 0.200 s");
  EXPECT_EQ(ui::_CircularLegend::secondLine(controller.project(), 1), "L3 · 10°–100° · 0.597 s");
  const auto legend = recordPaint(*overlays->legend());
  EXPECT_TRUE(legend->drew(QStringLiteral("图层 / 相位图例")));
  EXPECT_TRUE(legend->drew(QStringLiteral("L1 · 350°–360° · 0.200 s")));

  controller.select(std::nullopt);
  const auto none = recordPaint(*overlays->selectedCard());
  EXPECT_EQ(ui::_SelectedActionCard::hintText(), "未选中动作\n点击画布或左侧列表选择");
  EXPECT_TRUE(none->drew(QStringLiteral("未选中动作")));
  EXPECT_TRUE(none->drew(QStringLiteral("点击画布或左侧列表选择")));

  // The card follows the selection on the controller's notification.
  controller.select(QStringLiteral("A1"));
  const auto card = recordPaint(*overlays->selectedCard());
  // The card shows the uncut end of 380.0° and one decimal place, unlike the legend's whole
  // degrees.
  for (const char* text : {"选中动作", "A1  动作", "起始相位", "350.0°", "结束相位", "380.0°",
                           "持续相位", "30.0°", "Δ = 0.200 s · 层 L1 · ST1"}) {
    EXPECT_TRUE(card->drew(QString::fromUtf8(text))) << text;
  }
}

TEST(SelectedActionCard, SlotOnlyInLanesOfTwoSlotsOrMore) {
  // Layer 1, row 1, both counted from 0. With no slot counts in the project the lane has a single
  // slot, so the row goes unmentioned.
  Project p = doc({act("A", 0, 90, 1, 1)});
  EXPECT_EQ(ui::_SelectedActionCard::deltaLine(p, p.actions.at(0)), "Δ = 0.600 s · 层 L2 · ST1");
  // Gives lane 1 two slots. Row 1 then shows as slot 2, since slots are counted from 1 on the
  // card.
  p = p.copyWith({.laneSlots = LaneSlots{{1, 2}}});
  EXPECT_EQ(ui::_SelectedActionCard::deltaLine(p, p.actions.at(0)),
            "Δ = 0.600 s · 层 L2 · 槽 2 · ST1");
  // A row beyond the lane's slots counts as its last slot.
  p = p.copyWith({.actions = ActionList(QList<Action>{act("A", 0, 90, 1, 7)})});
  EXPECT_EQ(ui::_SelectedActionCard::deltaLine(p, p.actions.at(0)),
            "Δ = 0.600 s · 层 L2 · 槽 2 · ST1");
}

TEST_F(OverlaysTest, PreviewCardSwitchesToItsView) {
  at({1000, 800}, ViewMode::bar);
  // The two clicks land at quite different places, one well down the card and one close to its top
  // edge, since the card as a whole acts as the button.
  QTest::mouseClick(overlays->circularPreview(), Qt::LeftButton, {}, QPoint(40, 100));
  EXPECT_EQ(controller.project().viewState.mode, ViewMode::circular);
  QCoreApplication::processEvents();
  ASSERT_TRUE(overlays->barPreview()->isVisible());
  EXPECT_FALSE(overlays->circularPreview()->isVisible());
  QTest::mouseClick(overlays->barPreview(), Qt::LeftButton, {}, QPoint(75, 10));
  EXPECT_EQ(controller.project().viewState.mode, ViewMode::bar);
}

// A large document's preview is painted off the UI thread; once it arrives it must show the
// document as it is now, not as it was when an earlier picture was asked for.
TEST_F(OverlaysTest, ALargeDocumentsPreviewArrivesAndFollowsTheDocument) {
  // Starts run from 0° to just under 40° and each action covers 300°, so none reaches 360° and
  // wraps. Only the colour differs between two charts, which lets a pixel count tell whose picture
  // is on the card.
  const auto chart = [](quint32 color) {
    QList<Action> actions;
    for (int i = 0; i < 1500; ++i) {
      Action a = act("A", std::fmod(i * 7.3, 40), 300);
      // Replaces the id that act was given, so that the 1500 actions have different ids.
      a.id = QStringLiteral("A%1").arg(i + 1);
      a.color = color;
      actions.append(a);
    }
    return doc(actions);
  };
  // Counts the matching pixels of the card as it looks now. Each grab paints the card again, so
  // polling with this also gives the card the chance to ask for a new picture.
  const auto count = [&](auto&& isColour) {
    const QImage shot = overlays->circularPreview()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) n += isColour(shot.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
  };
  // Until `done`, for at most 10 s.
  const auto waitFor = [](auto&& done) {
    // qWait keeps the event loop running, which a plain sleep would not, so a picture finished on
    // another thread can reach the card. The condition is tested once more at the end, and success
    // right at the time limit still counts.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QTest::qWait(20);
    return done();
  };
  // The three colour tests exclude one another and leave some room for blended edges, which count
  // as none of them.
  const auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
  const auto green = [](QColor c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; };
  const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; };
  at({1000, 800}, ViewMode::bar);
  controller.loadProject(chart(0xFFFF0000));
  ASSERT_TRUE(waitFor([&] { return count(red) > 50; })) << count(red);
  // Asked for twice while the first is painting: only the last document may end up shown.
  controller.loadProject(chart(0xFF00FF00));
  // Painting the card here makes it ask for the green picture before the blue document replaces
  // it.
  overlays->circularPreview()->grab();
  controller.loadProject(chart(0xFF0000FF));
  ASSERT_TRUE(waitFor([&] { return count(blue) > 50; })) << count(blue);
  // Watches for another 400 ms or more after blue has appeared, because a green picture that
  // arrives late would replace it only then.
  for (int i = 0; i < 20; ++i) {
    QTest::qWait(20);
    EXPECT_EQ(count(red), 0);
    EXPECT_EQ(count(green), 0);
    EXPECT_GT(count(blue), 50);
  }
}

TEST_F(OverlaysTest, StatisticsButtonOpensTheStatisticsThroughTheHost) {
  at({1000, 800}, ViewMode::bar);
  EXPECT_EQ(overlays->statsButton()->text(), QStringLiteral("节拍统计"));
  dialogs.documentAnswers = {nullptr};
  const Project before = controller.project();
  // The scripted host only records the request, so the click returns without a modal loop that
  // something would have to close.
  click(overlays->statsButton());
  EXPECT_EQ(dialogs.documentDialogs, QList<ui::DocumentDialog>{ui::DocumentDialog::cycleStats});
  EXPECT_EQ(controller.project(), before);
}

TEST(CycleStatsDialog, ShowsTheSixFiguresAndClosesWithItsCross) {
  AppController controller;
  controller.loadProject(Project::demo());
  QWidget window;
  window.resize(1200, 800);
  window.show();
  ui::_CycleStatsDialog dialog(lightTokens, controller, &window);
  EXPECT_EQ(dialog.width(), 460);
  // The expected texts come from the same function that works out the figures, so this checks that
  // they are shown and not whether the arithmetic is right.
  const QList<stats::CycleStatRow> rows =
      stats::cycleStatRows(controller.project(), controller.criticalIds());
  ASSERT_EQ(dialog.rows().size(), 6);
  const auto drawn = recordPaint(dialog);
  EXPECT_TRUE(drawn->drew(QStringLiteral("节拍统计")));
  for (const stats::CycleStatRow& row : rows) {
    EXPECT_TRUE(drawn->drew(row.label)) << row.label.toStdString();
    EXPECT_TRUE(drawn->drew(row.value)) << row.value.toStdString();
  }

  // Through the real host: the cross ends its modal loop and nothing changes.
  const Project before = controller.project();
  // Has to be queued before the dialog opens, because that call blocks in its own event loop. The
  // timer fires inside that loop and clicks the cross. Put after the call, it would never be
  // reached.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    QTest::mouseClick(modal->findChild<QAbstractButton*>("closeButton"), Qt::LeftButton);
  });
  ui::qtDialogHost().documentDialog(&window, controller, ui::DocumentDialog::cycleStats);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(controller.project(), before);
}

// --- Pictures
// ---------------------------------------------------------------------------------------

constexpr QSize kBarPicture(130, 84);
// The dial's centre in this picture is (65, 56), half of each side, which the circular tests use
// as their origin.
constexpr QSize kCircularPicture(130, 112);

QImage miniBar(const Project& p, const Tokens& t) {
  // The painter is run without its widget, so a position in the image is a position in the picture
  // and neither layout nor theme plays a part.
  return paint_probe::renderImage(
      t, [&](QPainter& painter) { ui::_MiniBarPainter(p, t).paint(painter, kBarPicture); },
      kBarPicture);
}

QImage miniCircular(const Project& p, const Tokens& t) {
  return paint_probe::renderImage(
      t,
      [&](QPainter& painter) { ui::_MiniCircularPainter(p, t).paint(painter, kCircularPicture); },
      kCircularPicture);
}

TEST(MiniBarPainter, WrappingActionRunsToTheRightEndAndOnFaintlyFromTheLeft) {
  const Tokens t = paint_probe::probeTokens();
  const QImage image = miniBar(doc({act("W", 350, 30)}), t);
  const QColor bg = QColor::fromRgba(t.canvas);
  // One row of pitch 12 and thickness 2: the bar lies between y 5 and 7.
  const double x0 = 350.0 / 360 * 126 + 2, wrapEnd = 20.0 / 360 * 126 + 2;
  const QColor full = over(paint_probe::withAlpha(0xFFFF0000, 0.9), bg);
  const QColor faint = over(paint_probe::withAlpha(0xFFFF0000, t.wrapAlpha), bg);
  // The samples at 126.5 and 126 lie in the short stretch between 124.5 and the right end at 128.
  // Those at 6 and 3 lie in the faint part before x 9.
  EXPECT_LE(paint_probe::distance(at(image, {x0 + 2, 6}), full), 2);
  EXPECT_LE(paint_probe::distance(at(image, {126, 6}), full), 2);
  EXPECT_LE(paint_probe::distance(at(image, {wrapEnd - 3, 6}), faint), 2);
  EXPECT_LE(paint_probe::distance(at(image, {3, 6}), faint), 2);
  // Just past the wrapped part, in the middle, and just before the start: nothing may be drawn at
  // these three places.
  for (const double x : {wrapEnd + 2, 60.0, x0 - 2}) {
    EXPECT_LE(paint_probe::distance(at(image, {x, 6}), bg), 1) << x;
  }
  // The base line at y 12 + 3.
  EXPECT_GT(tint(at(image, {60, 15.2}), bg, QColor::fromRgba(t.borderStrong)), 0.95);
  EXPECT_LE(paint_probe::distance(at(image, {60, 12}), bg), 1);
}

TEST(MiniBarPainter, WithoutActionsOnlyTheBaseLineAndItsLabels) {
  const Tokens t = paint_probe::probeTokens();
  const Project p = doc({});
  const QImage image = miniBar(p, t);
  const QColor bg = QColor::fromRgba(t.canvas);
  // With no rows above it the line moves up from 12 + 3 to 0 + 3, so the sample lies at 3.2.
  EXPECT_GT(tint(at(image, {60, 3.2}), bg, QColor::fromRgba(t.borderStrong)), 0.95);
  EXPECT_LE(paint_probe::distance(at(image, {1, 3.2}), bg), 1);  // from x 2 to w − 2
  // The column at x 60 runs between the two labels, so everything under the line must be plain
  // background there.
  for (int y = 5; y < kBarPicture.height(); ++y) {
    EXPECT_LE(paint_probe::distance(at(image, {60, y + 0.5}), bg), 1) << y;
  }

  paint_probe::RecordingDevice device(kBarPicture);
  paint_probe::record(
      device, [&](QPainter& painter) { ui::_MiniBarPainter(p, t).paint(painter, kBarPicture); });
  const auto* start = device.find(QStringLiteral("0.0 s"));
  const auto* end = device.find(QStringLiteral("2.400 s"));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_NEAR(start->left(), 2, paint_probe::kTextTol);
  EXPECT_NEAR(end->right(), kBarPicture.width() - 2, paint_probe::kTextTol);
  // Half the text's height is taken off its centre to get its top.
  EXPECT_NEAR(start->pixelSize(), 9, 0.01);
  // The labels' top at y 5.
  EXPECT_NEAR(start->centre().y() - (start->descent + start->ascent) / 2, 5, 0.6);
}

TEST(MiniCircularPainter, OneActionRingsAtSixTenthsOfTheRadius) {
  const Tokens t = paint_probe::probeTokens();
  const QImage image = miniCircular(doc({act("A", 0, 90)}), t);
  const QPointF c(65, 56);
  // R is 32, the ring lies at 19.2 and the disc ends at 20.2, 1 beyond the ring's middle, which is
  // half the stroke's width.
  const double R = 56 - 24, r = 0.6 * R, g = r + 1;  // width 2
  // Angles run clockwise from the top: 0° is straight up and 90° to the right. The cosine is
  // subtracted because y grows downwards.
  const auto on = [&](double radius, double angle) {
    const double rad = angle * M_PI / 180;
    return QPointF(c.x() + radius * std::sin(rad), c.y() - radius * std::cos(rad));
  };
  const QColor bg = QColor::fromRgba(t.canvas), dial = QColor::fromRgba(t.dial);
  // 45° is the middle of the action's arc, well away from its ends. At 200° the same ring has no
  // action and shows the lane's own colour instead.
  EXPECT_GT(tint(at(image, on(r, 45)), dial, QColor(0xFF, 0, 0)), 0.95);
  EXPECT_LE(paint_probe::distance(at(image, on(r, 200)), QColor::fromRgba(t.laneEven)), 2);
  EXPECT_LE(paint_probe::distance(at(image, on(r - 3, 45)), dial), 1);
  EXPECT_LE(paint_probe::distance(at(image, on(g + 2, 200)), bg), 1);
  // The marker of 0° above the disc.
  EXPECT_LE(paint_probe::distance(at(image, {c.x(), c.y() - g - 12}), QColor::fromRgba(t.accent)),
            2);
}

TEST(MiniCircularPainter, WithoutActionsTheDiscTheMarkerAndTheCycle) {
  const Tokens t = paint_probe::probeTokens();
  const Project p = doc({});
  const QImage image = miniCircular(p, t);
  const QPointF c(65, 56);
  // The disc keeps the radius of 20.2 it has with one action, so it ends at x 85.2 and the samples
  // at 84.2 and 86.2 fall on either side of its edge.
  const double g = 0.6 * 32 + 1;
  const QColor bg = QColor::fromRgba(t.canvas), dial = QColor::fromRgba(t.dial);
  EXPECT_LE(paint_probe::distance(at(image, {c.x() + g - 1, c.y()}), dial), 1);
  EXPECT_LE(paint_probe::distance(at(image, {c.x() + g + 1, c.y()}), bg), 1);
  EXPECT_LE(paint_probe::distance(at(image, {c.x(), c.y() - g - 12}), QColor::fromRgba(t.accent)),
            2);

  paint_probe::RecordingDevice device(kCircularPicture);
  paint_probe::record(device, [&](QPainter& painter) {
    ui::_MiniCircularPainter(p, t).paint(painter, kCircularPicture);
  });
  const auto* cycle = device.find(QStringLiteral("360°"));
  ASSERT_NE(cycle, nullptr);
  EXPECT_NEAR(cycle->centre().x(), c.x(), paint_probe::kTextTol);
  EXPECT_NEAR(cycle->pixelSize(), 11, 0.01);
}

TEST(SamplePainter, SolidDashedAndGlowingLines) {
  const Tokens t = paint_probe::probeTokens();
  const QColor bg = QColor::fromRgba(t.canvas), green(0, 0xFF, 0);
  // Takes the flags in the painter's own order: dashed, arrow, glow. Each picture below switches
  // on just one of them, so a difference can be put down to that flag.
  const auto draw = [&](bool dashed, bool arrow, bool glow) {
    return paint_probe::renderImage(
        t,
        [&](QPainter& p) {
          ui::_SamplePainter(green, dashed, arrow, glow).paint(p, {48, 16});
        },
        {48, 16});
  };
  const QImage solid = draw(false, true, false);
  EXPECT_LE(paint_probe::distance(at(solid, {20, 8}), green), 1);
  EXPECT_LE(paint_probe::distance(at(solid, {42, 8}), green),
            2);  // the head, beyond the line's end
  EXPECT_LE(paint_probe::distance(at(solid, {20, 4}), bg), 1);
  const QImage dashed = draw(true, false, false);
  EXPECT_LE(paint_probe::distance(at(dashed, {2, 8}), green), 1);
  // The gap from 4 to 8, narrowed by the round ends of its two dashes.
  const QColor gap = at(dashed, {6.5, 8});
  // Round ends and smoothing leave some green in the gap, so it only has to be nearer to the
  // background than to the line.
  EXPECT_LT(paint_probe::distance(gap, bg), paint_probe::distance(gap, green));
  EXPECT_LE(paint_probe::distance(at(dashed, {45, 8}), bg), 1);  // no head
  const QImage glow = draw(false, false, true);
  // The sample is 2.5 above the line's middle at y 8, beside the line itself, where only the
  // glow's faint green lies over the background.
  EXPECT_LE(
      paint_probe::distance(at(glow, {20, 5.5}), over(paint_probe::withAlpha(0xFF00FF00, 0.2), bg)),
      2);
}

// --- In the main screen
// ------------------------------------------------------------------------------

class ShellOverlaysTest : public ::testing::Test {
 protected:
  ShellOverlaysTest() : scoped_(dialogs) {}
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    // Set before the storage starts, so that it finds the temporary directory there and not the
    // user's own data. The reset first drops whatever an earlier test left in the shared instance.
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    controller.loadProject(Project::demo());
    controller.setAppMode(AppMode::sequence);
    // Wide enough for both sides to open as full panels. In a smaller window they start as rails
    // and the insets expected below would not be 0 at the start.
    window.resize(1920, 1080);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new ui::AppShell(controller, &window);
    layout->addWidget(shell);
    window.show();
    QCoreApplication::processEvents();
  }
  // Runs before the members are destroyed, so the storage lets go of the directory while it still
  // exists.
  void TearDown() override { Storage::instance().resetForTests(); }

  QTemporaryDir data;
  ScriptedDialogHost dialogs;
  AppController controller;
  QWidget window;
  ui::AppShell* shell = nullptr;

 private:
  ui::ScopedDialogHost scoped_;
};

TEST_F(ShellOverlaysTest, OverTheTimingCanvasBelowTheRailsAndOnlyInTheTimingModule) {
  CanvasOverlays* overlays = shell->overlays();
  ASSERT_NE(overlays, nullptr);
  QWidget* area = shell->canvasArea();
  // Qt keeps children in stacking order with the topmost last, so a higher index means nearer to
  // the viewer.
  const QObjectList stack = area->children();
  const qsizetype canvas = stack.indexOf(shell->canvas());
  // The lower of the two rails is the limit, so an element below it is below both.
  const qsizetype rail = std::min(stack.indexOf(shell->rail(ui::Side::left)),
                                  stack.indexOf(shell->rail(ui::Side::right)));
  for (QWidget* w : overlays->elements()) {
    EXPECT_EQ(w->parentWidget(), area);
    EXPECT_GT(stack.indexOf(w), canvas);
    EXPECT_LT(stack.indexOf(w), rail);
  }
  EXPECT_EQ(overlays->title()->geometry().topLeft(), QPoint(18, 12));
  // A click beside the elements lands on the canvas.
  EXPECT_EQ(area->childAt(area->width() / 2, area->height() / 2), shell->canvas());
  // The title is transparent to the mouse, so the widget found at its centre is the canvas beneath
  // it.
  EXPECT_EQ(area->childAt(overlays->title()->geometry().center()), shell->canvas());

  // A side shown as a rail moves the elements off it.
  shell->togglePanel(ui::Side::left);
  QCoreApplication::processEvents();
  ASSERT_TRUE(shell->_leftRail());
  EXPECT_EQ(overlays->leftInset(), 22);
  EXPECT_EQ(overlays->title()->geometry().left(), 22 + 18);
  EXPECT_EQ(overlays->barTools()->geometry().left(), 22 + 18);

  controller.setAppMode(AppMode::architecture);
  QCoreApplication::processEvents();
  for (QWidget* w : overlays->elements()) EXPECT_FALSE(w->isVisible());
  // Coming back must show the elements again, which proves that they were hidden by the module and
  // not lost. The start screen then hides them a second time.
  controller.setAppMode(AppMode::sequence);
  QCoreApplication::processEvents();
  EXPECT_TRUE(overlays->title()->isVisible());
  EXPECT_TRUE(overlays->barTools()->isVisible());
  controller.goHome();
  QCoreApplication::processEvents();
  for (QWidget* w : overlays->elements()) EXPECT_FALSE(w->isVisible());
}

// Not a check: pictures of the real main screen to look at, written only when asked for.
TEST(CanvasOverlaysShots, Screenshots) {
  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set VELQUOR_SCREENSHOT_DIR to write the pictures";
  QDir().mkpath(dir);
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    // The theme belongs to the whole application, so it outlives this loop and has to be taken
    // back at the end.
    applyTheme(buildTheme(tokensFor(b)));
    AppController controller;
    controller.setTheme(b);
    controller.loadProject(Project::demo());
    controller.setAppMode(AppMode::sequence);
    QWidget window;
    window.resize(1920, 1080);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shell = new ui::AppShell(controller, &window);
    layout->addWidget(shell);
    window.show();
    QCoreApplication::processEvents();
    const QString name = b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Selects the third action so that the pictures show a selection as well.
    controller.select(controller.project().actions.at(2).id);
    for (const ViewMode mode : {ViewMode::bar, ViewMode::circular}) {
      controller.setViewMode(mode);
      // Several rounds, because handling one event can post others, such as a layout that follows
      // a resize.
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
      const QString view =
          mode == ViewMode::bar ? QStringLiteral("bar") : QStringLiteral("circular");
      EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/%1_%2.png").arg(view, name)));
    }
    // A smaller window, whose sides start as rails over the canvas.
    window.resize(1280, 800);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/small_circular_%1.png").arg(name)));
    ui::_CycleStatsDialog stats(tokensFor(b), controller, &window);
    stats.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stats.grab().save(dir + QStringLiteral("/stats_%1.png").arg(name)));
  }
  // Clears the style sheet and puts back the standard palette, so that tests run later in the same
  // process do not inherit the dark theme.
  qApp->setStyleSheet(QString());
  QApplication::setPalette(QApplication::style()->standardPalette());
}

}  // namespace
