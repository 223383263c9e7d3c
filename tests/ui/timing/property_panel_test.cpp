// The right panel of the timing chart: its texts for every view, the hint without a selection, the
// angle sliders driven by real pointer drags against the real controller, the long action that a
// touch must not cut short, the remove crosses and the add button, the read-only flowchart, and
// the panel in the real workspace in both themes (kept in VELQUOR_SHOT_DIR when set).
#include "ui/timing/property_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "core/layout_docs.h"
#include "shell_fixture.h"
#include "ui/arch/arch_right_body.h"
#include "ui/kit/dialogs.h"
#include "util/number_format.h"
#include "workspace_fixture.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using ui::AngleSliderKind;
using ui::PropertyField;

// The link belongs in the deps of the action named by to, the successor, and from names the
// predecessor. The lag defaults to zero, so a test names an offset only where it matters.
Dependency link(const QString& from, const QString& to, DepType type, double offset = 0) {
  return Dependency{from, to, type, offset, 0};
}

// The project comes in by value, so setting the view and the selection leaves the caller's
// document untouched. The text tests leave the selection empty because they hand the action over
// directly.
Project withView(Project p, ViewMode mode, const QStringList& selected = {}) {
  p.viewState.mode = mode;
  p.viewState.selectedIds = selected;
  return p;
}

QString field(const QList<PropertyField>& fields, const char* label) {
  for (const PropertyField& f : fields) {
    if (f.label == QString::fromUtf8(label)) return f.value + QStringLiteral(" | ") + f.sub;
  }
  return QStringLiteral("<none>");
}

// --- Texts ------------------------------------------------------------------------------------

TEST(PropertyTexts, BarViewRowsOfAWrappingAndASingleCycleAction) {
  // 2400 ms per cycle in seconds: 1° is 6.667 ms.
  const Project wrapping = withView(doc({act("A1", 300, 90)}), ViewMode::bar);
  // The action ends at 300 + 90 = 390°, past the full turn, so the end row shows 390° and the
  // wrapped 390 - 360 = 30°. Times follow the unwrapped angles: 300/360 × 2400 ms is 2.000 s and
  // 390/360 × 2400 ms is 2.600 s. The range in the last row is cut at 360°.
  const QList<PropertyField> expected = {
      {"开始时刻", "2.000 s", "300.0°"},      {"结束时刻", "2.600 s", "390.0° → 30.0°"},
      {"持续时间", "0.600 s", "90.0°"},       {"循环归属", "当前圈 + 下一圈", "跨圈片段"},
      {"顺序约束", "无输入", "前序动作关系"}, {"相位归属", "—", "300°–360°"},
  };
  EXPECT_EQ(ui::_propertyFields(wrapping, wrapping.actions[0]), expected);
  EXPECT_EQ(ui::_selectedHeaderTexts(wrapping.actions[0]).chip, "跨圈");

  // The boundary case: 270 + 90 is exactly 360°, which still counts as a single cycle. The end
  // reads 360.0° without a wrapped part, and the chip says selected instead of wrapping.
  const Project single = withView(doc({act("A1", 270, 90)}), ViewMode::bar);
  const QList<PropertyField> fields = ui::_propertyFields(single, single.actions[0]);
  EXPECT_EQ(field(fields, "结束时刻"), "2.400 s | 360.0°");
  EXPECT_EQ(field(fields, "循环归属"), "当前圈 | 单圈内");
  EXPECT_EQ(field(fields, "相位归属"), "— | 270°–360°");
  EXPECT_EQ(ui::_selectedHeaderTexts(single.actions[0]).chip, "选中");
}

