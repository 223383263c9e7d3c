// The station and phase-zone dialogs against a real controller: the lists they hand back on
// "确定", the ids and colours of new stations, where a deleted station's actions go, and how the
// zone rows read, keep and refill their fields.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "document_dialog_support.h"
#include "scripted_dialog_host.h"
#include "ui/timing/phase_zone_dialog.h"
#include "ui/timing/station_dialog.h"

namespace {

using namespace dialog_test;

Station station(const char* id, const char* name, qint64 order, quint32 color) {
  return Station{QString::fromUtf8(id), QString::fromUtf8(name), order, color};
}

// Keeps the list order, so a comparison checks the sequence as well as the membership.
QStringList idsOf(const QList<Station>& stations) {
  QStringList ids;
  for (const Station& s : stations) ids << s.id;
  return ids;
}

// --- Stations ----------------------------------------------------------------------------------

class StationDialogTest : public DocumentDialogTest {
 protected:
  // Opens on the stations the controller holds at this moment, so a case has to load its project
  // first.
  ui::StationDialog& open() {
    dialog = std::make_unique<ui::StationDialog>(&window, controller);
    dialog->show();
    return *dialog;
  }
  // Looks the row up by position on each call. After a move or a deletion the same index may stand
  // for another station.
  QWidget* row(qsizetype i) { return dialog->row(i); }
  QString count() { return child<QLabel>(dialog.get(), "stationCount")->text(); }

