// The lane panel in the real workspace over the real controller: which rows the lanes give and
// what they say, the enabled states of the read-only flowchart view, selection by taps, the slot
// chip's menu, the display options of each view, the station loads and the tip box.
#include "ui/timing/lane_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QToolTip>
#include <QtTest/QTest>
#include <memory>

#include "shell_fixture.h"
#include "ui/arch/arch_left_body.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_shell.h"
#include "workspace_fixture.h"

namespace {

using Kind = ui::LaneRowContent::Kind;

Action action(const QString& id, qint64 lane, double start = 0, double duration = 40,
              const QString& station = QStringLiteral("ST1")) {
  Action a;
  a.id = id;
  a.name = QStringLiteral("动作 ") + id;
  a.stationId = station;
  a.driver = QStringLiteral("气缸 ") + id;
  a.startAngle = start;
  a.durationAngle = duration;
  a.layer = lane;
  a.color = 0xFF7C5CFF;
  return a;
}

Project document(const QList<Action>& actions, bool keepEmptyLanes = false) {
  Project p = Project::demo().copyWith({.actions = actions, .keepEmptyLanes = keepEmptyLanes});
  p.minLaneCount = 0;
  return p;
}

class LanePanelTest : public WorkspaceTest {
 protected:
  // The document in the workspace of a 1920 px window, laid out.
  ui::LanePanel& show(const Project& p) {
    if (!shell) open(1920);
    controller.loadProject(p);
    settle();
    return *shell->lanePanel();
  }
  // A row that grows asks its column, which asks the scroll area: a few rounds of events.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  ui::LanePanel& panel() const { return *shell->lanePanel(); }
  ui::LanePanelRow* row(int i) const { return panel().laneRows().value(i); }
  void setView(ViewMode mode) {
    controller.setViewMode(mode);
    settle();
  }
  // A tap on the row's title, clear of its chip and buttons.
  void tapRow(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    ASSERT_NE(row(i), nullptr);
    QTest::mouseClick(row(i), Qt::LeftButton, modifiers, titlePoint(*row(i)));
  }
  void doubleTapRow(int i) const {
    ASSERT_NE(row(i), nullptr);
    QTest::mouseDClick(row(i), Qt::LeftButton, Qt::NoModifier, titlePoint(*row(i)));
  }
  static QPoint titlePoint(const QWidget& w) { return QPoint(70, w.height() / 2); }
  QStringList selection() const { return controller.project().viewState.selectedIds; }
};

TEST_F(LanePanelTest, EmptyDocumentsListLanesOnlyWhenEmptyLanesAreKept) {
  EXPECT_TRUE(show(document({}, false)).laneRows().isEmpty());

  Project kept = document({}, true);
  kept.minLaneCount = 3;
  show(kept);
  ASSERT_EQ(panel().laneRows().size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ui::LaneRowContent& c = row(i)->content();
    EXPECT_EQ(c.kind, Kind::emptyLane);
    EXPECT_EQ(c.badge, i + 1);
    EXPECT_EQ(c.title, "空泳道（已保留，可拖入动作）");
    EXPECT_EQ(row(i)->chip()->lane(), i);
    EXPECT_TRUE(row(i)->editButton()->isHidden());
  }
  // An empty lane does not react to taps.
  tapRow(1);
  EXPECT_TRUE(selection().isEmpty());
}

// A document keeping thousands of empty lanes below its one action: the long stretch of empty
// lanes is one run of rows drawn by one widget, its chips still telling and setting their
// lanes' slots, instead of thousands of rows of widgets.
TEST_F(LanePanelTest, ThousandsOfKeptEmptyLanesAreOneRunWhoseChipsStillWork) {
  Project p = document({action("A1", 9999)}, true);
  p.laneSlots = {{4999, 3}};
  show(p);
  ASSERT_EQ(panel().laneRows().size(), 1) << "the action's row";
  EXPECT_EQ(row(0)->content().badge, 10000);
  ASSERT_EQ(panel().emptyLaneRuns().size(), 1);
  ui::EmptyLaneRun* run = panel().emptyLaneRuns().first();
  EXPECT_EQ(run->firstPosition(), 0);
  EXPECT_EQ(run->firstLane(), 0);
  EXPECT_EQ(run->count(), 9999);
  EXPECT_LT(panel().findChildren<QWidget*>().size(), 200) << "not a row of widgets a lane";
  EXPECT_EQ(run->contentAt(4999).badge, 5000);
  const std::unique_ptr<ui::LanePanelRow> own(panel()._emptyLaneRow(4999, 4999));
  EXPECT_EQ(run->contentAt(4999), own->content());
  EXPECT_GT(run->height(), 9999 * run->rowRect(0).height()) << "as tall as the rows";

  // The chip's tooltip where the pointer rests on it, for the lane it stands for.
  const QRect chip = run->chipRect(4999);
  QHelpEvent help(QEvent::ToolTip, chip.center(), run->mapToGlobal(chip.center()));
  QCoreApplication::sendEvent(run, &help);
  EXPECT_EQ(QToolTip::text(), "泳道 L5000 槽位数：3（点击调整，最多 5）");
  QToolTip::hideText();

  // A tap beside the chip does nothing; one on it opens the menu at its corner for its lane.
  QTest::mouseClick(run, Qt::LeftButton, Qt::NoModifier, run->rowRect(4999).center());
  EXPECT_TRUE(dialogs.laneSlotMenus.isEmpty());
  dialogs.laneSlotAnswers.push_back(QString("5"));
  QTest::mouseClick(run, Qt::LeftButton, Qt::NoModifier, chip.center());
  ASSERT_EQ(dialogs.laneSlotMenus.size(), 1);
  EXPECT_EQ(dialogs.laneSlotMenus[0].position, run->mapTo(run->window(), chip.topLeft()));
  EXPECT_EQ(dialogs.laneSlotMenus[0].currentSlots, 3);
  EXPECT_EQ(controller.project().slotsOf(4999), 5);
  EXPECT_EQ(controller.project().slotsOf(5000), 1);
  settle();
  EXPECT_EQ(run->chipToolTip(4999), "泳道 L5000 槽位数：5（点击调整，最多 5）");

  // Moved down to lane 3, the action's row comes after three empty rows of their own and before
  // the run of the lanes it left, which stay kept.
  controller.moveActionTo("A1", 3, 0);
  settle();
  ASSERT_EQ(panel().laneRows().size(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)->content().kind, Kind::emptyLane);
  EXPECT_EQ(row(3)->content().kind, Kind::action);
  ASSERT_EQ(panel().emptyLaneRuns().size(), 1);
  EXPECT_EQ(panel().emptyLaneRuns().first()->firstPosition(), 4);
  EXPECT_EQ(panel().emptyLaneRuns().first()->count(), 9996);
  EXPECT_LT(row(2)->y(), row(3)->y());
  EXPECT_LT(row(3)->y(), panel().emptyLaneRuns().first()->y());
}

// A run draws each of its rows as the empty-lane row of that lane would be drawn.
TEST_F(LanePanelTest, ARunOfEmptyLanesLooksLikeTheRowsItStandsFor) {
  Project p = document({action("A1", 40)}, true);
  p.laneSlots = {{17, 2}};
  show(p);
  ASSERT_EQ(panel().emptyLaneRuns().size(), 1);
  ui::EmptyLaneRun* run = panel().emptyLaneRuns().first();
  ASSERT_EQ(run->count(), 40);
  // Compared as pixels: the two grabs may come in formats with and without alpha.
  const QImage drawn = run->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const int i : {0, 17, 39}) {
    SCOPED_TRACE(i);
    ui::LanePanelRow* own = panel()._emptyLaneRow(i, i);
    own->resize(run->rowRect(i).size());
    const QImage alone = own->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.copy(run->rowRect(i)), alone);
    delete own;
  }
}