TEST(PropertyTexts, CircularAndFlowchartRowsShowPhasesInTheDocumentsUnits) {
  // The fourth argument is the zero-based layer, so 2 is shown as L3.
  Action a = act("A7", 30, 45, 2);
  a.stationId = QStringLiteral("ST2");
  a.driver = QStringLiteral("气缸 Y1");
  for (const ViewMode mode : {ViewMode::circular, ViewMode::flow}) {
    const Project p = withView(doc({a}), mode);
    // Both views must give the same rows. With 2400 ms per cycle, 30° is 0.200 s, the end at 30 +
    // 45 = 75° is 0.500 s, and the 45° span is 0.300 s or 45/360 = 12.50% of the cycle.
    const QList<PropertyField> expected = {
        {"起始相位", "30.0°", "0.200 s · 12 点钟起顺时针"},
        {"结束相位", "75.0°", "0.500 s"},
        {"持续相位", "45.0°", "0.300 s · 占循环 12.50%"},
        {"所在层", "L3", "层内序号 3"},
        {"顺序约束", "无输入", "前序动作关系"},
        {"相位归属", "—", "30°–75°"},
    };
    EXPECT_EQ(ui::_propertyFields(p, a), expected);
  }
  EXPECT_EQ(ui::_selectedHeaderTexts(a).line, "ST2 · 气缸 Y1 · 层 L3");

  // Phases in percent, times in milliseconds with one decimal; the span stays in degrees.
  Project p = withView(doc({a}), ViewMode::circular);
  // In percent the start is 30/360 = 8.33%, while the same moment reads 200.0 ms. The precision of
  // 1 governs the times here; the percentage still has two decimals.
  p.units.phaseUnit = PhaseUnit::percent;
  p.units.timeUnit = TimeUnit::ms;
  p.units.precision = 1;
  const QList<PropertyField> fields = ui::_propertyFields(p, a);
  EXPECT_EQ(field(fields, "起始相位"), "8.33% | 200.0 ms · 12 点钟起顺时针");
  EXPECT_EQ(field(fields, "相位归属"), "— | 30°–75°");
  p.viewState.mode = ViewMode::bar;
  // Copies p with its changed units and swaps only the action list, so the wrapping case runs
  // under the same percent and millisecond settings: 390/360 × 2400 ms is 2600.0 ms.
  const Project wrapping = [&] {
    Project w = p;
    w.actions = {act("A1", 300, 90)};
    return w;
  }();
  // The wrap sub-line is in degrees whatever the phase unit.
  EXPECT_EQ(field(ui::_propertyFields(wrapping, wrapping.actions[0]), "结束时刻"),
            "2600.0 ms | 390.0° → 30.0°");
}

