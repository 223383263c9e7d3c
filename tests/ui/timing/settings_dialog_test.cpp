// The document settings dialog against a real controller: what "应用" stores and records, the
// cycle field across unit switches, the refused cycle lengths, the settings that act at once and
// the nested phase-zone dialog.
#include "ui/timing/settings_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

#include "document_dialog_support.h"
#include "scripted_dialog_host.h"
#include "ui/kit/form_widgets.h"
#include "ui/timing/phase_zone_dialog.h"

namespace {

using namespace dialog_test;

// Each test drives a dialog built on the base fixture's window and controller. The dialog stays in
// a member after it closes, so the helpers can still find its widgets by object name.
class SettingsDialogTest : public DocumentDialogTest {
 protected:
  // The new dialog is built before the assignment destroys the former one, so a table test can
  // call this once per case. load() has to come first, because the dialog is opened on the project
  // the controller holds at that moment.
  ui::SettingsDialog& open() {
    dialog = std::make_unique<ui::SettingsDialog>(&window, controller);
    dialog->show();
    return *dialog;
  }
  using DocumentDialogTest::load;
  // This overload would hide the ones of the base class; the using-declaration above keeps them
  // visible, and the call inside resolves to the one that takes a function.
  void load(double cycleMs, TimeUnit unit) {
    load([&](Project& p) {
      p.cycle.durationMs = cycleMs;
      p.units.timeUnit = unit;
    });
  }
  ui::OptionCard* card(const QString& name) { return child<ui::OptionCard>(dialog.get(), name); }
  // Reads the dynamic property the chip carries, not QPushButton's checked state. A chip without
  // that property would read as not selected.
  bool chipSelected(const QString& name) {
    return child<QPushButton>(dialog.get(), name)->property("selected").toBool();
  }
  QString label(const QString& name) { return child<QLabel>(dialog.get(), name)->text(); }

