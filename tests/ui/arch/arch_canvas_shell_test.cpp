// The architecture canvas in the real workspace: text typed in place is stored before saving, a
// new document, the exit's snapshot and a toolbar press; Delete and Ctrl+A spare it meanwhile.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "arch_shell_fixture.h"
#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/toolbar.h"

using namespace arch_view_test;
using geom::Rect;

namespace {

class ArchCanvasShellTest : public ArchShellTest {};

}  // namespace

TEST_F(ArchCanvasShellTest, CtrlSWhileTypingSavesTheTextJustTyped) {
  const QString path = QDir(data.path()).filePath(QStringLiteral("图.arch.json"));
  controller.saveArchAs(path);
  loadTwo(path);
  QTextEdit* field = editS1();
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->hasFocus());
  typeText(field, QStringLiteral("数据库"));
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);

  EXPECT_FALSE(controller.dirty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const ArchDoc saved = ArchDoc::decode(QString::fromUtf8(file.readAll()));
  ASSERT_TRUE(saved.shapeById(QStringLiteral("S1")));
  EXPECT_EQ(saved.shapeById(QStringLiteral("S1"))->text, "数据库");
  EXPECT_FALSE(canvas->isEditing());
}

TEST_F(ArchCanvasShellTest, TheWorkspacesDeleteAndSelectAllSpareTheSheetWhileTyping) {
  loadTwo(QStringLiteral("/tmp/t.arch.json"));
  QTextEdit* field = editS1();
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  // The same keys reaching the workspace itself while the edit is open.
  QTest::keyClick(shell, Qt::Key_Delete);
  QTest::keyClick(shell, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(controller.project().arch.shapes.size(), 2);
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  EXPECT_TRUE(canvas->isEditing());

  canvas->commitTextEdit();
  QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(controller.archSelection(), (QStringList{"S1", "S2"}));
}

TEST_F(ArchCanvasShellTest, APressOnTheToolbarStoresTheEditBeforeTheButtonActs) {
  loadTwo(QStringLiteral("/tmp/t.arch.json"));
  QTextEdit* field = editS1();
  ASSERT_NE(field, nullptr);
  typeText(field, QStringLiteral("缓存"));
  QAbstractButton* pen = nullptr;
  for (QAbstractButton* b : shell->toolbar()->findChildren<QAbstractButton*>()) {
    if (b->property("tool").toInt() == static_cast<int>(ArchTool::pen)) pen = b;
  }
  ASSERT_NE(pen, nullptr);
  QTest::mouseClick(pen, Qt::LeftButton);
  EXPECT_EQ(s1().text, "缓存");
  EXPECT_EQ(controller.archTool(), ArchTool::pen);
  EXPECT_FALSE(canvas->isEditing());
  // The toolbar's undo takes the text back as one step.
  QTest::mouseClick(shell->toolbar()->findChild<QAbstractButton*>(QStringLiteral("undoButton")),
                    Qt::LeftButton);
  EXPECT_EQ(s1().text, "");
}

TEST_F(ArchCanvasShellTest, CtrlNWhileTypingAsksBeforeItThrowsTheTypedTextAway) {
  loadTwo(QStringLiteral("/tmp/t.arch.json"));
  ASSERT_FALSE(controller.dirty());
  QTextEdit* field = editS1();
  ASSERT_NE(field, nullptr);
  typeText(field, QStringLiteral("队列"));
  dialogs.confirmAnswers = {false};
  QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(dialogs.questions.size(), 1);
  EXPECT_EQ(dialogs.questions[0].title, "放弃未保存的修改？");
  EXPECT_EQ(s1().text, "队列");
}

TEST_F(ShellTest, TheExitHookStoresTextStillBeingTyped) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  c.newArchProject();
  c.setAppMode(AppMode::architecture);
  QCoreApplication::processEvents();
  auto* canvas = root.findChild<ArchView*>(QStringLiteral("archCanvas"));
  ASSERT_NE(canvas, nullptr);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(400, 300));
  ASSERT_TRUE(canvas->isEditing());
  typeText(canvas->editorField(), QStringLiteral("出口网关"));
  root._onExitRequested();

  QFile snapshot(Storage::instance().currentFile);
  ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(snapshot.readAll()).contains(QStringLiteral("出口网关")));
  EXPECT_FALSE(canvas->isEditing());
}