TEST(PropertyTexts, DependencySummaryCountsTypesInTheirOrder) {
  // FS is named first, then SS, and FF and SF are counted together as others, whatever order the
  // links come in. Groups with no links are left out, so a lone SS gives only its own part. An
  // empty list has a text of its own instead of a zero count.
  const struct {
    QList<DepType> types;
    const char* summary;
  } cases[] = {
      {{}, "无输入"},
      {{DepType::fs, DepType::ff, DepType::fs}, "3 条（FS ×2 · 其它 ×1）"},
      {{DepType::ss}, "1 条（SS ×1）"},
      {{DepType::sf, DepType::ss, DepType::fs, DepType::ff}, "4 条（FS ×1 · SS ×1 · 其它 ×2）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    Action a = act("A9", 0, 10);
    for (const DepType t : c.types) a.deps.append(link(QStringLiteral("A1"), a.id, t));
    EXPECT_EQ(ui::_depSummary(a), QString::fromUtf8(c.summary));
  }
}

TEST(PropertyTexts, DependencyRowsShowTheLagForSsAlone) {
  // The 15° offset on the FS and FF links is stored but must not appear in their rows. The SS lag
  // is rounded to whole degrees for display, so 12.6 reads +13°.
  const struct {
    DepType type;
    double offset;
    const char* text;
  } cases[] = {
      {DepType::ss, 15, "A1 → A2  SS +15°"},   {DepType::fs, 15, "A1 → A2  FS"},
      {DepType::ff, 15, "A1 → A2  FF"},        {DepType::sf, 0, "A1 → A2  SF"},
      {DepType::ss, 12.6, "A1 → A2  SS +13°"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui::_depRowText("A1", "A2", link("A1", "A2", c.type, c.offset)),
              QString::fromUtf8(c.text));
  }
}

TEST(PropertyTexts, PhaseZoneOfTheMidAngle) {
  // The zone is looked up by the middle of the action, start + duration / 2, taken within one
  // turn. For example 80 + 20 / 2 = 90 lies on the edge shared by both halves, and the earlier
  // zone in the list wins.
  const QList<PhaseZone> halves = {{"前", 0, 90}, {"后", 90, 180}};
  // A zone may end past 360° to run over the zero mark, so angles after zero must also be tried
  // one turn later. A middle of 59.5° counts as 419.5°, just inside 420, while 61° counts as 421°
  // and falls outside.
  const QList<PhaseZone> overNight = {{"跨零", 300, 420}};
  const QList<PhaseZone> first = {{"首区", 0, 90}};
  const struct {
    const char* what;
    QList<PhaseZone> zones;
    double start, duration;
    const char* zone;
  } cases[] = {
      {"mid 90 on the shared edge: the first zone", halves, 80, 20, "前"},
      {"mid 135", halves, 120, 30, "后"},
      {"mid 200 in no zone", halves, 190, 20, "—"},
      {"no zones at all", {}, 10, 20, "—"},
      {"mid 330 before 360", overNight, 320, 20, "跨零"},
      {"mid 0", overNight, 350, 20, "跨零"},
      {"mid 59.5 just inside the end", overNight, 50, 19, "跨零"},
      {"mid 61 past the end", overNight, 51, 20, "—"},
      {"mid 299 before the start", overNight, 289, 20, "—"},
      {"300° lasting 120°: mid 0", first, 300, 120, "首区"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Project p = doc({act("A1", c.start, c.duration)});
    p.phaseZones = c.zones;
    EXPECT_EQ(ui::_phaseZone(p, p.actions[0]), QString::fromUtf8(c.zone));
  }
}

TEST(PropertyTexts, OutgoingPairsInDocumentOrder) {
  // The actions are deliberately not in id order, so the result shows that pairs follow the
  // document: first A3's links, then A2's, then A4's. Within one action they keep the order of its
  // own list, and two links from the same predecessor stay two pairs.
  const Project p = doc({
      act("A3", 200, 10, 0, -1, {link("A2", "A3", DepType::fs), link("A1", "A3", DepType::ff)}),
      act("A2", 100, 10, 0, -1, {link("A1", "A2", DepType::ss, 5), link("A1", "A2", DepType::fs)}),
      act("A1", 0, 10),
      act("A4", 300, 10, 0, -1, {link("A1", "A4", DepType::sf)}),
  });
  const Action& a1 = p.actions[2];
  const QList<ui::OutgoingDep> pairs = ui::_outgoingDeps(p, a1);
  ASSERT_EQ(pairs.size(), 4);
  QStringList texts;
  for (const ui::OutgoingDep& o : pairs) texts << ui::_depRowText(a1.id, o.successorId, o.dep);
  EXPECT_EQ(texts, QStringList({"A1 → A3  FF", "A1 → A2  SS +5°", "A1 → A2  FS", "A1 → A4  SF"}));
  // A4 has an incoming link, but no action names it as predecessor, so its outgoing list is empty.
  EXPECT_TRUE(ui::_outgoingDeps(p, p.actions[3]).isEmpty());
}

TEST(PropertyTexts, SliderPositionsAndRequests) {
  const Project p = doc({act("A1", 90, 240)});
  const Action& a = p.actions[0];
  // The start slider spans the full turn, so 90° sits at 90/360 = 0.25. The duration slider spans
  // 180°, so 240/180 would pass the end and the position is held at 1, while the value text still
  // shows the true 240.0°.
  const ui::AngleSliderTexts start = ui::_angleSliderTexts(p, a, AngleSliderKind::start);
  EXPECT_EQ(start.label, "起始角");
  EXPECT_EQ(start.value, "90.0°");
  EXPECT_DOUBLE_EQ(start.position, 0.25);
  const ui::AngleSliderTexts duration = ui::_angleSliderTexts(p, a, AngleSliderKind::duration);
  EXPECT_EQ(duration.label, "持续角");
  EXPECT_EQ(duration.value, "240.0°");
  EXPECT_DOUBLE_EQ(duration.position, 1.0);  // past the slider's 180° span
  // The way back from a position to an angle uses the same two spans: half of the start slider is
  // 0.5 × 360 = 180°, half of the duration slider 0.5 × 180 = 90°.
  EXPECT_DOUBLE_EQ(ui::_angleSliderRequest(AngleSliderKind::start, 0.5), 180);
  EXPECT_DOUBLE_EQ(ui::_angleSliderRequest(AngleSliderKind::duration, 0.5), 90);
}

// --- The panel in the workspace ---------------------------------------------------------------

class PropertyPanelTest : public WorkspaceTest {
 protected:
  // Loads the project with its view and selection, opening the shell only on the first call. Later
  // calls in a test therefore refresh the panel that is already there instead of building a new
  // one, which lets the tests check changes between states.
  ui::PropertyPanel& show(const Project& p, ViewMode mode, const QStringList& selected) {
    controller.loadProject(withView(p, mode, selected));
    if (!shell) {
      open(1920);
      window->resize(1920, 1400);  // tall enough for every piece to be painted
    }
    // Lets pending layout and refresh events run, so the panel that is returned already matches
    // the loaded document.
    QCoreApplication::processEvents();
    ui::PropertyPanel* panel = shell->propertyPanel();
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // Looks the action up anew on each call, so a check placed after an edit reads the current
  // document. Call it again after a change instead of keeping the reference.
  const Action& action(const char* id) const {
    const Action* a = controller.project().actionById(QString::fromUtf8(id));
    EXPECT_NE(a, nullptr) << id;
    return *a;
  }
  // Asks whether the widget or a parent below the panel is hidden, not whether it is on screen. A
  // piece that is merely scrolled out of view still counts as shown, and a null widget counts as
  // not shown.
  bool shown(QWidget* w) const { return w && w->isVisibleTo(shell->propertyPanel()); }

  // A chart with incoming and outgoing links of every kind around A2.
  static Project linked() {
    // Links are stored with the successor, so A2's two inputs stand in its own deps while its
    // three outputs are spread over A3 and A5. The tests rely on this order: input row 0 is A1 and
    // row 1 is A4; output rows 0 and 1 lead to A3 and row 2 to A5.
    return doc({
        act("A1", 0, 40),
        act("A2", 60, 50, 1, -1,
            {link("A1", "A2", DepType::ss, 15), link("A4", "A2", DepType::fs)}),
        act("A3", 150, 30, 0, -1, {link("A2", "A3", DepType::fs), link("A2", "A3", DepType::ff)}),
        act("A4", 200, 20),
        act("A5", 250, 20, 2, -1, {link("A2", "A5", DepType::sf)}),
    });
  }
};

TEST_F(PropertyPanelTest, WithoutASelectedActionOnlyTheHintShows) {
  const Project p = linked();
  // Only the first selected id counts. An unknown one brings the hint even though A2, second in
  // the list, exists.
  for (const QStringList& selected : {QStringList{}, QStringList{"gone", "A2"}}) {
    SCOPED_TRACE(selected.join(QLatin1Char(',')).toStdString());
    ui::PropertyPanel& panel = show(p, ViewMode::bar, selected);
    EXPECT_TRUE(panel.showsHint());
    EXPECT_FALSE(shown(panel._helpCard()));
    EXPECT_FALSE(shown(panel._selectedHeader()));
    const auto painted = recordPaint(panel);
    // The two lines of the hint are painted as separate texts, so the joined record has no line
    // break between them, unlike the constant checked below.
    EXPECT_EQ(painted->joined(), "未选中动作点击画布或左侧列表选择");
  }
  EXPECT_EQ(ui::kNoSelectionHint, "未选中动作\n点击画布或左侧列表选择");

  // Several selected: the first one is described; removing it brings the hint back.
  ui::PropertyPanel& panel = show(p, ViewMode::bar, {"A4", "A2"});
  ASSERT_FALSE(panel.showsHint());
  EXPECT_EQ(panel._selectedHeader()->texts().id, "A4");
  EXPECT_TRUE(shown(panel._helpCard()));
  controller.loadProject(withView(p, ViewMode::bar, {"A2", "A4"}));
  EXPECT_EQ(panel._selectedHeader()->texts().id, "A2");
  // Deleting an action also takes its id out of the selection, so A4 moves up to first place and
  // the panel describes it. Once that is deleted as well, nothing is left to describe.
  controller.deleteAction("A2");
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A4"});
  EXPECT_EQ(panel._selectedHeader()->texts().id, "A4");
  controller.deleteAction("A4");
  EXPECT_TRUE(panel.showsHint());
}

TEST_F(PropertyPanelTest, ShowsTheCardsRowsAndDependenciesOfTheAction) {
  Project p = linked();
  // Moves A2 to 300° for 90° so that it wraps, which brings the wrapping chip and texts into the
  // painted panel. Its links and all other actions stay as they were.
  p.actions.replace(1, p.actions[1].copyWith({.startAngle = 300.0, .durationAngle = 90.0}));
  ui::PropertyPanel& panel = show(p, ViewMode::bar, {"A2"});
  const auto painted = recordPaint(panel);
  for (const char* text :
       {"跨圈", "A2", "ST1 ·  · 层 L2", "结束时刻", "390.0° → 30.0°", "当前圈 + 下一圈",
        "2 条（FS ×1 · SS ×1）", "前置依赖 · 输入（2）", "A1 → A2  SS +15°", "A4 → A2  FS",
        "添加前置依赖", "输出依赖 · 结果（3）", "A2 → A3  FS", "A2 → A3  FF", "A2 → A5  SF",
        "帮助 · 快捷键", "Ctrl+Z / Ctrl+Y = 撤销 / 重做"}) {
    EXPECT_TRUE(painted->drew(QString::fromUtf8(text))) << text;
  }
  // The rows are compared with the text function's own result, so the exact wording is pinned down
  // by the text tests above and this only checks that the widgets carry it in the same order.
  QList<PropertyField> rows;
  for (const ui::PropertyFieldRow* row : panel.fieldRows()) rows << row->field();
  EXPECT_EQ(rows, ui::_propertyFields(controller.project(), action("A2")));
  // The angle sliders are not part of the bar view, and the read-only note belongs to the
  // flowchart.
  EXPECT_FALSE(shown(panel.angleSection()));
  EXPECT_FALSE(shown(panel.readOnlyNote()));
  EXPECT_FALSE(shown(panel.noIncomingText()));
  ASSERT_EQ(panel.depRows().size(), 2);
  EXPECT_EQ(panel._depRow(0)->type(), DepType::ss);
  EXPECT_EQ(panel._depRow(1)->type(), DepType::fs);

  // A single-cycle action without links.
  controller.select(QStringLiteral("A4"));
  EXPECT_EQ(panel._selectedHeader()->texts().chip, "选中");
  EXPECT_TRUE(panel.depRows().isEmpty());
  EXPECT_TRUE(shown(panel.noIncomingText()));
  EXPECT_EQ(panel.incomingLabel()->text(), "前置依赖 · 输入（0）");
  // A4 has no input of its own, yet it has one output row, because A2 names it as predecessor.
  EXPECT_EQ(panel.outDepRows().size(), 1);
  EXPECT_FALSE(shown(panel.noOutgoingText()));
  controller.select(QStringLiteral("A5"));
  EXPECT_TRUE(shown(panel.noOutgoingText()));
  EXPECT_EQ(panel.noOutgoingText()->text(), "暂无后续动作引用本动作");
}

TEST_F(PropertyPanelTest, RemoveCrossesRemoveThePairOfTheirRow) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::circular, {"A2"});
  // The undo depth is taken before the first click, so the later checks count only the steps made
  // by the crosses.
  const qsizetype steps = controller.undoStack().size();
  click(panel._depRow(1)->removeButton());  // A4 → A2
  EXPECT_EQ(controller.status(), "删除依赖 A4→A2");
  // Only the pair of the clicked row goes; the SS link from A1 keeps its 15° lag.
  EXPECT_EQ(action("A2").deps, QList<Dependency>({link("A1", "A2", DepType::ss, 15)}));
  EXPECT_EQ(controller.undoStack().size(), steps + 1);
  QCoreApplication::processEvents();  // the row no longer needed goes now
  ASSERT_EQ(panel.depRows().size(), 1);
  EXPECT_EQ(panel._depRow(0)->text(), "A1 → A2  SS +15°");

  // Row 2 is A5, after the two rows for A3. Taking it first leaves the indexes of the A3 rows
  // unchanged for the next click.
  click(panel._outDepRow(2)->removeButton());  // A2 → A5
  EXPECT_EQ(controller.status(), "删除依赖 A2→A5");
  EXPECT_TRUE(action("A5").deps.isEmpty());
  // A3 has two links from A2; one cross removes both.
  click(panel._outDepRow(0)->removeButton());
  EXPECT_EQ(controller.status(), "删除依赖 A2→A3");
  EXPECT_TRUE(action("A3").deps.isEmpty());
  EXPECT_TRUE(panel.outDepRows().isEmpty());
  EXPECT_EQ(panel.outgoingLabel()->text(), "输出依赖 · 结果（0）");
  // Three clicks make three steps, although the last one removed two links: a pair goes in one
  // step and comes back with one undo.
  EXPECT_EQ(controller.undoStack().size(), steps + 3);
}

TEST_F(PropertyPanelTest, AddDependencyOpensTheEditorForTheSelectedAction) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::bar, {"A4"});
  // Queued before the click, this answer plays the user's part in the dialog: it adds an FF link
  // from A3 to whichever action the dialog was opened for. The new row below thus also proves that
  // the right action was passed on.
  dialogs.actionAnswers.push_back([](AppController& c, const Action& a) {
    c.addDependency(QStringLiteral("A3"), a.id, DepType::ff, 0);
  });
  click(panel.addDependencyButton());
  ASSERT_EQ(dialogs.actionDialogs.size(), 1);
  EXPECT_EQ(dialogs.actionDialogs[0].which, ui::ActionDialog::addDependency);
  EXPECT_EQ(dialogs.actionDialogs[0].actionId, "A4");
  ASSERT_EQ(panel.depRows().size(), 1);
  EXPECT_EQ(panel._depRow(0)->text(), "A3 → A4  FF");
}

