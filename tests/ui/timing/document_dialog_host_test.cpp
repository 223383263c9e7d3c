// How screens reach the timing chart's dialogs: through the installed dialog host, which a test
// scripts, or the real one, which runs each dialog modally over the window; and where a popup
// opened from inside an enlarged dialog appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "document_dialog_support.h"
#include "scripted_dialog_host.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/timing/station_dialog.h"

namespace {

using namespace dialog_test;

using DocumentDialogHostTest = DocumentDialogTest;

TEST_F(DocumentDialogHostTest, ScreensOpenTheDialogsThroughTheInstalledHost) {
  ScriptedDialogHost host;
  ui::ScopedDialogHost scoped(host);
  // The entries line up in order with the three document dialogs opened below, so the one function
  // lands on the phase zone call.
  host.documentAnswers = {nullptr, nullptr,
                          [](AppController& c) { c.setPhaseZones({}, "相位分区已更新"); }};
  // Action dialogs draw on their own list: the editor for A2 takes the first entry, and the
  // dependency editor passes A3 as `a`, which gives the status A1→A3.
  host.actionAnswers = {nullptr, [](AppController& c, const Action& a) {
                          c.addDependency("A1", a.id, DepType::ss, 0);
                        }};
  ui::showSettingsDialog(&window, controller);
  ui::showStationDialog(&window, controller);
  ui::showPhaseZoneDialog(&window, controller);
  ui::showActionEditor(&window, controller, action("A2"));
  // Kept last, since the status checked at the end is the one this answer leaves; the phase zone
  // answer set a different one before it.
  ui::showDependencyEditor(&window, controller, action("A3"));
  EXPECT_EQ(host.documentDialogs,
            QList<ui::DocumentDialog>({ui::DocumentDialog::settings, ui::DocumentDialog::stations,
                                       ui::DocumentDialog::phaseZones}));
  ASSERT_EQ(host.actionDialogs.size(), 2);
  EXPECT_EQ(host.actionDialogs[0].which, ui::ActionDialog::edit);
  EXPECT_EQ(host.actionDialogs[0].actionId, "A2");
  EXPECT_EQ(host.actionDialogs[1].which, ui::ActionDialog::addDependency);
  EXPECT_EQ(host.actionDialogs[1].actionId, "A3");
  EXPECT_TRUE(controller.project().phaseZones.isEmpty());
  EXPECT_EQ(controller.status(), "添加依赖 A1→A3");
}

// The real host: the test presses a button from inside each dialog's own modal loop.
TEST_F(DocumentDialogHostTest, RealHostRunsEachDialogModallyUntilItCloses) {
  window.show();
  const auto press = [](const char* button) {
    // The real host blocks until its dialog closes, so the click has to be queued before the call.
    // A zero timer fires only once an event loop runs, here the dialog's own.
    QTimer::singleShot(0, [button] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
    });
  };
  ui::DialogHost& real = ui::qtDialogHost();
  press("okButton");
  real.documentDialog(&window, controller, ui::DocumentDialog::stations);
  EXPECT_EQ(controller.status(), "工位已更新（3 个）");
  press("okButton");
  real.documentDialog(&window, controller, ui::DocumentDialog::phaseZones);
  EXPECT_EQ(controller.status(), "相位分区已更新");
  press("applyButton");
  real.documentDialog(&window, controller, ui::DocumentDialog::settings);
  EXPECT_EQ(controller.status(), "循环时长 2400 ms");
  press("okButton");
  real.actionDialog(&window, controller, action("A1"), ui::ActionDialog::edit);
  EXPECT_EQ(controller.status(), "编辑 A1");
  // Cancelling must leave the status of the edit before it in place, which is why the same text is
  // expected twice.
  press("cancelButton");
  real.actionDialog(&window, controller, action("A1"), ui::ActionDialog::addDependency);
  EXPECT_EQ(controller.status(), "编辑 A1");
  // A total over all five dialogs, so a change in what one of them records shows up here.
  EXPECT_EQ(controller.undoStack().size(), 3);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DocumentDialogHostTest, RealColourMenuOpensBelowTheSwatchAndHandsBackTheChoice) {
  window.show();
  ui::StationDialog dialog(&window, controller);
  dialog.show();
  QWidget* swatch = dialog.row(1)->findChild<QWidget*>("colorSwatch");
  ASSERT_NE(swatch, nullptr);
  QPoint opened;
  // Capturing locals by reference works because the menu call below returns only after the menu
  // has closed, while they are still alive.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // Read before the click, which closes the menu.
    opened = menu->pos();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[4]).center());
  });
  EXPECT_EQ(ui::qtDialogHost().colorMenu(swatch, ui::paletteColors()), 0xFFF472B6);
  EXPECT_EQ(opened, swatch->mapToGlobal(QPoint(0, swatch->height() + 4)));
}

// Enlarged, the dialog's content sits in a graphics scene: its widgets' own window is the scene's
// content box, and their own mapToGlobal knows nothing of the enlargement.
TEST_F(DocumentDialogHostTest, PopupPointsFromAnEnlargedDialogGoThroughItsView) {
  // Both 2560 / 1920 and 1440 / 1080 give this factor, so width and height grow alike.
  window.resize(2560, 1440);  // 4/3
  window.show();
  ui::StationDialog dialog(&window, controller);
  dialog.show();
  QWidget* swatch = dialog.row(2)->findChild<QWidget*>("colorSwatch");
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(ui::hostWindow(swatch), &dialog);
  // Proves that the content really sits in a window of its own; without that, the mapping below
  // would not be put to the test.
  EXPECT_NE(swatch->window(), &dialog);
  // A point in unenlarged content coordinates. Scaled, (90, 60) becomes (120, 80) in the dialog,
  // and only then is it mapped to the screen.
  const QPoint inContent = swatch->mapTo(swatch->window(), QPoint(0, 30));
  const QPoint expected =
      dialog.mapToGlobal(QPoint(qRound(inContent.x() * 4 / 3.0), qRound(inContent.y() * 4 / 3.0)));
  const QPoint got = ui::globalPoint(swatch, QPoint(0, 30));
  // The distance is |dx| + |dy|, so rounding may shift each axis by one pixel.
  EXPECT_LE((got - expected).manhattanLength(), 2) << got.x() << "," << got.y();
}

}  // namespace
