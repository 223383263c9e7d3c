// The canvas's keys in the real workspace: F8, F10, Escape and Backspace reach the architecture
// canvas wherever the keyboard went in the window, after a click on the toolbar or a panel and
// after a dialog or menu opened with the mouse, as Ctrl+Z and F3 do.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "persistence/storage.h"
#include "state/app_controller.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/arch/arch_right_body.h"
#include "ui/arch/arch_view.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/toolbar.h"

namespace {

QWidget* openOne() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::activeModalWidget();
}

// The workspace in the architecture module in a real, active window with the real dialogs.
class ArchKeysShellTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    controller.newProject();
    controller.setAppMode(AppMode::architecture);
    ArchShape s;
    s.id = QStringLiteral("S1");
    s.rect = geom::Rect::fromLTWH(200, 200, 160, 80);
    controller.addArchShape(s);
    window = std::make_unique<QWidget>();
    window->resize(1600, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new ui::AppShell(controller, window.get());
    layout->addWidget(shell);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    canvas = shell->findChild<ArchView*>(QStringLiteral("archCanvas"));
    ASSERT_NE(canvas, nullptr);
  }
  void TearDown() override {
    window.reset();
    Storage::instance().resetForTests();
  }

  // A key as the system delivers it: to the widget that has the keyboard.
  void press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard";
    QTest::keyClick(target, key);
    QCoreApplication::processEvents();
  }
  // Runs `openIt`, which opens a dialog or menu and waits in it; once it is up, Escape closes it.
  void openAndEscape(const std::function<void()>& openIt) {
    bool closed = false;
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> up = openOne();
      ASSERT_NE(up, nullptr) << "nothing opened";
      QTest::keyClick(up, Qt::Key_Escape);
      closed = true;
    });
    openIt();
    QCoreApplication::processEvents();
    ASSERT_TRUE(closed);
    ASSERT_EQ(openOne(), nullptr) << "still open";
  }
  ui::SegmentButton* toolButton(ArchTool tool) const {
    for (auto* b : shell->findChildren<ui::SegmentButton*>()) {
      if (b->property("tool").toInt() == static_cast<int>(tool)) return b;
    }
    return nullptr;
  }

  QTemporaryDir data;
  AppController controller;
  std::unique_ptr<QWidget> window;
  ui::AppShell* shell = nullptr;
  ArchView* canvas = nullptr;
};

}  // namespace

TEST_F(ArchKeysShellTest, TheCanvasKeysWorkAfterAClickOnTheToolbarOrAPanelAndAfterEveryDialog) {
  const struct {
    const char* what;
    std::function<void(ArchKeysShellTest&)> act;
  } cases[] = {
      {"a click on the toolbar's select tool",
       [](ArchKeysShellTest& t) {
         QTest::mouseClick(t.toolButton(ArchTool::select), Qt::LeftButton);
       }},
      {"a click on the toolbar's pen tool and back on select",
       [](ArchKeysShellTest& t) {
         QTest::mouseClick(t.toolButton(ArchTool::pen), Qt::LeftButton);
         QTest::mouseClick(t.toolButton(ArchTool::select), Qt::LeftButton);
       }},
      {"a click on the right panel",
       [](ArchKeysShellTest& t) {
         QTest::mouseClick(t.shell->archRightBody(), Qt::LeftButton, {}, QPoint(6, 6));
       }},
      {"a click on the left panel",
       [](ArchKeysShellTest& t) {
         QTest::mouseClick(t.shell->archLeftBody(), Qt::LeftButton, {}, QPoint(6, 6));
       }},
      {"the right panel's text dialog",
       [](ArchKeysShellTest& t) {
         t.openAndEscape([&] {
           QTest::mouseClick(t.shell->archRightBody()->editTextButton(), Qt::LeftButton);
         });
       }},
      {"the help centre from the toolbar",
       [](ArchKeysShellTest& t) {
         t.openAndEscape([&] {
           QTest::mouseClick(t.shell->toolbar()->findChild<QAbstractButton*>("helpButton"),
                             Qt::LeftButton);
         });
       }},
      {"the export menu from the toolbar",
       [](ArchKeysShellTest& t) {
         t.openAndEscape([&] {
           for (QAbstractButton* b : t.shell->toolbar()->findChildren<QAbstractButton*>()) {
             if (QString::fromLatin1(b->metaObject()->className()).endsWith("ExportButton")) {
               QTest::mouseClick(b, Qt::LeftButton);
               return;
             }
           }
           ADD_FAILURE() << "no export button";
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The canvas has the keyboard, S1 is selected; then the user goes elsewhere with the mouse.
    canvas->setFocus(Qt::MouseFocusReason);
    controller.selectArch(QStringLiteral("S1"));
    QCoreApplication::processEvents();
    c.act(*this);
    ASSERT_EQ(controller.archSelection(), QStringList{"S1"});
    ASSERT_NE(QApplication::focusWidget(), canvas) << "the keyboard stayed on the canvas";

    const bool ortho = controller.archOrtho(), polar = controller.archPolar();
    press(Qt::Key_F8);
    EXPECT_NE(controller.archOrtho(), ortho) << "F8";
    press(Qt::Key_F10);
    EXPECT_NE(controller.archPolar(), polar) << "F10";
    press(Qt::Key_Escape);
    EXPECT_TRUE(controller.archSelection().isEmpty()) << "Escape";
    controller.selectArch(QStringLiteral("S1"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(controller.project().arch.shapeById(QStringLiteral("S1")), nullptr) << "Backspace";
    if (!controller.project().arch.shapeById(QStringLiteral("S1"))) controller.undo();
    ASSERT_NE(controller.project().arch.shapeById(QStringLiteral("S1")), nullptr);
  }
}

// Typing in place keeps its keys: Backspace takes a character from the text being typed, not the
// shape.
TEST_F(ArchKeysShellTest, BackspaceWhileTypingInPlaceTakesACharacterNotTheShape) {
  controller.selectArch(QStringLiteral("S1"));
  const ArchDoc& d = controller.project().arch;
  const QPoint middle(int(280 * d.zoom + d.panX), int(240 * d.zoom + d.panY));
  // Two clicks in quick succession: a double click.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, middle);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, middle);
  QCoreApplication::processEvents();
  ASSERT_TRUE(canvas->isEditing());
  ASSERT_EQ(QApplication::focusWidget(), canvas->editorField());
  QTest::keyClicks(canvas->editorField(), QStringLiteral("ab"));
  press(Qt::Key_Backspace);
  EXPECT_EQ(canvas->editorField()->toPlainText(), QStringLiteral("a"));
  ASSERT_NE(controller.project().arch.shapeById(QStringLiteral("S1")), nullptr);
}
