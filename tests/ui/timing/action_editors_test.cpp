// The action and dependency editors against a real controller: the limits and fallbacks of a
// confirm, angles and times kept in step, values that must not be rounded or turn into NaN, and
// the links the dependency editor adds.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "document_dialog_support.h"
#include "ui/timing/action_editor_dialog.h"
#include "ui/timing/dependency_editor_dialog.h"

namespace {

using namespace dialog_test;

// --- Action editor -----------------------------------------------------------------------------

class ActionEditorTest : public DocumentDialogTest {
 protected:
  // Builds the dialog from the action as it stands now, so a test loads its document first and
  // opens afterwards. Opening again replaces the previous dialog.
  ui::ActionEditorDialog& open(const QString& id) {
    dialog = std::make_unique<ui::ActionEditorDialog>(&window, controller, action(id));
    dialog->show();
    return *dialog;
  }
  QString text(const char* name) { return textOf(dialog.get(), name); }
  void type(const char* name, const QString& t) { typeInto(dialog.get(), name, t); }
  // Presses OK and checks what every accepted edit leaves behind. Exactly one undo step is
  // expected, so a test that confirms more than once has to load a document before each further
  // confirm.
  void confirm(const QString& id) {
    click(dialog.get(), "okButton");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controller.status(), "编辑 " + id);
    EXPECT_EQ(controller.undoStack().size(), 1);
    EXPECT_TRUE(controller.dirty());
  }
  // A1 at `start` for `duration` in a cycle of `cycleMs` shown in `unit`.
  void loadA1(double start, double duration, double cycleMs = 2400, TimeUnit unit = TimeUnit::s) {
    // A1 is the first action of the project, and copyWith replaces only its two angles. Start and
    // duration are degrees, while the cycle is in milliseconds: 90 in a cycle of 1000 is 250 ms.
    load([&](Project& p) {
      p.cycle.durationMs = cycleMs;
      p.units.timeUnit = unit;
      p.actions.replace(0,
                        p.actions.at(0).copyWith({.startAngle = start, .durationAngle = duration}));
    });
  }

  // Members of a derived class are destroyed before those of its base, so the dialog goes before
  // anything the base fixture holds.
  std::unique_ptr<ui::ActionEditorDialog> dialog;
};

// A3 starts at 90° and lasts 70° in a cycle of 2400 ms. The times shown follow from that: 90 / 360
// × 2400 = 600 ms, or 0.600 s, and 70 / 360 × 2400 = 466.7 ms, or 0.467 s.
TEST_F(ActionEditorTest, ShowsTheActionInTheDocumentsUnits) {
  open("A3");
  EXPECT_EQ(dialog->windowTitle(), "编辑 A3");
  EXPECT_EQ(child<QLabel>(dialog.get(), "dialogTitle")->text(), "编辑 A3");
  EXPECT_EQ(text("nameField"), "伺服下压");
  EXPECT_EQ(text("driverField"), "伺服 M1");
  auto* stations = child<QComboBox>(dialog.get(), "stationBox");
  ASSERT_EQ(stations->count(), 3);
  EXPECT_EQ(stations->itemText(0), "ST1 上料工位");
  EXPECT_EQ(stations->currentText(), "ST2 加工工位");
  EXPECT_EQ(text("startField"), "90.0");
  EXPECT_EQ(text("durationField"), "70.0");
  EXPECT_EQ(text("startTimeField"), "0.600");
  EXPECT_EQ(text("durationTimeField"), "0.467");
  EXPECT_EQ(child<QLabel>(dialog.get(), "conversionHint")->text(),
            "角度与时间可互相换算：1 圈 = 2.400 s = 360°");
  const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
  const auto hasLabel = [&](const QString& t) {
    return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == t; });
  };
  // The time labels carry the document's unit, so they have to change with it just as the numbers
  // do.
  EXPECT_TRUE(hasLabel("起始时刻 (s)"));
  EXPECT_TRUE(hasLabel("持续时长 (s)"));
  ASSERT_EQ(dialog->swatches().size(), 8);
  EXPECT_TRUE(dialog->swatches()[2]->property("chosen").toBool());  // 0xFFFFD166
}