  std::unique_ptr<ui::StationDialog> dialog;
};

// The id search starts at the number of stations plus one and counts up until an id is free; the
// name takes that first number without a search. With ST2 and ST3 present it starts at 3, finds
// ST3 taken and gives ST4, while the name stays 工位 3.
TEST_F(StationDialogTest, NewStationTakesTheFirstFreeIdFromTheCountOn) {
  struct Case {
    const char* what;
    QList<Station> stations;
    QString id, name;
    quint32 color;
  };
  // The colour goes by the number of stations and not by the id: the first two cases both end at
  // ST4 but get different colours.
  const Case cases[] = {
      {"ST1 to ST3",
       {station("ST1", "a", 0, 0), station("ST2", "b", 1, 0), station("ST3", "c", 2, 0)},
       "ST4",
       "工位 4",
       0xFFFF8A5C},
      {"ST2 and ST3: the search starts at 3",
       {station("ST2", "b", 0, 0), station("ST3", "c", 1, 0)},
       "ST4",
       "工位 3",
       0xFFFFD166},
      {"ST7 alone", {station("ST7", "g", 0, 0)}, "ST2", "工位 2", 0xFF7BD88F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load([&](Project& p) { p.stations = c.stations; });
    open();
    click(dialog.get(), "addButton");
    const Station& added = dialog->stations().last();
    EXPECT_EQ(added.id, c.id);
    EXPECT_EQ(added.name, c.name);
    EXPECT_EQ(added.color, c.color);
    // A new station goes to the end, so its order is the former count.
    EXPECT_EQ(added.order, c.stations.size());
    EXPECT_EQ(count(), QString("共 %1 个工位").arg(c.stations.size() + 1));
  }
}

// The deleted station's actions must go to the first station: a newcomer that took the deleted
// id would silently inherit them.
TEST_F(StationDialogTest, StationAddedAfterADeletionNeverTakesAnIdOfTheDocument) {
  open();  // ST1, ST2, ST3; A5 stands on ST3
  click(row(2), "deleteButton");
  click(dialog.get(), "addButton");
  // Two stations are left, so the search starts at ST3. That id is free in the dialog's list but
  // still belongs to the document, and the search has to pass over it too.
  EXPECT_EQ(idsOf(dialog->stations()), QStringList({"ST1", "ST2", "ST4"}));
  click(dialog.get(), "okButton");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(idsOf(controller.project().stations), QStringList({"ST1", "ST2", "ST4"}));
  EXPECT_EQ(action("A5").stationId, "ST1");
  EXPECT_EQ(controller.status(), "工位已更新（3 个）");
  // The deletion, the addition and the action's move to another station are stored as one step, so
  // a single undo covers them.
  EXPECT_EQ(controller.undoStack().size(), 1);
  EXPECT_TRUE(controller.dirty());
}

TEST_F(StationDialogTest, RowsFollowTheirStationAndConfirmNumbersTheOrder) {
  open();
  typeInto(row(0), "nameField", "  上料区 ");
  click(row(0), "downButton");
  EXPECT_EQ(textOf(row(1), "nameField"), "  上料区 ");  // the row moved with what was typed
  EXPECT_EQ(child<QLabel>(row(1), "idBadge")->text(), "ST1");
  EXPECT_EQ(textOf(row(0), "nameField"), "加工工位");
  // The order is now ST2, ST1, ST3; moving the third row up gives ST2, ST3, ST1.
  click(row(2), "upButton");
  EXPECT_EQ(idsOf(dialog->stations()), QStringList({"ST2", "ST3", "ST1"}));

  // The ends of the list cannot move past it.
  EXPECT_FALSE(child<QToolButton>(row(0), "upButton")->isEnabled());
  EXPECT_FALSE(child<QToolButton>(row(2), "downButton")->isEnabled());
  EXPECT_TRUE(child<QToolButton>(row(1), "upButton")->isEnabled());

  click(dialog.get(), "okButton");
  const QList<Station>& stored = controller.project().stations;
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(idsOf(stored), QStringList({"ST2", "ST3", "ST1"}));
  // The stored name is trimmed, although the field still showed its blanks.
  EXPECT_EQ(stored[2].name, "上料区");
  // The moves leave the old order values out of step with the list, so confirm has to number them
  // from 0 by position.
  for (qsizetype i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].order, i);
  EXPECT_EQ(controller.undoStack().size(), 1);
}

TEST_F(StationDialogTest, BlankNameKeepsTheLastNameAndTheLastStationCannotGo) {
  open();
  typeInto(row(1), "nameField", "压装");
  typeInto(row(1), "nameField", "   ");
  // The blank text falls back to the last usable text typed, not to the name the station had when
  // the dialog opened.
  EXPECT_EQ(dialog->stations()[1].name, "压装");
  click(row(2), "deleteButton");
  click(row(1), "deleteButton");
  auto* last = child<QToolButton>(row(0), "deleteButton");
  EXPECT_FALSE(last->isEnabled());
  EXPECT_EQ(last->toolTip(), "至少保留一个工位");
  // Called directly, past the disabled button: the method itself also has to refuse the last
  // station.
  dialog->deleteStation("ST1");
  EXPECT_EQ(dialog->stations().size(), 1);
  EXPECT_EQ(count(), "共 1 个工位");
}

TEST_F(StationDialogTest, SwatchOpensTheColourMenuAndItsChoiceIsStored) {
  ScriptedDialogHost host;
  ui::ScopedDialogHost scoped(host);
  // The answers are used in order; nullopt stands for a menu closed without a choice.
  host.colorAnswers = {std::nullopt, 0xFFA78BFA};
  open();
  click(row(1), "colorSwatch");  // dismissed
  EXPECT_EQ(dialog->stations()[1].color, 0xFFFFD166);
  click(row(1), "colorSwatch");
  ASSERT_EQ(host.colorMenus.size(), 2);
  EXPECT_EQ(host.colorMenus[0].size(), 8);
  // Entry 3 of the offered palette is the colour a fourth station is given in the test of new
  // stations.
  EXPECT_EQ(host.colorMenus[0][3], 0xFFFF8A5C);
  click(dialog.get(), "okButton");
  EXPECT_EQ(controller.project().stations[1].color, 0xFFA78BFA);
}

TEST_F(StationDialogTest, CancelDropsEveryChange) {
  const Project before = controller.project();
  open();
  click(dialog.get(), "addButton");
  click(row(0), "deleteButton");
  // The deletion moved the rows up, so this renames the former second station. Together the steps
  // cover adding, deleting and editing.
  typeInto(row(0), "nameField", "新名");
  click(dialog.get(), "cancelButton");
  EXPECT_FALSE(dialog->isVisible());
  expectUntouched(before);
}

// The alpha byte is left out of the text, so 0xFF4CC9F0 reads #4CC9F0, while value() still returns
// the full colour.
TEST(ColorMenu, ItemsShowTheUpperCaseHexOfEachColour) {
  ui::ColorMenu menu(nullptr, {0xFF4CC9F0, 0xFFA78BFA});
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "#4CC9F0");
  EXPECT_EQ(actions[1]->text(), "#A78BFA");
  EXPECT_FALSE(actions[0]->icon().isNull());
  // popup() returns at once where exec() would block, so the test can go on to measure and click
  // the items.
  menu.popup(QPoint(100, 100));
  EXPECT_EQ(menu.actionGeometry(actions[0]).height(), 36);
  // actionGeometry() is in the menu's own coordinates, which is what mouseClick() expects for this
  // widget.
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(actions[1]).center());
  EXPECT_EQ(menu.value(), 0xFFA78BFA);
}