TEST_F(PropertyPanelTest, TheFlowchartIsReadOnly) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::flow, {"A2"});
  // A full copy, so the comparison after all the attempts would reveal a change anywhere in the
  // project, not just in A2.
  const Project before = controller.project();
  EXPECT_TRUE(shown(panel.readOnlyNote()));
  EXPECT_TRUE(shown(panel.angleSection()));
  const auto painted = recordPaint(panel);
  EXPECT_TRUE(painted->drew(ui::kFlowReadOnlyNote));
  // The sliders are dimmed to 0.45, but the dependency texts stay at full opacity because they are
  // still there to be read.
  EXPECT_DOUBLE_EQ(painted->opacityOf("起始角"), 0.45);
  EXPECT_DOUBLE_EQ(painted->opacityOf("持续角"), 0.45);
  EXPECT_DOUBLE_EQ(painted->opacityOf("A1 → A2"), 1.0);

  for (const AngleSliderKind kind : {AngleSliderKind::start, AngleSliderKind::duration}) {
    ui::AngleSlider* slider = panel._slider(kind);
    EXPECT_FALSE(slider->isEnabled());
    // A press near the left end and a drag almost to the right end would surely change an enabled
    // slider, so an unchanged document means that the input was ignored.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 14));
    QTest::mouseMove(slider, QPoint(slider->width() - 20, 14));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 20, 14));
  }
  click(panel._depRow(0)->removeButton());
  click(panel._outDepRow(0)->removeButton());
  click(panel.addDependencyButton());
  EXPECT_TRUE(dialogs.actionDialogs.isEmpty());
  EXPECT_EQ(controller.project(), before);
  // Loading leaves no undo step, so any step found here would come from one of the blocked
  // controls, even if it had left the document equal.
  EXPECT_FALSE(controller.canUndo());

  // Back in the circular view everything works again.
  controller.setViewMode(ViewMode::circular);
  EXPECT_FALSE(shown(panel.readOnlyNote()));
  EXPECT_TRUE(panel._slider(AngleSliderKind::start)->isEnabled());
  EXPECT_TRUE(panel._depRow(0)->removeButton()->isEnabled());
  EXPECT_TRUE(panel.addDependencyButton()->isEnabled());
}

