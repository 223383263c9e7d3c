// The real workspace in the architecture module over a controller on the test's clock, its canvas
// found by name: what the tests of the canvas inside the shell share.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "arch_view_fixture.h"
#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "ui/shell/app_shell.h"

namespace arch_view_test {

// The workspace in the architecture module over a controller on the test's clock.
class ArchShellTest : public ::testing::Test {
 protected:
  ArchShellTest() : scopedDialogs_(dialogs) {}

  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("APPDATA", data.path().toUtf8());
    Storage::instance().resetForTests();
    Storage::instance().init();
    controller.setAppMode(AppMode::architecture);
    window = std::make_unique<QWidget>();
    window->resize(1920, 1000);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new ui::AppShell(controller, window.get());
    layout->addWidget(shell);
    window->show();
    QCoreApplication::processEvents();
    canvas = shell->findChild<ArchView*>(QStringLiteral("archCanvas"));
    ASSERT_NE(canvas, nullptr);
  }
  void TearDown() override {
    window.reset();
    Storage::instance().resetForTests();
  }

  // S1 and S2 side by side, at zoom 1 with the sheet's origin at the canvas's top-left corner.
  void loadTwo(const QString& path) {
    controller.loadArchDoc(document({shape("S1", geom::Rect::fromLTWH(200, 200, 160, 80)),
                                     shape("S2", geom::Rect::fromLTWH(500, 200, 160, 80))}),
                           path);
    QCoreApplication::processEvents();
  }
  // Opens the editor on S1 as a user does: a double click on it.
  QTextEdit* editS1() {
    clock.advance(1000);
    // Two clicks at one moment of the controller's clock: a double click.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(280, 240));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(280, 240));
    QCoreApplication::processEvents();
    EXPECT_TRUE(canvas->isEditing());
    return canvas->editorField();
  }
  const ArchShape& s1() const { return *controller.project().arch.shapeById(QStringLiteral("S1")); }

  QTemporaryDir data;
  ScriptedDialogHost dialogs;
  ManualScheduler clock;
  AppController controller{&clock};
  std::unique_ptr<QWidget> window;
  ui::AppShell* shell = nullptr;
  ArchView* canvas = nullptr;

 private:
  ui::ScopedDialogHost scopedDialogs_;
};

}  // namespace arch_view_test