  std::unique_ptr<ui::SettingsDialog> dialog;
};

// Apply records a cycle step even if nothing was edited: the length stays 2400 ms, yet there is
// one undo step, the document is dirty and the status names the cycle.
TEST_F(SettingsDialogTest, ApplyWithoutChangesRecordsOneCycleStep) {
  open();
  EXPECT_EQ(dialog->windowTitle(), "文档设置");
  EXPECT_EQ(textOf(dialog.get(), "cycleField"), "2.400");
  EXPECT_EQ(label("cycleLabel"), "循环时长（1 圈，s）");
  click(dialog.get(), "applyButton");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(controller.project().cycle.durationMs, 2400);
  EXPECT_EQ(controller.project().units, UnitSettings{});
  EXPECT_EQ(controller.undoStack().size(), 1);
  EXPECT_TRUE(controller.dirty());
  EXPECT_EQ(controller.status(), "循环时长 2400 ms");
}

// What the cycle field stands for when "应用" is pressed: typed in the selected unit, carried
// across a unit switch, and untouched never rounded by its display.
TEST_F(SettingsDialogTest, CycleFieldAcrossUnitsAndTexts) {
  // An empty optional leaves its step out: no typing, or no unit switch. A typed empty string is
  // something else, since it clears the field.
  struct Case {
    const char* what;
    double cycleMs;
    TimeUnit unit;
    std::optional<QString> typed;
    std::optional<TimeUnit> switchTo;
    QString shown;  // the field after typing and switching
    double storedMs;
  };
  // An untouched field keeps the exact length: 2450 ms is 0.04083 min and shows as 0.041, yet 2450
  // is stored. Once 0.041 is typed the text counts, and 0.041 × 60000 gives 2460. Text that is no
  // number stays as it is across the switch and leaves 2400 in place.
  const Case cases[] = {
      {"ms to s, untouched", 2400, TimeUnit::ms, {}, TimeUnit::s, "2.400", 2400},
      {"3 in s", 2400, TimeUnit::s, "3", {}, "3", 3000},
      {"3000 in ms", 2400, TimeUnit::ms, "3000", {}, "3000", 3000},
      {"typed, then switched", 2400, TimeUnit::s, "3", TimeUnit::ms, "3000", 3000},
      {"untouched in min keeps 2450", 2450, TimeUnit::min, {}, {}, "0.041", 2450},
      {"untouched, switched to min", 2450, TimeUnit::ms, {}, TimeUnit::min, "0.041", 2450},
      {"typed rounded text is what counts", 2450, TimeUnit::min, "0.041", {}, "0.041", 2460},
      {"trailing point", 2400, TimeUnit::s, " 12. ", {}, " 12. ", 12000},
      {"leading point", 2400, TimeUnit::s, ".5", {}, ".5", 500},
      {"exponent", 2400, TimeUnit::ms, "1.5e3", {}, "1.5e3", 1500},
      {"not a number keeps the length", 2400, TimeUnit::s, "abc", TimeUnit::ms, "abc", 2400},
      {"empty keeps the length", 2400, TimeUnit::s, "", {}, "", 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.cycleMs, c.unit);
    open();
    if (c.typed) typeInto(dialog.get(), "cycleField", *c.typed);
    // Typing has to come before the switch, since the expected texts are those of a converted
    // entry: 3 typed in seconds becomes 3000 in ms.
    if (c.switchTo) dialog->chooseTimeUnit(*c.switchTo);
    EXPECT_EQ(textOf(dialog.get(), "cycleField"), c.shown);
    click(dialog.get(), "applyButton");
    EXPECT_FALSE(dialog->isVisible());
    // Compared with a tolerance of a few units in the last place, because products such as 0.041 ×
    // 60000 need not be exact in binary.
    EXPECT_DOUBLE_EQ(controller.project().cycle.durationMs, c.storedMs);
    EXPECT_EQ(controller.project().units.timeUnit, c.switchTo.value_or(c.unit));
    // One step per case holds only because load() leaves the undo stack empty, and because apply
    // records a step even for a length that did not change.
    EXPECT_EQ(controller.undoStack().size(), 1);
  }
}

// These texts do read as numbers but give no positive finite length. Unlike letters, which keep
// the old length and let the dialog close, they hold apply back.
TEST_F(SettingsDialogTest, CycleThatCannotBeACycleIsRefusedWithAHint) {
  // The cases reach the limits of the check: -0 equals zero, so a test for negative numbers alone
  // would miss it, and 1e305 × 60000 = 6e309 exceeds the largest double, about 1.8e308, and
  // becomes infinite.
  struct Case {
    TimeUnit unit;
    QString typed;
  };
  // 1e305 minutes is a number, but no finite count of milliseconds.
  const Case cases[] = {
      {TimeUnit::s, "0"}, {TimeUnit::s, "-5"}, {TimeUnit::ms, "-0"}, {TimeUnit::min, "1e305"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    load(2400, c.unit);
    const Project before = controller.project();
    open();
    typeInto(dialog.get(), "cycleField", c.typed);
    auto* hint = child<QLabel>(dialog.get(), "cycleHint");
    EXPECT_TRUE(hint->isVisibleTo(dialog.get()));  // already while typing
    auto* scroll = child<QScrollArea>(dialog.get(), "settingsScroll");
    // Starts from the bottom of the page, so that the check below depends on apply scrolling back
    // up.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    click(dialog.get(), "applyButton");
    EXPECT_TRUE(dialog->isVisible());
    // Scrolled back so that the field and its hint are in view.
    const QRect viewport = scroll->viewport()->rect();
    // The hint's rectangle is mapped into viewport coordinates first; contains() then asks for all
    // of it, so a hint cut off at the edge fails.
    EXPECT_TRUE(viewport.contains(QRect(hint->mapTo(scroll->viewport(), QPoint()), hint->size())));
    EXPECT_EQ(hint->text(), "循环时长须为大于 0 的有限数值");
    EXPECT_TRUE(child<QLineEdit>(dialog.get(), "cycleField")->property("invalid").toBool());
    expectUntouched(before);
  }
}

// The same label carries two messages. For text that does not read as a number it announces that
// apply keeps the current length, and it goes away as soon as a usable number is typed.
TEST_F(SettingsDialogTest, TextThatIsNoNumberIsHintedButKeepsTheLength) {
  open();
  typeInto(dialog.get(), "cycleField", "两秒");
  auto* hint = child<QLabel>(dialog.get(), "cycleHint");
  EXPECT_TRUE(hint->isVisibleTo(dialog.get()));
  EXPECT_EQ(hint->text(), "无法识别的数值，应用时保留当前循环时长");
  typeInto(dialog.get(), "cycleField", "2.5");
  EXPECT_FALSE(hint->isVisibleTo(dialog.get()));
}

TEST_F(SettingsDialogTest, RestoreDefaultsThenCancelLeavesTheDocument) {
  load([](Project& p) {
    // All three values differ from the defaults, so each check after the reset fails if its
    // control was not refreshed.
    p.units = p.units.copyWith({.timeUnit = TimeUnit::ms, .precision = 2, .showGrid = false});
  });
  const Project before = controller.project();
  open();
  EXPECT_EQ(textOf(dialog.get(), "cycleField"), "2400");
  click(dialog.get(), "defaultsButton");
  // The reset changes the unit, so the field is rewritten as well: the same 2400 ms, now in
  // seconds.
  EXPECT_EQ(textOf(dialog.get(), "cycleField"), "2.400");
  EXPECT_TRUE(card("timeUnitCard_s")->selected());
  EXPECT_FALSE(card("timeUnitCard_ms")->selected());
  EXPECT_TRUE(chipSelected("precisionChip_auto"));
  EXPECT_TRUE(chipSelected("showGridChip"));
  EXPECT_EQ(dialog->units(), UnitSettings{});
  click(dialog.get(), "cancelButton");
  EXPECT_FALSE(dialog->isVisible());
  expectUntouched(before);
}

TEST_F(SettingsDialogTest, WorkingChoicesRedrawAtOnceAndReachTheDocumentOnApply) {
  open();
  tap(card("timeUnitCard_ms"));
  tap(card("phaseUnitCard_percent"));
  click(dialog.get(), "precisionChip_2");
  click(dialog.get(), "snapAngleChip_15");
  click(dialog.get(), "snapTimeChip_10");
  click(dialog.get(), "autoSplitWrapChip");
  EXPECT_TRUE(card("phaseUnitCard_percent")->selected());
  // The first figure follows the chosen unit and precision. 700 of 2400 ms is 29.17 %, so the
  // second and third figures agree, and the last one keeps seconds with three decimals whatever
  // was chosen.
  EXPECT_EQ(label("precisionPreview"), "2400.00 ms · 29.17% · 0.700 s");
  EXPECT_EQ(label("cycleLabel"), "循环时长（1 圈，ms）");
  // Row 1 is a quarter of the cycle, 2400 / 4 = 600, and row 4 the whole of it.
  EXPECT_EQ(label("conversionTime_1"), "600.00 ms");
  EXPECT_EQ(label("conversionTime_4"), "2400.00 ms");
  // One degree is 2400 / 360 = 6.67 ms, rounded to one decimal. The minute card gives it in ms
  // too, where minutes would be unreadably small.
  EXPECT_EQ(card("timeUnitCard_min")->footer(), "1° = 6.7 ms");
  EXPECT_TRUE(chipSelected("snapAngleChip_15"));
  EXPECT_FALSE(chipSelected("snapAngleChip_1"));
  EXPECT_EQ(textOf(dialog.get(), "cycleField"), "2400");
  EXPECT_EQ(controller.project().units, UnitSettings{});  // nothing before "应用"

  typeInto(dialog.get(), "cycleField", "3000");
  click(dialog.get(), "applyButton");
  const UnitSettings& u = controller.project().units;
  EXPECT_EQ(u.timeUnit, TimeUnit::ms);
  EXPECT_EQ(u.phaseUnit, PhaseUnit::percent);
  EXPECT_EQ(u.precision, 2);
  EXPECT_EQ(u.snapAngle, 15);
  // The chip's name carries 10 while the setting holds a thousandth of that, so the two must not
  // be compared directly.
  EXPECT_EQ(u.snapTime, 0.01);
  EXPECT_FALSE(u.autoSplitWrap);
  // The grid chip was not touched, so apply must carry its default through unchanged.
  EXPECT_TRUE(u.showGrid);
  EXPECT_EQ(controller.project().cycle.durationMs, 3000);
  EXPECT_EQ(controller.undoStack().size(), 1);
  // The units are no step of their own: undo takes back the cycle length only.
  controller.undo();
  EXPECT_EQ(controller.project().cycle.durationMs, 2400);
  EXPECT_EQ(controller.project().units.timeUnit, TimeUnit::ms);
}

// The status tells which change was reported last: the rename when the trimmed name differs,
// otherwise the cycle step. The single undo step in each case shows that a rename adds none of its
// own.
TEST_F(SettingsDialogTest, NameIsStoredTrimmedAndOnlyWhenItChanges) {
  struct Case {
    QString typed;
    QString stored;
    QString status;
  };
  // A name of blanks counts as no name and leaves the old one, just as a name equal to the stored
  // one does.
  const Case cases[] = {
      {"  压装线  ", "压装线", "项目名称已更新"},
      {"装配线节拍", "装配线节拍", "循环时长 2400 ms"},  // the same name: no rename
      {"   ", "装配线节拍", "循环时长 2400 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Loaded anew for each case, since the first one renames the project.
    load(Project::demo());
    open();
    typeInto(dialog.get(), "nameField", c.typed);
    click(dialog.get(), "applyButton");
    EXPECT_EQ(controller.project().name, c.stored);
    EXPECT_EQ(controller.status(), c.status);
    EXPECT_EQ(controller.undoStack().size(), 1);
  }
}

// These settings bypass the dialog's working copy: a click goes straight to the controller. They
// make the document dirty without an undo step, so neither cancel nor undo takes them back.
TEST_F(SettingsDialogTest, LaneAndAutosaveChoicesActAtOnceAndSurviveCancel) {
  open();
  click(dialog.get(), "keepEmptyLanesChip");
  EXPECT_FALSE(controller.project().keepEmptyLanes);
  // With the chip off, empty lanes are removed automatically, which is what the status text says.
  EXPECT_EQ(controller.status(), "已关闭：空泳道自动移除");
  EXPECT_FALSE(chipSelected("keepEmptyLanesChip"));

  click(dialog.get(), "autoSaveMinutesChip_30");
  EXPECT_EQ(controller.project().autoSaveMinutes, 30);
  EXPECT_EQ(controller.status(), "自动保存：每 30 分钟");
  EXPECT_TRUE(chipSelected("autoSaveMinutesChip_30"));
  EXPECT_FALSE(chipSelected("autoSaveMinutesChip_10"));
  click(dialog.get(), "autoSaveMinutesChip_30");  // the selected one changes nothing
  EXPECT_EQ(controller.status(), "自动保存：每 30 分钟");

  // Switching autosave off leaves the interval alone; the 30 minutes are still there after the
  // cancel below.
  click(dialog.get(), "autoSaveChip");
  EXPECT_FALSE(controller.project().autoSaveEnabled);
  EXPECT_EQ(controller.status(), "自动保存：已关闭");

  click(dialog.get(), "cancelButton");
  EXPECT_FALSE(controller.project().keepEmptyLanes);
  EXPECT_FALSE(controller.project().autoSaveEnabled);
  EXPECT_EQ(controller.project().autoSaveMinutes, 30);
  EXPECT_TRUE(controller.dirty());
  EXPECT_EQ(controller.undoStack().size(), 0);
}

// The nested dialog works on the same controller, so its confirmation stores the zones at once and
// the outer cancel has no hold on them.
TEST_F(SettingsDialogTest, ZonesChangedInTheNestedDialogStayAfterCancel) {
  ScriptedDialogHost host;
  // The scripted host takes the place of the real one, so the button press below runs the queued
  // answer instead of waiting for a user.
  ui::ScopedDialogHost scoped(host);
  // The user deletes the first zone in the real zone dialog and confirms it.
  host.documentAnswers.push_back([](AppController& c) {
    ui::PhaseZoneDialog zones(nullptr, c);
    zones.show();
    click(zones.row(0), "deleteButton");
    click(&zones, "okButton");
  });
  open();
  EXPECT_EQ(child<QPushButton>(dialog.get(), "phaseZonesButton")->text(), "编辑…（3）");
  click(dialog.get(), "phaseZonesButton");
  // Stops the test here if nothing was opened, because the next line reads the first entry.
  ASSERT_EQ(host.documentDialogs.size(), 1);
  EXPECT_EQ(host.documentDialogs[0], ui::DocumentDialog::phaseZones);
  // The count on the button has to be refreshed once the nested dialog is done: three zones
  // before, two now.
  EXPECT_EQ(child<QPushButton>(dialog.get(), "phaseZonesButton")->text(), "编辑…（2）");
  EXPECT_EQ(controller.status(), "相位分区已更新");

  click(dialog.get(), "cancelButton");
  ASSERT_EQ(controller.project().phaseZones.size(), 2);
  // With the first zone deleted, the former second one stands at index 0.
  EXPECT_EQ(controller.project().phaseZones[0].name, "加工相位");
  EXPECT_TRUE(controller.dirty());
  EXPECT_EQ(controller.undoStack().size(), 0);
}

}  // namespace
