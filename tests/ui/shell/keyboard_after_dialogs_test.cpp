// The keyboard after a real dialog or popup menu: whichever way it was opened (a key, a toolbar
// button, a panel button) and closed, the next key goes to the workspace again without a click.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "persistence/storage.h"
#include "state/app_controller.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/arch/arch_right_body.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/toolbar.h"

namespace {

// The dialog or menu open now: a popup above any dialog.
QWidget* openOne() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::activeModalWidget();
}

// The workspace in a real window with the real dialogs: nothing is scripted.
class KeyboardAfterDialogs : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
  }
  void TearDown() override {
    window.reset();
    Storage::instance().resetForTests();
  }

  void open(AppMode mode) {
    window.reset();
    controller = std::make_unique<AppController>();
    controller->newProject();
    controller->setAppMode(mode);
    if (mode == AppMode::architecture) {
      ArchShape s;
      s.id = QStringLiteral("S1");
      s.type = ArchShapeType::rect;
      s.rect = geom::Rect::fromLTWH(200, 200, 160, 80);
      controller->addArchShape(s);
      controller->selectArch(QStringLiteral("S1"));
    }
    window = std::make_unique<QWidget>();
    window->resize(1600, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new ui::AppShell(*controller, window.get());
    layout->addWidget(shell);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  // A key as the system delivers it: to the widget that has the keyboard, wherever that is.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) {
      ADD_FAILURE() << "no widget has the keyboard";
      return;
    }
    QTest::keyClick(target, key, modifiers);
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

  QAbstractButton* toolbarButton(const char* name) const {
    return shell->toolbar()->findChild<QAbstractButton*>(QString::fromLatin1(name));
  }

  QTemporaryDir data;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<QWidget> window;
  ui::AppShell* shell = nullptr;
};

TEST_F(KeyboardAfterDialogs, EveryDialogAndMenuGivesTheKeyboardBackToTheWorkspace) {
  const struct {
    const char* what;
    AppMode mode;
    std::function<void(KeyboardAfterDialogs&)> openIt;
  } cases[] = {
      {"help centre by F1", AppMode::sequence,
       [](KeyboardAfterDialogs& t) { t.press(Qt::Key_F1); }},
      {"document settings by F2", AppMode::architecture,
       [](KeyboardAfterDialogs& t) { t.press(Qt::Key_F2); }},
      {"open chooser by Ctrl+O", AppMode::architecture,
       [](KeyboardAfterDialogs& t) { t.press(Qt::Key_O, Qt::ControlModifier); }},
      {"save chooser by the toolbar", AppMode::sequence,
       [](KeyboardAfterDialogs& t) {
         QTest::mouseClick(t.toolbarButton("saveButton"), Qt::LeftButton);
       }},
      {"discard question by Ctrl+N", AppMode::sequence,
       [](KeyboardAfterDialogs& t) { t.press(Qt::Key_N, Qt::ControlModifier); }},
      {"the right panel's text dialog", AppMode::architecture,
       [](KeyboardAfterDialogs& t) {
         QTest::mouseClick(t.shell->archRightBody()->editTextButton(), Qt::LeftButton);
       }},
      {"export menu by the toolbar", AppMode::architecture,
       [](KeyboardAfterDialogs& t) {
         for (QAbstractButton* b : t.shell->toolbar()->findChildren<QAbstractButton*>()) {
           if (QString::fromLatin1(b->metaObject()->className()).endsWith("ExportButton")) {
             QTest::mouseClick(b, Qt::LeftButton);
             return;
           }
         }
         ADD_FAILURE() << "no export button";
       }},
      {"help centre by the toolbar", AppMode::architecture,
       [](KeyboardAfterDialogs& t) {
         QTest::mouseClick(t.toolbarButton("helpButton"), Qt::LeftButton);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.mode);
    ASSERT_TRUE(controller->dirty());
    openAndEscape([&] { c.openIt(*this); });
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "the keyboard went nowhere";
    EXPECT_TRUE(focus == shell || shell->isAncestorOf(focus)) << focus->metaObject()->className();
    // F3 switches the theme in both modules: the key reached the workspace.
    const Brightness before = controller->themeBrightness();
    press(Qt::Key_F3);
    EXPECT_NE(controller->themeBrightness(), before);
  }
}

}  // namespace
