// The real workspace alone in a window of a chosen width, over a controller of the test's own,
// with scripted dialogs and a data folder of its own; the window records the keys that reach it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <memory>

#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "state/app_controller.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/toolbar.h"

// A window that notes every key the workspace passes on to it, the presses of the modifier keys
// themselves left out.
class KeyRecordingWindow : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Control:
      case Qt::Key_Shift:
      case Qt::Key_Alt:
      case Qt::Key_Meta:
        return;
      default:
        keys.append(event->key());
    }
  }
};

class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() : scopedDialogs_(dialogs) {}

  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    controller.newProject();
  }
  void TearDown() override {
    window.reset();
    Storage::instance().resetForTests();
  }

  ui::AppShell& open(int width, AppMode mode = AppMode::sequence) {
    controller.setAppMode(mode);
    window = std::make_unique<KeyRecordingWindow>();
    window->resize(width, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new ui::AppShell(controller, window.get());
    layout->addWidget(shell);
    window->show();
    QCoreApplication::processEvents();
    return *shell;
  }
  void resize(int width) {
    window->resize(width, 900);
    QCoreApplication::processEvents();
  }
  template <typename T = QAbstractButton>
  T* toolbarChild(const char* name) const {
    return shell->toolbar()->findChild<T*>(QString::fromLatin1(name));
  }
  void click(QWidget* w) const {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // A key pressed while the workspace has the keyboard.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : shell,
                    static_cast<Qt::Key>(key), modifiers);
  }

  QTemporaryDir data;
  ScriptedDialogHost dialogs;
  AppController controller;
  std::unique_ptr<KeyRecordingWindow> window;
  ui::AppShell* shell = nullptr;

 private:
  ui::ScopedDialogHost scopedDialogs_;
};