TEST_F(LanePanelTest, ASecondActionTurnsTheActionRowIntoOneLaneRow) {
  show(document({action("A1", 0, 50), action("B7", 1, 0)}));
  ASSERT_EQ(panel().laneRows().size(), 2);
  EXPECT_EQ(row(0)->content().kind, Kind::action);
  EXPECT_EQ(row(0)->content().title, "动作 A1");
  EXPECT_EQ(row(0)->content().detail, "A1 · 上料工位 · 气缸 A1");

  QPointer<ui::LanePanelRow> first = row(0);
  controller.moveActionTo("B7", 0, 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(panel().laneRows().size(), 1);
  EXPECT_EQ(row(0), first) << "the row is refilled in place";
  const ui::LaneRowContent& c = row(0)->content();
  EXPECT_EQ(c.kind, Kind::lane);
  // In start order, not document order.
  EXPECT_EQ(c.title, "B7 动作 B7 ／ A1 动作 A1");
  EXPECT_EQ(c.detail, "上料工位 · 气缸 B7 · 共 2 个");
  EXPECT_EQ(c.rightBottom, "2 个动作");
  EXPECT_TRUE(row(0)->deleteButton()->isHidden());
}

TEST_F(LanePanelTest, BadgesCountDrawnLanesWhileTheSingleActionRowNamesItsLaneIndex) {
  // Lanes 0 and 2 in use, empty lanes dropped.
  show(document({action("A1", 0), action("A2", 2, 100)}));
  setView(ViewMode::circular);
  ASSERT_EQ(panel().laneRows().size(), 2);
  EXPECT_EQ(row(0)->content().badge, 1);
  EXPECT_EQ(row(1)->content().badge, 2);
  EXPECT_EQ(row(1)->chip()->toolTip(), "泳道 L3 槽位数：1（点击调整，最多 5）");
  EXPECT_EQ(row(1)->chip()->text(), "1 槽");
  EXPECT_EQ(row(1)->content().rightTop, "L3");

  // The same lane with two actions: the lane row counts by position.
  Project two = document({action("A1", 0), action("A2", 2, 100), action("A3", 2, 200)});
  two.viewState.mode = ViewMode::circular;
  show(two);
  ASSERT_EQ(row(1)->content().kind, Kind::lane);
  EXPECT_EQ(row(1)->content().rightTop, "L2");
  EXPECT_EQ(row(1)->chip()->toolTip(), "泳道 L3 槽位数：1（点击调整，最多 5）");
}

TEST_F(LanePanelTest, BarViewRangesEndAtTheEndOfTheCycle) {
  Project p =
      document({action("A1", 0, 300, 90), action("A2", 1, 20, 30), action("A3", 1, 200, 190)});
  p.laneSlots = {{1, 2}};
  show(p);
  EXPECT_EQ(row(0)->content().rightTop, "300° – 360°");
  EXPECT_EQ(row(0)->content().rightBottom, "0.600 s");  // 90° of a 2.4 s cycle
  EXPECT_EQ(row(1)->content().rightTop, "20° – 360°");
  EXPECT_EQ(row(1)->content().titleMaxLines, 2);
}

TEST_F(LanePanelTest, AnActionOfAMultiSlotLaneNamesItsSlot) {
  Action a = action("A1", 0);
  a.row = 7;  // beyond the lane's slots: the last one
  Project p = document({a});
  p.laneSlots = {{0, 3}};
  show(p);
  EXPECT_EQ(row(0)->content().detail, "A1 · 上料工位 · 气缸 A1 · 槽 3");
  EXPECT_EQ(row(0)->chip()->text(), "3 槽");
}

TEST_F(LanePanelTest, DeleteNeedsASelectionTwoActionsAndAnEditableView) {
  const struct {
    const char* what;
    QList<Action> actions;
    QStringList selected;
    ViewMode mode;
    bool enabled;
  } cases[] = {
      {"no selection", {action("A1", 0), action("A2", 1)}, {}, ViewMode::bar, false},
      {"the only action", {action("A1", 0)}, {"A1"}, ViewMode::bar, false},
      {"flowchart view", {action("A1", 0), action("A2", 1)}, {"A1"}, ViewMode::flow, false},
      {"selected, two actions", {action("A1", 0), action("A2", 1)}, {"A1"}, ViewMode::bar, true},
      {"circular view", {action("A1", 0), action("A2", 1)}, {"A1"}, ViewMode::circular, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Project p = document(c.actions);
    p.viewState.selectedIds = c.selected;
    p.viewState.mode = c.mode;
    show(p);
    EXPECT_EQ(panel().deleteButton()->isEnabled(), c.enabled);
    // A disabled command is drawn at 40 % opacity.
    EXPECT_NEAR(recordPaint(*panel().deleteButton())->opacityOf("删除"), c.enabled ? 1.0 : 0.4,
                0.01);
    // The row's own delete button under the same conditions, on the selected row alone.
    EXPECT_EQ(!row(0)->deleteButton()->isHidden(), c.enabled);
    if (row(1)) {
      EXPECT_TRUE(row(1)->deleteButton()->isHidden());
    }
  }
}

TEST_F(LanePanelTest, DeleteRemovesTheFirstSelectedActionOnly) {
  Project p = document({action("A1", 0), action("A2", 1), action("A3", 2)});
  p.viewState.selectedIds = {"A2", "A3"};
  show(p);
  click(panel().deleteButton());
  QStringList left;
  for (const Action& a : controller.project().actions) left << a.id;
  EXPECT_EQ(left, QStringList({"A1", "A3"}));
}

TEST_F(LanePanelTest, ARowsDeleteButtonRemovesItsLaneWhileTheTapIsStillOnItsWay) {
  Project p = document({action("A1", 0), action("A2", 1), action("A3", 2)});
  p.viewState.selectedIds = {"A3"};
  show(p);
  QPointer<ui::LanePanelRow> last = row(2);
  click(last->deleteButton());
  EXPECT_EQ(controller.project().actions.size(), 2);
  EXPECT_EQ(panel().laneRows().size(), 2);
  // Retired, and deleted only once the event loop is back.
  ASSERT_FALSE(last.isNull());
  EXPECT_TRUE(last->isHidden());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(last.isNull());
}

TEST_F(LanePanelTest, ARowRefilledWhileThePanelIsHiddenPlacesItsButtonsWhenShown) {
  show(document({action("A1", 0), action("A2", 1)}));
  shell->togglePanel(ui::Side::left);
  ASSERT_FALSE(panel().isVisible());
  controller.select(QString("A2"));  // the row gains its delete button while hidden
  shell->togglePanel(ui::Side::left);
  settle();
  ui::LanePanelRow* r = row(1);
  ASSERT_FALSE(r->deleteButton()->isHidden());
  EXPECT_EQ(r->deleteButton()->geometry().right(), r->width() - 8 - 1);
  EXPECT_LE(r->editButton()->geometry().right(), r->deleteButton()->x() - 4);
}

TEST_F(LanePanelTest, TapsSelectAndCtrlOrShiftTapsToggle) {
  show(document({action("A1", 0), action("A2", 1), action("A3", 2)}));
  QPointer<ui::LanePanelRow> tapped = row(0);
  tapRow(0);
  EXPECT_EQ(selection(), QStringList({"A1"}));
  EXPECT_EQ(row(0), tapped) << "the tapped row survives the refresh it caused";
  EXPECT_TRUE(row(0)->selected());
  tapRow(1, Qt::ControlModifier);
  tapRow(2, Qt::ShiftModifier);
  EXPECT_EQ(selection(), QStringList({"A1", "A2", "A3"}));
  tapRow(1, Qt::ControlModifier);
  EXPECT_EQ(selection(), QStringList({"A1", "A3"}));
  tapRow(2);
  EXPECT_EQ(selection(), QStringList({"A3"}));

  // The selected look: the selected-row fill, else the card fill.
  const Tokens& t = tok();
  const auto fillOf = [](QWidget* w) {
    return w->grab().toImage().pixelColor(w->width() - 4, w->height() / 2);
  };
  EXPECT_EQ(fillOf(row(2)), toQColor(t.selectedRow));
  EXPECT_EQ(fillOf(row(0)), toQColor(t.card));
}

TEST_F(LanePanelTest, ALaneRowLeadsWithItsSelectedAction) {
  Action a = action("A1", 0, 10);
  a.color = 0xFF112233;
  Action b = action("A2", 0, 90, 40, "ST2");
  b.color = 0xFF445566;
  show(document({a, b}));
  EXPECT_EQ(row(0)->content().actionId, "A1");
  EXPECT_FALSE(row(0)->selected());
  controller.select(QString("A2"));
  QCoreApplication::processEvents();
  const ui::LaneRowContent& c = row(0)->content();
  EXPECT_EQ(c.actionId, "A2");
  EXPECT_EQ(c.badgeColor, 0xFF445566u);
  EXPECT_EQ(c.detail, "加工工位 · 气缸 A2 · 共 2 个");
  EXPECT_TRUE(c.selected);

  dialogs.actionAnswers.push_back({});
  doubleTapRow(0);
  ASSERT_EQ(dialogs.actionDialogs.size(), 1);
  EXPECT_EQ(dialogs.actionDialogs[0].actionId, "A2");
  EXPECT_EQ(dialogs.actionDialogs[0].which, ui::ActionDialog::edit);
}

// A lane's joined names are kept from refresh to refresh while the actions stay as they are: a
// rename, a move into the lane or out of it, an undo and a new document must each show at once.
TEST_F(LanePanelTest, ALaneTitleFollowsEveryChangeOfItsActionsButNotOfTheSelection) {
  show(document({action("A1", 0, 10), action("A2", 0, 90), action("A3", 1, 50)}));
  const auto title = [&](int i) { return row(i)->content().title; };
  EXPECT_EQ(title(0), "A1 动作 A1 ／ A2 动作 A2");
  controller.select(QString("A2"));
  settle();
  EXPECT_EQ(title(0), "A1 动作 A1 ／ A2 动作 A2");
  const auto rename = [&](const QString& id, const QString& name) {
    controller.updateAction(id, [&](const Action& a) {
      Action b = a;
      b.name = name;
      return b;
    });
    settle();
  };
  rename("A1", "上料");
  EXPECT_EQ(title(0), "A1 上料 ／ A2 动作 A2");
  controller.select(QString("A1"));
  settle();
  EXPECT_EQ(title(0), "A1 上料 ／ A2 动作 A2");
  // A3 joins lane 0, after A2 in start order.
  controller.updateAction(QStringLiteral("A3"), [](const Action& a) {
    Action b = a;
    b.layer = 0;
    return b;
  });
  settle();
  EXPECT_EQ(title(0), "A1 上料 ／ A3 动作 A3 ／ A2 动作 A2");
  controller.undo();
  settle();
  EXPECT_EQ(title(0), "A1 上料 ／ A2 动作 A2");
  controller.undo();
  settle();
  EXPECT_EQ(title(0), "A1 动作 A1 ／ A2 动作 A2");
  show(document({action("A1", 0, 10), action("A9", 0, 5)}));
  EXPECT_EQ(title(0), "A9 动作 A9 ／ A1 动作 A1");
}

TEST_F(LanePanelTest, EntriesAndEditorsOpenTheirDialogsOutsideTheFlowchartView) {
  show(document({action("A1", 0), action("A2", 1)}));
  EXPECT_EQ(panel().stationsEntry()->badge(), 3);
  EXPECT_EQ(panel().zonesEntry()->badge(), 3);
  EXPECT_FALSE(panel().settingsEntry()->badge().has_value());
  EXPECT_TRUE(panel().settingsEntry()->toolTip().isEmpty());
  for (int i = 0; i < 3; ++i) dialogs.documentAnswers.push_back({});
  click(panel().settingsEntry());
  click(panel().stationsEntry());
  click(panel().zonesEntry());
  EXPECT_EQ(dialogs.documentDialogs,
            QList<ui::DocumentDialog>({ui::DocumentDialog::settings, ui::DocumentDialog::stations,
                                       ui::DocumentDialog::phaseZones}));
  dialogs.actionAnswers.push_back({});
  click(row(1)->editButton());
  ASSERT_EQ(dialogs.actionDialogs.size(), 1);
  EXPECT_EQ(dialogs.actionDialogs[0].actionId, "A2");

  click(panel().newButton());
  EXPECT_EQ(controller.project().actions.size(), 3);
  EXPECT_EQ(panel().laneRows().size(), 3);
}

TEST_F(LanePanelTest, TheFlowchartViewChangesNothingButStillSelectsAndSwitches) {
  Project p = document({action("A1", 0), action("A2", 1), action("A3", 1, 200)});
  p.viewState.mode = ViewMode::flow;
  p.viewState.selectedIds = {"A1"};
  show(p);
  for (ui::EditEntry* e :
       {panel().settingsEntry(), panel().stationsEntry(), panel().zonesEntry()}) {
    EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(e->toolTip(), "流程图只读：修改请切回条形 / 圆周视图");
    click(e);
  }
  click(panel().newButton());
  click(panel().deleteButton());
  click(row(0)->editButton());
  doubleTapRow(1);
  EXPECT_TRUE(dialogs.documentDialogs.isEmpty());
  EXPECT_TRUE(dialogs.actionDialogs.isEmpty());
  EXPECT_EQ(controller.project().actions.size(), 3);
  EXPECT_FALSE(row(0)->editButton()->isEnabled());
  EXPECT_FALSE(row(1)->editButton()->isEnabled());
  EXPECT_TRUE(controller.undoStack().isEmpty());

  // What stays active: row selection, the display options, the slot chips, the view buttons.
  tapRow(1);
  EXPECT_EQ(selection(), QStringList({"A2"}));
  click(panel().optionRows()[0]);
  EXPECT_FALSE(controller.project().viewState.showRingBg);
  dialogs.laneSlotAnswers.push_back(QString("2"));
  click(row(1)->chip());
  EXPECT_EQ(controller.project().slotsOf(1), 2);
  EXPECT_FALSE(panel().barButton()->active());
  EXPECT_FALSE(panel().circularButton()->active());
  click(panel().barButton());
  EXPECT_EQ(controller.project().viewState.mode, ViewMode::bar);
  EXPECT_TRUE(panel().barButton()->active());
  EXPECT_TRUE(panel().settingsEntry()->isEnabled());
}

TEST_F(LanePanelTest, ViewModeButtonsSwitchAndShowTheCurrentView) {
  show(document({action("A1", 0)}));
  EXPECT_TRUE(panel().barButton()->active());
  EXPECT_EQ(panel().barButton()->text(), "条形节拍（甘特）");
  EXPECT_EQ(panel().circularButton()->text(), "圆周节拍（同心）");
  click(panel().circularButton());
  EXPECT_EQ(controller.project().viewState.mode, ViewMode::circular);
  EXPECT_EQ(controller.status(), "圆周节拍视图");
  EXPECT_TRUE(panel().circularButton()->active());
  EXPECT_FALSE(panel().barButton()->active());
}

TEST_F(LanePanelTest, EachDisplayOptionFlipsItsOwnFlagInEachView) {
  using Getter = bool (*)(const Project&);
  const Getter ruler = [](const Project& p) { return p.viewState.showRuler; };
  const Getter deps = [](const Project& p) { return p.viewState.showDeps; };
  const Getter wrap = [](const Project& p) { return p.units.autoSplitWrap; };
  const Getter bands = [](const Project& p) { return p.viewState.showPhaseBands; };
  const Getter ring = [](const Project& p) { return p.viewState.showRingBg; };
  const Getter labels = [](const Project& p) { return p.viewState.showLayerLabels; };
  const struct {
    ViewMode mode;
    QStringList texts;
    QList<Getter> flags;
  } views[] = {
      {ViewMode::bar,
       {"时间轴 / 相位双刻度", "依赖箭头 FS / SS", "跨循环片段标记", "相位分区标注"},
       {ruler, deps, wrap, bands}},
      {ViewMode::circular,
       {"同心圆环背景", "顺序箭头（FS / SS）", "层半径标注", "跨循环高亮"},
       {ring, deps, labels, wrap}},
      {ViewMode::flow,
       {"同心圆环背景", "顺序箭头（FS / SS）", "层半径标注", "跨循环高亮"},
       {ring, deps, labels, wrap}},
  };
  const QList<Getter> all = {ruler, deps, wrap, bands, ring, labels};
  show(document({action("A1", 0), action("A2", 1)}));
  for (const auto& v : views) {
    SCOPED_TRACE(static_cast<int>(v.mode));
    setView(v.mode);
    const QList<ui::OptionRow*> rows = panel().optionRows();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(v.texts[i].toStdString());
      EXPECT_EQ(rows[i]->text(), v.texts[i]);
      QList<bool> before;
      for (Getter g : all) before << g(controller.project());
      EXPECT_EQ(rows[i]->value(), v.flags[i](controller.project()));
      click(rows[i]);
      // That flag and no other.
      for (qsizetype k = 0; k < all.size(); ++k)
        EXPECT_EQ(all[k](controller.project()), before[k] != (all[k] == v.flags[i]));
      EXPECT_EQ(rows[i]->value(), v.flags[i](controller.project()));
      click(rows[i]);
      EXPECT_EQ(v.flags[i](controller.project()), before[all.indexOf(v.flags[i])]);
    }
  }
  // The wrap marking is a unit setting.
  EXPECT_EQ(controller.status(), "单位设置已更新");
}

TEST_F(LanePanelTest, TheSlotChipOpensTheMenuAtItsCornerForItsLane) {
  Project p = document({action("A1", 0), action("A2", 2, 100)});
  p.laneSlots = {{2, 3}};
  show(p);
  ui::SlotChip* chip = row(1)->chip();
  EXPECT_EQ(chip->text(), "3 槽");
  dialogs.laneSlotAnswers.push_back(QString("5"));
  click(chip);
  ASSERT_EQ(dialogs.laneSlotMenus.size(), 1);
  EXPECT_EQ(dialogs.laneSlotMenus[0].position, chip->mapTo(chip->window(), QPoint(0, 0)));
  EXPECT_NE(dialogs.laneSlotMenus[0].position, QPoint(0, 0));
  EXPECT_EQ(dialogs.laneSlotMenus[0].currentSlots, 3);
  // The lane index, not the row's position.
  EXPECT_EQ(controller.project().slotsOf(2), 5);
  EXPECT_EQ(controller.project().slotsOf(1), 1);
  EXPECT_EQ(row(1)->chip()->text(), "5 槽");
}

TEST_F(LanePanelTest, StationLoadsArePlainSumsWithAFullBarAbove100Percent) {
  Project p = document({action("A1", 0, 0, 200, "ST2"), action("A2", 1, 100, 250, "ST2"),
                        action("A3", 2, 0, 30, "ST9")});
  show(p);
  const QList<ui::StationLoadRow*> loads = panel().loadRows();
  ASSERT_EQ(loads.size(), 3);
  EXPECT_EQ(loads[0]->label(), "ST1  上料工位");
  EXPECT_EQ(loads[0]->value(), "0° · 0.0%");
  EXPECT_EQ(loads[0]->fraction(), 0.0);
  EXPECT_EQ(loads[1]->value(), "450° · 125.0%");
  EXPECT_EQ(loads[1]->fraction(), 1.0);
  EXPECT_EQ(loads[2]->value(), "0° · 0.0%");
  // An action of a station that does not exist names its station id instead.
  EXPECT_EQ(row(2)->content().detail, "A3 · ST9 · 气缸 A3");

  // A station fewer: its row goes.
  QList<Station> stations = p.stations;
  stations.removeLast();
  controller.setStations(stations, "工位已更新（2 个）");
  EXPECT_EQ(panel().loadRows().size(), 2);
}

TEST_F(LanePanelTest, JoinedNamesWrapToAtLeastTwoLinesAndAtMostTheLanesSlots) {
  QList<Action> actions;
  for (int i = 0; i < 8; ++i) {
    Action a = action(QStringLiteral("A%1").arg(i + 1), 0, i * 40, 30);
    a.name = QStringLiteral("一个名字相当长的动作");
    actions << a;
  }
  for (const qint64 count : {1, 2, 4}) {
    SCOPED_TRACE(count);
    Project p = document(actions);
    p.laneSlots = {{0, count}};
    show(p);
    const QStringList lines = row(0)->titleLines();
    EXPECT_EQ(lines.size(), std::max<qint64>(2, count));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_GE(row(0)->height(), row(0)->heightForWidth(row(0)->width()));
  }
}

TEST_F(LanePanelTest, TipsFollowTheView) {
  show(document({action("A1", 0)}));
  EXPECT_EQ(panel().tipBox()->lines(),
            QStringList({"拖拽动作块平移相位 · 拖端点改持续角", "Shift+拖拽改层 · Ctrl+滚轮缩放",
                         "双击空白新建动作 · F1 打开帮助"}));
  setView(ViewMode::flow);
  EXPECT_EQ(panel().tipBox()->lines(), QStringList({"流程图只读：点击节点可选中对应动作",
                                                    "滚轮缩放 · 拖拽平移 · Ctrl+滚轮连续缩放",
                                                    "需要修改请切回条形 / 圆周视图"}));
}

TEST_F(LanePanelTest, TheArchitectureModuleShowsItsOwnToolsUnderTheHeader) {
  show(document({action("A1", 0)}));
  controller.setAppMode(AppMode::architecture);
  QCoreApplication::processEvents();
  EXPECT_EQ(shell->panel(ui::Side::left)->title(), "架构图 · 设计工具");
  EXPECT_FALSE(panel().isVisible());
  ASSERT_NE(shell->archLeftBody(), nullptr);
  EXPECT_TRUE(shell->archLeftBody()->isVisible());
  EXPECT_TRUE(shell->panel(ui::Side::left)->isAncestorOf(shell->archLeftBody()));
  controller.setAppMode(AppMode::sequence);
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel().content()->isVisible());
  EXPECT_FALSE(shell->archLeftBody()->isVisible());
  EXPECT_EQ(panel().laneRows().size(), 1);
}

}  // namespace