TEST_F(ActionEditorTest, ConfirmLimitsStartAndDuration) {
  struct Case {
    QString start, duration;
    double storedStart, storedDuration;
  };
  // Start is limited to 0 to 360 and duration to 5 to 360: 400 becomes 360, -10 becomes 0, 2
  // becomes 5 and 500 becomes 360. The last rows are about reading: a bare trailing or leading
  // point, surrounding spaces and an exponent are accepted, and ".5" is read as 0.5 before the
  // limit raises it to 5.
  const Case cases[] = {
      {"400", "60", 360, 60},       {"-10", "60", 0, 60},   {"360", "60", 360, 60},
      {"30", "2", 30, 5},           {"30", "500", 30, 360}, {"12.", ".5", 12, 5},
      {" 7.25 ", "1e2", 7.25, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.start + " / " + c.duration).toStdString());
    // A fresh document for each row keeps the undo stack at the one step that confirm() expects
    // and undoes the previous row's angles.
    load(Project::demo());
    open("A2");
    type("startField", c.start);
    type("durationField", c.duration);
    confirm("A2");
    EXPECT_EQ(action("A2").startAngle, c.storedStart);
    EXPECT_EQ(action("A2").durationAngle, c.storedDuration);
  }
}

// A start that cannot be read does not block OK: the other fields are stored and the start stays
// at 50. The time field keeps 50 / 360 × 2400 = 333 ms, shown as 0.333, so it does not follow the
// bad text.
TEST_F(ActionEditorTest, UnreadableStartKeepsTheOldOneAndItsTime) {
  open("A2");  // 50° of 2400 ms
  type("nameField", "定位");
  type("startField", "abc");
  EXPECT_EQ(text("startTimeField"), "0.333");
  EXPECT_TRUE(child<QLineEdit>(dialog.get(), "startField")->property("invalid").toBool());
  auto* hint = child<QLabel>(dialog.get(), "problemHint");
  // isVisibleTo asks whether the hint would show if the dialog does, so the answer does not depend
  // on the state of the windows above it.
  EXPECT_TRUE(hint->isVisibleTo(dialog.get()));
  EXPECT_EQ(hint->text(), "起始相位无法识别，确定时保留原值");
  confirm("A2");
  EXPECT_EQ(action("A2").startAngle, 50);
  EXPECT_EQ(action("A2").name, "定位");
}