// --- Phase zones ---------------------------------------------------------------------------------

class PhaseZoneDialogTest : public DocumentDialogTest {
 protected:
  ui::PhaseZoneDialog& open() {
    dialog = std::make_unique<ui::PhaseZoneDialog>(&window, controller);
    dialog->show();
    return *dialog;
  }
  QWidget* row(qsizetype i) { return dialog->row(i); }
  // The row's three field texts, joined.
  QString rowText(qsizetype i) {
    // The texts are joined as they stand and not as numbers, so a field left at 12. can be told
    // from one refilled with 12.
    return textOf(row(i), "nameField") + " " + textOf(row(i), "startField") + "–" +
           textOf(row(i), "endField");
  }
  // The common ending of the tests that store. It also runs for entries that left the zones as
  // they were, so the status and the dirty flag are expected even when nothing differs.
  void confirm() {
    click(dialog.get(), "okButton");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controller.status(), "相位分区已更新");
    EXPECT_TRUE(controller.dirty());
    EXPECT_EQ(controller.undoStack().size(), 0);  // zones are no undo step
  }

  std::unique_ptr<ui::PhaseZoneDialog> dialog;
};

TEST_F(PhaseZoneDialogTest, DeletingTheMiddleZoneLeavesTheOtherTwo) {
  // The zones touch each other and have distinct names, so removing the wrong row or shifting a
  // bound shows up in the texts.
  load([](Project& p) { p.phaseZones = {{"A", 0, 10}, {"B", 10, 20.5}, {"C", 20.5, 30}}; });
  open();
  click(row(1), "deleteButton");
  // row() gives null past the end, which is how the tests see how many rows are left.
  EXPECT_EQ(dialog->row(2), nullptr);
  EXPECT_EQ(rowText(0), "A 0–10");
  EXPECT_EQ(rowText(1), "C 20.5–30");
  confirm();
  EXPECT_EQ(controller.project().phaseZones, QList<PhaseZone>({{"A", 0, 10}, {"C", 20.5, 30}}));
}

TEST_F(PhaseZoneDialogTest, RestoreDefaultsRefillsEditedRows) {
  // Four zones, as many as the defaults have, so the number of rows does not change and the edited
  // fields themselves have to be refilled.
  load([](Project& p) { p.phaseZones = {{"a", 1, 2}, {"b", 3, 4}, {"c", 5, 6}, {"d", 7, 8}}; });
  open();
  typeInto(row(0), "nameField", "改过");
  typeInto(row(3), "startField", "77.25");
  click(dialog.get(), "defaultsButton");
  const QStringList shown = {"分区 1 0–90", "分区 2 90–180", "分区 3 180–270", "分区 4 270–360"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rowText(i), shown[i]);
  confirm();
  EXPECT_EQ(controller.project().phaseZones, defaultPhaseZones());
}