// A drag with real pointer events: every step that changes the value is one controller call and
// one undo step, and the slider lives through every refresh the steps cause.
TEST_F(PropertyPanelTest, DraggingTheStartSliderMovesTheActionStepByStep) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::circular, {"A2"});
  // A QPointer turns null when its object is destroyed, so a refresh that rebuilt the slider in
  // the middle of a drag is caught by the checks below instead of leaving a dangling pointer.
  QPointer<ui::AngleSlider> slider = panel._slider(AngleSliderKind::start);
  ASSERT_TRUE(slider);
  EXPECT_TRUE(shown(panel.angleSection()));
  // The slider works in whole steps, so 60/360 is met only to within a small tolerance.
  EXPECT_NEAR(slider->position(), 60.0 / 360.0, 1e-4);
  const qsizetype steps = controller.undoStack().size();
  int changes = 0;
  // Connected after the project is loaded and shown, so the counter sees only the changes caused
  // by the slider.
  QObject::connect(&controller, &AppController::changed, [&] { ++changes; });

  const int y = slider->height() / 2;
  const QPoint grab(qRound(slider->thumbX(slider->position())), y);
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  EXPECT_EQ(changes, 0);  // holding the thumb changes nothing
  // The last target lies to the left of the one before, so the drag is also tried backwards. The
  // targets are far enough apart that each one lands on another whole degree and must cause a
  // call.
  const double xs[] = {grab.x() + 30.0, grab.x() + 60.0, grab.x() + 90.0, grab.x() + 40.0};
  int calls = 0;
  for (const double x : xs) {
    QTest::mouseMove(slider, QPoint(qRound(x), y));
    ASSERT_TRUE(slider) << "the slider was rebuilt during the drag";
    ASSERT_EQ(slider, panel._slider(AngleSliderKind::start));
    // The refresh that follows each step must leave the slider held down, or the next move would
    // no longer count as part of the drag.
    EXPECT_TRUE(slider->isSliderDown());
    ++calls;
    EXPECT_EQ(changes, calls);
    EXPECT_EQ(controller.undoStack().size(), steps + calls);
    // The document holds the requested start snapped to whole degrees; the value text follows.
    const double expected = std::round(slider->position() * 360);
    EXPECT_DOUBLE_EQ(action("A2").startAngle, expected);
    EXPECT_EQ(panel.sliderRow(AngleSliderKind::start)->texts().value,
              numfmt::fixedQ(expected, 1) + "°");
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(qRound(xs[3]), y));
  ASSERT_TRUE(slider);
  EXPECT_FALSE(slider->isSliderDown());
  // The release itself adds no call and therefore no extra undo step; the last move has already
  // stored the value.
  EXPECT_EQ(changes, calls);
  // Released, the slider shows what the document stores.
  EXPECT_NEAR(slider->position(), action("A2").startAngle / 360, 1e-4);

  // A press on the track beside the thumb jumps there: one call.
  const QPoint end(slider->width() - 15, y);
  QTest::mousePress(slider, Qt::LeftButton, {}, end);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
  EXPECT_EQ(changes, calls + 1);
  // Clamped so that the action still ends by 360°.
  EXPECT_DOUBLE_EQ(action("A2").startAngle, 310);
  EXPECT_NEAR(slider->position(), 310.0 / 360, 1e-4);
}