// A cycle of 1000 ms shown in seconds with automatic precision.
TEST_F(ActionEditorTest, AnglesAndTimesFollowEachOther) {
  struct Case {
    const char* field;
    QString typed;
    const char* partner;
    QString partnerShows;
  };
  // One turn is 1000 ms here, so 500 ms is half a turn, 180°, and 45° is 125 ms. A suffix
  // overrides the document's unit, in either case and with or without a space. 0.5 min is 30
  // turns, 10800°, which the partner shows unlimited. Text that cannot be read leaves the partner
  // at its loaded value, 90.0 or 0.250.
  const Case cases[] = {
      {"startTimeField", "500ms", "startField", "180.0"},
      {"startTimeField", "0.5", "startField", "180.0"},  // no suffix: the document's unit
      {"startTimeField", "1 S", "startField", "360.0"},
      {"startTimeField", "0.5min", "startField", "10800.0"},  // not limited while typing
      {"startTimeField", "x", "startField", "90.0"},
      {"durationTimeField", "125 ms", "durationField", "45.0"},
      {"startField", "45", "startTimeField", "0.125"},
      {"durationField", "36", "durationTimeField", "0.100"},
      {"durationField", "zz", "durationTimeField", "0.250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    loadA1(90, 90, 1000, TimeUnit::s);
    open("A1");
    EXPECT_EQ(text("startTimeField"), "0.250");
    type(c.field, c.typed);
    EXPECT_EQ(text(c.field), c.typed);  // the field typed in is never rewritten
    EXPECT_EQ(text(c.partner), c.partnerShows);
  }
}

// The fields show one decimal, or the unit's decimals; a confirm must not store that rounding
// for an angle the user did not type.
TEST_F(ActionEditorTest, AnglesNotTypedAreStoredExactly) {
  // Both angles have more decimals than the fields show, so reading the fields back on OK would
  // store 12.3 and 45.7.
  loadA1(12.345, 45.678, 1000);
  open("A1");
  EXPECT_EQ(text("startField"), "12.3");
  EXPECT_EQ(text("durationField"), "45.7");
  type("nameField", "上料 1");
  confirm("A1");
  EXPECT_EQ(action("A1").startAngle, 12.345);
  EXPECT_EQ(action("A1").durationAngle, 45.678);

  // 333 ms of 1000 is 119.88°, shown as 119.9. The stored angle must come from the typed time and
  // not from the rounded text in the angle field.
  loadA1(0, 45, 1000);
  open("A1");
  type("startTimeField", "333ms");
  EXPECT_EQ(text("startField"), "119.9");
  confirm("A1");
  // Compared with a small tolerance because the same conversion done in another order may differ
  // in the last bits.
  EXPECT_DOUBLE_EQ(action("A1").startAngle, 333.0 / 1000 * 360);

  // What the user types in the angle field is what counts.
  loadA1(0, 45, 1000);
  // The typed angle equals the text already shown, yet it must now win over the 119.88 derived
  // from the time. The editor therefore has to tell a typed field from one it filled in itself,
  // and the last one typed counts.
  open("A1");
  type("startTimeField", "333ms");
  type("startField", "119.9");
  confirm("A1");
  EXPECT_EQ(action("A1").startAngle, 119.9);
}

// Every ordering comparison with NaN is false, so a limit written as two plain comparisons lets it
// through. Both angles must end at their lower limits, 0 and 5.
TEST_F(ActionEditorTest, AngleThatIsNoNumberNeverPassesTheLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  loadA1(nan, nan);
  open("A1");
  confirm("A1");
  EXPECT_EQ(action("A1").startAngle, 0);
  EXPECT_EQ(action("A1").durationAngle, 5);
  EXPECT_NO_THROW(controller.project().encode());  // the file writer refuses NaN
}

TEST_F(ActionEditorTest, TextsStationAndColour) {
  open("A1");
  // A name of spaces only falls back to the old one, whereas an empty driver is a valid value and
  // is stored as empty.
  type("nameField", "   ");
  type("driverField", "");
  child<QComboBox>(dialog.get(), "stationBox")->setCurrentIndex(2);
  // Choosing a colour moves the mark from the old swatch to the new one and takes effect in the
  // document on OK.
  tap(dialog->swatches()[5]);
  EXPECT_EQ(dialog->color(), 0xFFA78BFA);
  EXPECT_TRUE(dialog->swatches()[5]->property("chosen").toBool());
  EXPECT_FALSE(dialog->swatches()[0]->property("chosen").toBool());
  confirm("A1");
  const Action& a = action("A1");
  EXPECT_EQ(a.name, "上料");
  EXPECT_EQ(a.driver, "");
  EXPECT_EQ(a.stationId, "ST3");
  EXPECT_EQ(a.color, 0xFFA78BFA);
  // The angle fields were left alone, so the confirm must hand back both angles unchanged.
  EXPECT_EQ(a.startAngle, 0);
  EXPECT_EQ(a.durationAngle, 45);
}

TEST_F(ActionEditorTest, CancelChangesNothing) {
  // A copy taken before the dialog opens, to compare the project with after the cancel.
  const Project before = controller.project();
  open("A1");
  type("startField", "200");
  click(dialog.get(), "cancelButton");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(action("A1").startAngle, 0);
  expectUntouched(before);
}

TEST(FmtMs, WritesTheDocumentsUnitWithItsPrecision) {
  struct Case {
    TimeUnit unit;
    qint64 precision;
    double ms;
    QString text;
  };
  // A precision of -1 picks the decimals by unit: none for ms, three for s, four for min, so 600
  // ms reads 600, 0.600 or 0.0100. A set precision replaces that and rounds: 650 ms is 0.65 s,
  // which one decimal shows as 0.7.
  const Case cases[] = {
      {TimeUnit::ms, -1, 600.4, "600"},   {TimeUnit::s, -1, 600, "0.600"},
      {TimeUnit::min, -1, 600, "0.0100"}, {TimeUnit::s, 1, 650, "0.7"},
      {TimeUnit::ms, 2, 12.5, "12.50"},
  };
  for (const Case& c : cases) {
    UnitSettings u;
    u.timeUnit = c.unit;
    u.precision = c.precision;
    EXPECT_EQ(ui::fmtMs(u, c.ms), c.text);
  }
}

// --- Dependency editor -------------------------------------------------------------------------

class DependencyEditorTest : public DocumentDialogTest {
 protected:
  // The id names the action that receives the link; the predecessor is picked in the dialog.
  ui::DependencyEditorDialog& open(const QString& id) {
    dialog = std::make_unique<ui::DependencyEditorDialog>(&window, controller, action(id));
    dialog->show();
    return *dialog;
  }
  QComboBox* box(const char* name) { return child<QComboBox>(dialog.get(), name); }
  // Indexes count the entries of the box. The edited action is left out of the predecessors, so
  // for A5 index 3 is A4, while for A3 index 2 is already A4.
  void choose(const char* name, int index) { box(name)->setCurrentIndex(index); }

  std::unique_ptr<ui::DependencyEditorDialog> dialog;
};

TEST_F(DependencyEditorTest, OffersTheOtherActionsAndTheFourKinds) {
  open("A3");
  EXPECT_EQ(dialog->windowTitle(), "为 A3 添加前置依赖");
  QComboBox* from = box("predecessorBox");
  ASSERT_EQ(from->count(), 4);
  EXPECT_EQ(from->itemText(0), "A1 上料");
  EXPECT_EQ(from->itemText(2), "A4 超声焊接");
  // No predecessor is preselected, so the user has to pick one before a link can be added; the
  // kind, in contrast, starts at FS.
  EXPECT_EQ(from->currentIndex(), -1);
  QComboBox* kinds = box("typeBox");
  ASSERT_EQ(kinds->count(), 4);
  EXPECT_EQ(kinds->itemText(0), "FS 完成-启动（严格顺序）");
  EXPECT_EQ(kinds->itemText(1), "SS 起始-起始（并行重叠）");
  EXPECT_EQ(kinds->itemText(2), "FF 完成-完成");
  EXPECT_EQ(kinds->itemText(3), "SF 起始-完成");
  EXPECT_EQ(kinds->currentIndex(), 0);
  EXPECT_EQ(textOf(dialog.get(), "offsetField"), "0");
}

TEST_F(DependencyEditorTest, AddWithoutAPredecessorStaysOpen) {
  const Project before = controller.project();
  open("A5");
  // With no predecessor there is no link to make: the dialog stays open for the choice, and A5
  // keeps the one link it had.
  click(dialog.get(), "addButton");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(action("A5").deps.size(), 1);
  expectUntouched(before);
}

TEST_F(DependencyEditorTest, OffsetIsReadOrZeroAndAlwaysFinite) {
  struct Case {
    QString text;
    bool pasted;
    double offset;
    bool hinted;
  };
  // An offset that cannot be read, an empty one included, counts as 0 and shows the hint, but does
  // not stop the add. 1e400 is beyond the range of a double, and "nan" and "inf" are words some
  // number parsers accept; none of them may reach the document.
  const Case cases[] = {
      {"x", false, 0, true},     {"-15.5", false, -15.5, false}, {" .5 ", false, 0.5, false},
      {"12.", false, 12, false}, {"1e400", true, 0, true},       {"nan", false, 0, true},
      {"inf", false, 0, true},   {"", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    load(Project::demo());
    open("A5");
    choose("predecessorBox", 0);  // A1
    choose("typeBox", 1);         // SS
    if (c.pasted) {
      pasteInto(dialog.get(), "offsetField", c.text);
    } else {
      typeInto(dialog.get(), "offsetField", c.text);
    }
    EXPECT_EQ(child<QLabel>(dialog.get(), "offsetHint")->isVisibleTo(dialog.get()), c.hinted);
    click(dialog.get(), "addButton");
    EXPECT_FALSE(dialog->isVisible());
    const Action& a5 = action("A5");
    // A5 comes with one link, from A4, so the new one makes two and stands last.
    ASSERT_EQ(a5.deps.size(), 2);
    EXPECT_EQ(a5.deps.last(), (Dependency{"A1", "A5", DepType::ss, c.offset, 0}));
    EXPECT_EQ(controller.status(), "添加依赖 A1→A5");
    EXPECT_EQ(controller.undoStack().size(), 1);
    EXPECT_TRUE(controller.dirty());
  }
}

// A pair of actions has at most one link. The first add gives A4 then A1; adding A4 again removes
// its old FS link and appends the FF one, which leaves A1 then A4.
TEST_F(DependencyEditorTest, AddingALinkAgainReplacesItAtTheEnd) {
  open("A5");  // A5 has FS from A4
  choose("predecessorBox", 0);
  click(dialog.get(), "addButton");
  // Adding closed the first dialog, so a new one is opened on A5 as it is now, with both links.
  open("A5");
  choose("predecessorBox", 3);  // A4
  choose("typeBox", 2);         // FF
  typeInto(dialog.get(), "offsetField", "5");
  click(dialog.get(), "addButton");
  EXPECT_EQ(action("A5").deps,
            QList<Dependency>({{"A1", "A5", DepType::fs, 0, 0}, {"A4", "A5", DepType::ff, 5, 0}}));
  EXPECT_EQ(controller.status(), "添加依赖 A4→A5");
  // Nothing is loaded between the two adds, so each leaves its own undo step.
  EXPECT_EQ(controller.undoStack().size(), 2);
}

TEST_F(DependencyEditorTest, CancelChangesNothing) {
  const Project before = controller.project();
  open("A5");
  // With a predecessor chosen the link could be added, so the cancel is what keeps it out.
  choose("predecessorBox", 0);
  click(dialog.get(), "cancelButton");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(action("A5").deps.size(), 1);
  expectUntouched(before);
}

}  // namespace