TEST_F(PhaseZoneDialogTest, RowEditsReadEachFieldAndKeepWhatDoesNotRead) {
  struct Case {
    const char* what;
    const char* field;
    QString typed;
    PhaseZone stored;  // from the first zone "上料相位" 0–70
    bool invalid;
  };
  // Angles are stored as they read, with no clamping or wrapping, so 420 and -15 stay. Text
  // without a finite value marks the field invalid and keeps the former angle. A blank name is
  // replaced by 相位分区, unlike a blank station name, which keeps the last one.
  const Case cases[] = {
      {"trailing point", "startField", "12.", {"上料相位", 12, 70}, false},
      {"past the cycle end", "endField", "420", {"上料相位", 0, 420}, false},
      {"negative", "startField", "-15", {"上料相位", -15, 70}, false},
      {"exponent", "endField", "1.2e2", {"上料相位", 0, 120}, false},
      {"letters", "endField", "abc", {"上料相位", 0, 70}, true},
      {"pasted, too large to be a number", "startField", "1e400", {"上料相位", 0, 70}, true},
      {"blank name", "nameField", "  ", {"相位分区", 0, 70}, false},
      {"name trimmed", "nameField", " 进料 ", {"进料", 0, 70}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(Project::demo());
    open();
    // Typed key by key, "1e400" would pass through 1e40 on its way.
    if (QString(c.what).startsWith("pasted")) {
      // Pasting is a single edit, so 0 is still the last value that read. Typed, the 1e40 on the
      // way would have been taken and then kept.
      pasteInto(row(0), c.field, c.typed);
    } else {
      typeInto(row(0), c.field, c.typed);
    }
    EXPECT_EQ(textOf(row(0), c.field), c.typed);  // typing never rewrites the field
    EXPECT_EQ(child<QLineEdit>(row(0), c.field)->property("invalid").toBool(), c.invalid);
    // An invalid field does not hold the confirmation back: the dialog closes and stores the last
    // value that read.
    confirm();
    EXPECT_EQ(controller.project().phaseZones[0], c.stored);
  }
}

// A row is rewritten only when it comes to show another zone. Rewriting on each change would turn
// a half-typed 12. into 12 under the user's cursor.
TEST_F(PhaseZoneDialogTest, OnlyRowsWhoseZoneMovedAreRefilled) {
  load([](Project& p) { p.phaseZones = {{"A", 0, 10}, {"B", 10, 20}, {"C", 300, 420}}; });
  open();
  typeInto(row(2), "startField", "12.");
  click(dialog.get(), "addButton");  // appended: the rows above keep their texts
  EXPECT_EQ(rowText(2), "C 12.–420");
  EXPECT_EQ(rowText(3), "新分区 0–30");
  click(row(0), "deleteButton");  // every row below now shows another zone
  // C moved from row 2 to row 1, so its field is filled from the stored 12 and the typed point is
  // gone.
  EXPECT_EQ(rowText(1), "C 12–420");
  EXPECT_EQ(rowText(2), "新分区 0–30");
  confirm();
  EXPECT_EQ(controller.project().phaseZones,
            QList<PhaseZone>({{"B", 10, 20}, {"C", 12, 420}, {"新分区", 0, 30}}));
}

TEST_F(PhaseZoneDialogTest, EmptyListShowsItsNoteAndIsStored) {
  open();
  auto* note = child<QLabel>(dialog.get(), "emptyText");
  EXPECT_FALSE(note->isVisibleTo(dialog.get()));
  // Row 0 each time, because the remaining rows move up after a deletion.
  for (int i = 0; i < 3; ++i) click(row(0), "deleteButton");
  EXPECT_EQ(dialog->row(0), nullptr);
  EXPECT_TRUE(note->isVisibleTo(dialog.get()));
  EXPECT_EQ(note->text(), "暂无分区，点击下方「添加分区」");
  confirm();
  // An empty list is a valid result; the defaults are not put back in its place.
  EXPECT_TRUE(controller.project().phaseZones.isEmpty());
}

TEST_F(PhaseZoneDialogTest, CancelDropsEveryChange) {
  const Project before = controller.project();
  open();
  click(dialog.get(), "addButton");
  typeInto(row(0), "endField", "99");
  click(dialog.get(), "cancelButton");
  expectUntouched(before);
}

TEST(ZoneAngleText, WholeNumbersWithoutDecimalsOthersInTheShortestForm) {
  EXPECT_EQ(ui::zoneAngleText(90), "90");
  // Negative zero equals zero but carries a sign, which must not reach the field.
  EXPECT_EQ(ui::zoneAngleText(-0.0), "0");
  EXPECT_EQ(ui::zoneAngleText(12.5), "12.5");
  // The sum is not the double nearest to 0.3, so even its shortest exact text needs all these
  // digits. Rounding it would show an angle other than the stored one.
  EXPECT_EQ(ui::zoneAngleText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(ui::zoneAngleText(420), "420");
}

}  // namespace
