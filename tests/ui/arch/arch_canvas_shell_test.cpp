// The architecture canvas in the real workspace: text typed in place is stored before saving, a
// new document, the exit's snapshot and a toolbar press; Delete and Ctrl+A spare it meanwhile.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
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

// Drives the architecture canvas through Qt key and mouse events and checks what reaches the
// controller's document or the disk. Most tests load two boxes, open the in-place editor on S1 and
// type without committing, so the text is still only in the editor when the next key or press
// arrives. The controller, canvas, shell, dialogs and clock come from the fixture, and answers to
// dialogs have to be queued before the key that asks for them. The exit test uses ShellTest
// instead, because it needs the application's root object.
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
  // The key goes to the editor's field, not the canvas, and nothing commits the text first, so the
  // save itself has to do so.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);

  EXPECT_FALSE(controller.dirty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Decoding the file from disk shows what was written; the controller's document could hold the
  // text even if the save had come too early.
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
  // Two shapes left means neither Delete reached the sheet; S1 alone selected means neither Ctrl+A
  // did, as that would have added S2.
  EXPECT_EQ(controller.project().arch.shapes.size(), 2);
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  EXPECT_TRUE(canvas->isEditing());

  // The counter-check: once the edit is closed the same Ctrl+A selects both shapes, so it was the
  // open edit that held it back.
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
  // Tool buttons carry their ArchTool value as an integer property; the check of archTool() after
  // the click confirms that the right one was found.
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
  // A single undo empties the text, so the whole typed word is one step and picking the pen put no
  // step of its own on top.
  EXPECT_EQ(s1().text, "");
}

TEST_F(ArchCanvasShellTest, CtrlNWhileTypingAsksBeforeItThrowsTheTypedTextAway) {
  loadTwo(QStringLiteral("/tmp/t.arch.json"));
  // The document starts without changes, so the question below can only come from the typed text,
  // stored before the unsaved check is made.
  ASSERT_FALSE(controller.dirty());
  QTextEdit* field = editS1();
  ASSERT_NE(field, nullptr);
  typeText(field, QStringLiteral("队列"));
  dialogs.confirmAnswers = {false};
  QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(dialogs.questions.size(), 1);
  EXPECT_EQ(dialogs.questions[0].title, "放弃未保存的修改？");
  // The answer was no, so the old document stays, with the typed text now part of it.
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
  // Calling the hook directly leaves the application running, so its snapshot and the canvas can
  // still be inspected.
  root._onExitRequested();

  QFile snapshot(Storage::instance().currentFile);
  ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(snapshot.readAll()).contains(QStringLiteral("出口网关")));
  EXPECT_FALSE(canvas->isEditing());
}

// A file in which two items share an id opens whole: the first keeps the id (and the connectors
// that point at it), every later one gets an id of its own, the status line says so, and a click
// then selects the one clicked alone and a drag moves it alone.
TEST_F(ArchCanvasShellTest, AFileWithTwoItemsOfOneIdOpensWithEveryIdUnique) {
  const QString path = QDir(data.path()).filePath(QStringLiteral("重复.arch.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Three clashes: S1 on two shapes, S2 on a shape and a stroke, C1 on two connectors. Zoom 1 and
  // no pan make canvas pixels equal sheet coordinates, which the mouse positions below rely on.
  file.write(R"({
    "shapes": [
      {"id": "S1", "t": "rect", "x": 200.0, "y": 200.0, "w": 160.0, "h": 80.0, "txt": "第一"},
      {"id": "S1", "t": "rect", "x": 500.0, "y": 200.0, "w": 160.0, "h": 80.0, "txt": "第二"},
      {"id": "S2", "t": "rect", "x": 200.0, "y": 400.0, "w": 160.0, "h": 80.0}
    ],
    "strokes": [{"id": "S2", "pts": [10.0, 10.0, 40.0, 40.0], "c": "#ff4cc9f0", "w": 2.2}],
    "connectors": [
      {"id": "C1", "fi": "S1", "fx": 360.0, "fy": 240.0, "ti": "S2", "tx": 280.0, "ty": 400.0},
      {"id": "C1", "fx": 700.0, "fy": 600.0, "tx": 900.0, "ty": 600.0}
    ],
    "zoom": 1.0, "panX": 0.0, "panY": 0.0
  })");
  file.close();
  dialogs.confirmAnswers = {true};  // the fixture's document has unsaved changes
  dialogs.pickFileAnswers = {path};
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs.pickFiles.size(), 1);
  // The streamed text is evaluated only on failure, when the list has a first message to show.
  ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages[0].text.toStdString();

  const ArchDoc& d = controller.project().arch;
  ASSERT_EQ(d.shapes.size(), 3);
  ASSERT_EQ(d.strokes.size(), 1);
  ASSERT_EQ(d.connectors.size(), 2);
  // Ids are unique across all kinds of item. The second S1 becomes S3, not S2, since a later shape
  // already holds S2; the stroke gives up S2 for K1, and the second C1 becomes C2.
  EXPECT_EQ(d.allIds(), (QStringList{"S1", "S3", "S2", "K1", "C1", "C2"}));
  EXPECT_EQ(d.shapes[0].text, "第一");
  EXPECT_EQ(d.shapes[1].text, "第二");
  EXPECT_EQ(d.connectors[0].fromId, QStringLiteral("S1"));
  EXPECT_EQ(d.connectors[0].toId, QStringLiteral("S2"));
  EXPECT_EQ(controller.archPath(), path);
  // Renumbering the ids on opening does not count as an unsaved change.
  EXPECT_FALSE(controller.dirty());
  const QString status = controller.status();
  EXPECT_TRUE(status.startsWith("已打开 重复.arch.json")) << status.toStdString();
  for (const char* change : {"S1 → S3", "S2 → K1", "C1 → C2"})
    EXPECT_TRUE(status.contains(QString::fromUtf8(change))) << change;

  // The second box alone: selected by a click, moved by a drag.
  clock.advance(1000);
  // The middle of the second box: 500 + 160 / 2 and 200 + 80 / 2.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(580, 240));
  EXPECT_EQ(controller.archSelection(), QStringList{"S3"});
  // Keeps the press well apart in time from the click at the same point.
  clock.advance(1000);
  // `button` is the one that changed and `buttons` those held down, so a move during the drag
  // passes NoButton with LeftButton held.
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  };
  send(QEvent::MouseButtonPress, {580, 240}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {600, 260}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, {620, 300}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {620, 300}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(d.shapeById(QStringLiteral("S1"))->rect, Rect::fromLTWH(200, 200, 160, 80));
  // The pointer went from (580, 240) to (620, 300), so the box moves by 40 and 60, from (500, 200)
  // to (540, 260), its size unchanged.
  EXPECT_EQ(controller.project().arch.shapes[1].rect, Rect::fromLTWH(540, 260, 160, 80));
}