namespace {

using LanePanelLook = ShellTest;

// The demo document in the whole program at 1920 × 1080, every view in both themes: the panel is
// painted in the theme's colours, down to the station loads below the fold of a smaller window.
// With VELQUOR_SHOT_DIR set the pictures are kept there to be looked at.
TEST_F(LanePanelLook, TheDemoDocumentInEveryViewAndTheme) {
  QWidget window;
  app::LumetraApp* root = &startInWindow(window);
  AppController& c = root->controller();
  c.loadProject(Project::demo());
  c.setAppMode(AppMode::sequence);
  QCoreApplication::processEvents();
  auto* shell = qobject_cast<ui::AppShell*>(root->workspace());
  ASSERT_NE(shell, nullptr);
  ui::LanePanel& panel = *shell->lanePanel();

  const QString dir = qEnvironmentVariable("VELQUOR_SHOT_DIR");
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    c.setTheme(brightness);
    clock.advance(300);  // past the theme switch
    for (const ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
      const char* view = mode == ViewMode::bar        ? "bar"
                         : mode == ViewMode::circular ? "circular"
                                                      : "flow";
      SCOPED_TRACE(view);
      c.setViewMode(mode);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      const QImage shot = window.grab().toImage();
      if (!dir.isEmpty()) {
        shot.save(QDir(dir).filePath(QStringLiteral("lane_panel_%1_%2.png")
                                         .arg(QString::fromLatin1(view),
                                              brightness == Brightness::light ? "light" : "dark")));
      }
      const Tokens& t = tokensFor(brightness);
      // Demo lanes: A1 and A2, A3 and A5, A4 alone.
      ASSERT_EQ(panel.laneRows().size(), 3);
      EXPECT_EQ(panel.laneRows()[2]->content().kind, ui::LaneRowContent::Kind::action);
      ASSERT_EQ(panel.loadRows().size(), 3);
      ui::StationLoadRow* load = panel.loadRows()[0];  // 100° of 360°
      const QPoint bar = load->mapTo(&window, QPoint(4, load->height() - 6));
      const QPoint track = load->mapTo(&window, QPoint(load->width() - 6, load->height() - 6));
      ASSERT_LT(track.y(), 1080) << "the loads fit on the screen";
      EXPECT_EQ(shot.pixelColor(bar), toQColor(t.accent));
      EXPECT_EQ(shot.pixelColor(track), toQColor(t.track));
      ui::LanePanelRow* row = panel.laneRows()[0];
      EXPECT_EQ(shot.pixelColor(row->mapTo(&window, QPoint(row->width() - 4, row->height() / 2))),
                toQColor(t.card));
    }
  }
}

}  // namespace