// The selection changes under a held slider (an undo, a selection by key): the drag goes on
// working on the action it began on.
TEST_F(PropertyPanelTest, AHeldSliderStaysWithItsAction) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::circular, {"A2"});
  ui::AngleSlider* slider = panel._slider(AngleSliderKind::start);
  const int y = slider->height() / 2;
  const int x = qRound(slider->thumbX(slider->position()));
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, y));
  // The header follows the new selection at once, while the held slider keeps the action it was
  // pressed for. Without that, the next move would write A2's angle into A1.
  controller.select(QStringLiteral("A1"));
  EXPECT_EQ(panel._selectedHeader()->texts().id, "A1");
  QTest::mouseMove(slider, QPoint(x + 40, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x + 40, y));
  EXPECT_GT(action("A2").startAngle, 60);
  EXPECT_DOUBLE_EQ(action("A1").startAngle, 0);
  // Released, the slider shows the selected action again.
  EXPECT_EQ(slider->value(), 0);
}

// An action longer than the duration slider's 180° span: the thumb sits at the right end, and
// neither a touch nor a refresh may cut the action to 180°; only a real move asks for v × 180°.
TEST_F(PropertyPanelTest, ALongActionKeepsItsDurationUntilTheSliderMoves) {
  Project p = doc({act("A1", 0, 240), act("A2", 250, 30)});
  p.cycle.snapDeg = 0;  // the request arrives unsnapped
  ui::PropertyPanel& panel = show(p, ViewMode::circular, {"A1"});
  ui::AngleSlider* slider = panel._slider(AngleSliderKind::duration);
  EXPECT_EQ(slider->value(), ui::AngleSlider::kSteps);
  const qsizetype steps = controller.undoStack().size();
  const int y = slider->height() / 2;
  // The thumb is gripped 3 px left of its centre. A press must keep that distance instead of
  // centring the thumb under the pointer, which would change the value and cut the action to 180°
  // or less.
  const QPoint thumb(qRound(slider->thumbX(1.0)) - 3, y);

  QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb);
  controller.setViewFlag({.showDeps = false});  // a refresh with the same action
  // Selecting A2 moves the slider to 30/180 and selecting A1 moves it back to the end. These moves
  // come from the document and must not be sent back to it as requests.
  controller.select(QStringLiteral("A2"));
  controller.select(QStringLiteral("A1"));
  EXPECT_DOUBLE_EQ(action("A1").durationAngle, 240);
  EXPECT_EQ(controller.undoStack().size(), steps);
  EXPECT_EQ(slider->value(), ui::AngleSlider::kSteps);

  // Held by the thumb and moved half way: the request is v × 180°.
  QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
  // Takes off the same 3 px as at the press, so the thumb's centre, not the pointer, arrives at
  // the middle of the track.
  const double half = slider->thumbX(0.5) - 3;
  QTest::mouseMove(slider, QPoint(qRound(half), y));
  const double v = slider->position();
  EXPECT_NEAR(v, 0.5, 0.01);
  // With snapping off the stored duration is exactly the position times 180, near 90°. From here
  // on the action is no longer longer than the slider's span.
  EXPECT_DOUBLE_EQ(action("A1").durationAngle, v * 180);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(qRound(half), y));
  EXPECT_EQ(controller.undoStack().size(), steps + 1);

  // The controller then limits the request: 5° at the least.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(qRound(half), y));
  // Dragging to the left edge asks for about 0°, which the controller raises to 5°. After the
  // release the slider shows that stored value, 5/180 or about 0.028, and not the place where the
  // pointer stopped.
  QTest::mouseMove(slider, QPoint(0, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, y));
  EXPECT_DOUBLE_EQ(action("A1").durationAngle, 5);
  EXPECT_NEAR(slider->position(), 5.0 / 180, 1e-4);
}

