// One whole session on the real program: a new timing chart from the home screen, edits, undo and
// redo by keyboard, the first save through the file chooser and a second one with its backup, the
// discard question answered both ways, and the document opened again from the recent list; the
// files on disk and the window title are checked on the way.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtTest/QTest>

#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/home_view.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"

namespace {

class Session : public ShellTest {
 protected:
  // A key as the user presses it: to the widget that has the keyboard in the window.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = view->focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }

  qsizetype actionsOnDisk(const QString& file) const {
    const auto bytes = fileio::readWhole(file);
    if (!bytes) return -1;
    return Project::decode(QString::fromUtf8(*bytes)).actions.size();
  }

  QTemporaryDir docs;  // the user's documents, apart from the data folder
};

TEST_F(Session, NewEditUndoRedoSaveDiscardAndReopenFromTheRecentList) {
  ASSERT_TRUE(docs.isValid());
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  ui::AppShell& shell = *root.shell();
  const QString file = QDir(docs.path()).filePath("装配线.seq.json");
  const auto title = [&] {
    return messenger.titles.isEmpty() ? QString() : messenger.titles.last();
  };

  // Home: the timing chart's card starts a new chart, no question asked.
  ASSERT_EQ(root.currentPage(), root.homeView());
  ui::ModuleCard* timing = nullptr;
  for (ui::ModuleCard* card : root.homeView()->cards())
    if (card->module().id == "sequence") timing = card;
  ASSERT_NE(timing, nullptr);
  QTest::mouseClick(timing, Qt::LeftButton);
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(root.currentPage(), &shell);
  EXPECT_EQ(view->focusWidget(), &shell) << "the workspace takes the keyboard when it appears";
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 未命名文件 *");
  EXPECT_TRUE(dialogs.questions.isEmpty());
  const qsizetype fresh = c.project().actions.size();

  // Two actions, then undo twice and redo once by keyboard.
  c.addAction(0.0);
  c.addAction(0.0);
  EXPECT_EQ(c.project().actions.size(), fresh + 2);
  press(Qt::Key_Z, Qt::ControlModifier);
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(c.project().actions.size(), fresh);
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(c.project().actions.size(), fresh + 1);
  EXPECT_TRUE(shell.statusBar()->items().contains("动作 " + QString::number(fresh + 1)));

  // The first save asks for a path, proposing the document's name.
  dialogs.pickFileAnswers = {file};
  press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_TRUE(dialogs.pickFiles[0].save);
  EXPECT_EQ(dialogs.pickFiles[0].suffix, ".seq.json");
  EXPECT_EQ(dialogs.pickFiles[0].options.defaultName, c.project().name + ".seq.json");
  EXPECT_EQ(actionsOnDisk(file), fresh + 1);
  EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
  // Nothing was there to back up, so the status does not claim a backup.
  EXPECT_EQ(c.status(), "已保存 装配线.seq.json");
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 装配线.seq.json");
  EXPECT_FALSE(shell.statusBar()->showsUnsaved());
  ASSERT_EQ(RecentStore::load().size(), 1);
  EXPECT_EQ(RecentStore::load()[0].path, file);
  EXPECT_EQ(RecentStore::load()[0].moduleId, "sequence");
  EXPECT_TRUE(QFileInfo::exists(path("ZQV/recent.json")));

  // A second save goes to the same path without asking and keeps the old file as the backup.
  c.addAction(90.0);
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 装配线.seq.json *");
  EXPECT_TRUE(shell.statusBar()->showsUnsaved());
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_EQ(actionsOnDisk(file), fresh + 2);
  EXPECT_EQ(actionsOnDisk(file + ".bak"), fresh + 1);
  EXPECT_EQ(c.status(), "已保存 装配线.seq.json");
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 装配线.seq.json");

  // Unsaved changes: "取消" keeps them, "继续" lets the home screen replace them.
  c.addAction(180.0);
  dialogs.confirmAnswers = {false};
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(dialogs.questions.size(), 1);
  EXPECT_EQ(dialogs.questions[0].title, "放弃未保存的修改？");
  EXPECT_EQ(dialogs.questions[0].text, "当前项目有未保存的修改，继续将丢失这些修改。");
  EXPECT_EQ(dialogs.questions[0].confirmLabel, "继续");
  EXPECT_EQ(c.project().actions.size(), fresh + 3);
  EXPECT_EQ(c.seqPath(), file);
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 装配线.seq.json *");

  scriptedPrompts.brandAnswers = {QStringLiteral("_home")};
  dialogs.confirmAnswers = {true};
  QTest::mouseClick(shell.toolbar()->brandButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs.questions.size(), 2);
  EXPECT_EQ(c.appMode(), AppMode::home);
  EXPECT_EQ(root.currentPage(), root.homeView());
  EXPECT_EQ(title(), "ZQV岚朴");
  EXPECT_EQ(actionsOnDisk(file), fresh + 2) << "the discarded change never reached the file";

  // The recent list, read again on coming home, opens the saved document.
  const QList<ui::RecentRow*> rows = root.homeView()->rows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->entry().path, file);
  QTest::mouseClick(rows[0], Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(c.project().actions.size(), fresh + 2);
  EXPECT_EQ(c.seqPath(), file);
  EXPECT_FALSE(c.dirty());
  EXPECT_EQ(c.status(), "已打开 装配线.seq.json");
  EXPECT_EQ(title(), "ZQV岚朴 · 时序图设计 - 装配线.seq.json");
  EXPECT_EQ(dialogs.questions.size(), 2) << "going home cleared the dirty flag";
  EXPECT_EQ(RecentStore::load().size(), 1);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