TEST_F(PropertyPanelTest, TheWheelScrollsThePanelAndLeavesTheSliderAlone) {
  ui::PropertyPanel& panel = show(linked(), ViewMode::circular, {"A2"});
  ui::AngleSlider* slider = panel._slider(AngleSliderKind::duration);
  const Project before = controller.project();
  // One notch downwards, sent straight to the slider as if the pointer were over it. A plain Qt
  // slider would take the wheel as a change of value, which here would alter the action's
  // duration.
  QWheelEvent wheel(QPointF(40, 14), slider->mapToGlobal(QPointF(40, 14)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(slider, &wheel);
  EXPECT_EQ(controller.project(), before);
}

TEST_F(PropertyPanelTest, TheArchitectureModuleShowsItsOwnBody) {
  show(linked(), ViewMode::bar, {"A2"});
  controller.setAppMode(AppMode::architecture);
  ui::PropertyPanel* panel = shell->propertyPanel();
  EXPECT_EQ(shell->panel(ui::Side::right)->title(), "属性 · 架构图");
  EXPECT_TRUE(panel->showsArchBody());
  EXPECT_TRUE(panel->archScroll()->isVisibleTo(panel));
  ASSERT_NE(shell->archRightBody(), nullptr);
  // The architecture body is hosted inside the property panel's own scroll area, so switching the
  // module changes what the panel shows and not the panel itself.
  EXPECT_EQ(panel->archScroll()->widget(), shell->archRightBody());
  EXPECT_TRUE(shell->archRightBody()->isVisibleTo(panel));
  controller.setAppMode(AppMode::sequence);
  EXPECT_EQ(shell->panel(ui::Side::right)->title(), "属性 · 选中动作");
  // The selection outlives the trip to the other module, so the panel comes back with A2 still
  // described.
  EXPECT_EQ(panel->_selectedHeader()->texts().id, "A2");
}

// --- The look in the real workspace -----------------------------------------------------------

using PropertyPanelLook = ShellTest;

TEST_F(PropertyPanelLook, TheDemoChartsSelectedActionInEveryViewAndTheme) {
  app::LumetraApp* root = &start(QSize(1920, 1080));
  // The loop below uses the name view for its own entries, so the widget is reached through this
  // reference there.
  QWidget& window = *view;
  AppController& c = root->controller();
  c.loadProject(Project::demo());
  c.setAppMode(AppMode::sequence);
  c.select(QStringLiteral("A4"));  // an SS link in, an FS link out
  QCoreApplication::processEvents();
  ui::PropertyPanel* panel = root->shell()->propertyPanel();
  ASSERT_NE(panel, nullptr);
  // Empty when the variable is not set; then no picture is written and only the pixel checks run.
  const QString dir = qEnvironmentVariable("VELQUOR_SHOT_DIR");

  const struct {
    ViewMode mode;
    const char* name;
  } views[] = {{ViewMode::bar, "bar"}, {ViewMode::circular, "circular"}, {ViewMode::flow, "flow"}};
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    c.setTheme(brightness);
    clock.advance(300);  // past the theme switch, which brings no notification of its own
    const Tokens& t = tokensFor(brightness);
    // The scroll bar takes the new theme's colours too.
    EXPECT_TRUE(panel->findChild<QScrollArea*>(QStringLiteral("propertyScroll"))
                    ->styleSheet()
                    .contains(ui::cssColor(t.borderStrong)));
    for (const auto& view : views) {
      SCOPED_TRACE(view.name);
      c.setViewMode(view.mode);
      // The new view must be laid out before the grab, or the picture and the positions read from
      // the header would belong to the previous one.
      QCoreApplication::processEvents();
      const QImage shot = window.grab().toImage();
      if (!dir.isEmpty()) {
        shot.save(QDir(dir).filePath(QStringLiteral("props_%1_%2.png")
                                         .arg(QString::fromLatin1(view.name),
                                              brightness == Brightness::dark ? "dark" : "light")));
      }
      // The header card on its card fill, its badge in the action's colour over it.
      const QRect header(panel->_selectedHeader()->mapTo(&window, QPoint()),
                         panel->_selectedHeader()->size());
      // The tokens are combined with a full alpha byte because pixel() returns the colour with its
      // alpha. The point near the lower right of the header has to stay clear of text and badge
      // for the bare fill to be read.
      EXPECT_EQ(shot.pixel(header.right() - 90, header.bottom() - 4), t.card | 0xFF000000);
      const QColor badge = shot.pixelColor(header.left() + 14, header.center().y());
      const QColor pink = QColor::fromRgba(0xFFF472B6);
      // The badge is painted at 90% over the card, so its red is 0.9 × 244 = 219.6 plus a tenth of
      // the card's red. The tolerance of 3 leaves room for rounding in the blend.
      EXPECT_NEAR(badge.red(), 0.9 * pink.red() + 0.1 * QColor::fromRgba(t.card).red(), 3);
      // Beside the cards the panel's own fill shows through the scrolling body.
      EXPECT_EQ(shot.pixel(header.left() - 6, header.bottom() + 200), t.panel | 0xFF000000);
      // The whole panel fits its 340 px.
      EXPECT_EQ(root->shell()->panel(ui::Side::right)->width(), 340);
    }
  }
}

}  // namespace
