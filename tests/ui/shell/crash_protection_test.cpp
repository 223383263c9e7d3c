// Losing the crash-recovery snapshot is said where the user looks, on the home page and in the
// workspace's status bar, from the first moment it is known until a snapshot is written again;
// the status line's own texts come and go meanwhile.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QtTest/QTest>
#include <cstring>
#include <iostream>

#include "shell_fixture.h"
#include "support/small_disk.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/home_view.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"

namespace {

class CrashProtection : public ShellTest {
 protected:
  void openTimingChart(app::LumetraApp& root) {
    for (ui::ModuleCard* m : root.homeView()->cards())
      if (m->module().id == "sequence") QTest::mouseClick(m, Qt::LeftButton);
    ASSERT_EQ(root.controller().appMode(), AppMode::sequence);
  }
  void edit(app::LumetraApp& root) {
    QTest::mouseClick(root.shell()->findChild<QWidget*>(QStringLiteral("newActionButton")),
                      Qt::LeftButton);
  }
  static ui::StatusBar* statusBar(app::LumetraApp& root) {
    return root.shell()->findChild<ui::StatusBar*>(QStringLiteral("statusBar"));
  }
  // Home through the brand menu, the unsaved work kept for later.
  void goHome(app::LumetraApp& root) {
    dialogs.confirmAnswers = {true, true, true};
    scriptedPrompts.brandAnswers = {QStringLiteral("_home")};
    QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
    ASSERT_EQ(root.controller().appMode(), AppMode::home);
    dialogs.confirmAnswers.clear();
  }
  // What the user sees: the texts drawn on the home page and on the status bar.
  static bool homeWarns(app::LumetraApp& root) {
    return root.homeView()->isVisible() &&
           recordPaint(*root.homeView())->drew(QStringLiteral("恢复快照无法保存："));
  }
  static bool statusBarWarns(app::LumetraApp& root) {
    ui::StatusBar* bar = statusBar(root);
    return bar && bar->isVisible() && recordPaint(*bar)->drew(QStringLiteral("⚠ 恢复快照无法保存"));
  }
  // The reason, under the pointer on the status bar's warning.
  static QString warningTip(app::LumetraApp& root) {
    const QWidget* mark = statusBar(root)->findChild<QWidget*>(QStringLiteral("snapshotWarning"));
    return mark ? mark->toolTip() : QString();
  }
};

TEST_F(CrashProtection, AnUnusableDataFolderIsSaidOnHomeAndInTheWorkspaceForAsLongAsItLasts) {
  const QString data = path("data");
  const struct {
    const char* what;
    bool readOnly;
  } cases[] = {{"a file in its place", false}, {"read-only", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(data);
    QDir(data).removeRecursively();
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (c.readOnly) {
      QDir().mkpath(data + "/ZQV/autosave");
      readOnly = std::make_unique<ReadOnlyFolder>(data);
      if (!readOnly->holds()) {
        std::cout << "[ SKIPPED  ] a read-only data folder: " << readOnly->why().toStdString()
                  << "\n";
        continue;
      }
    } else {
      QFile blocker(data);
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    qputenv("APPDATA", data.toUtf8());
    app::LumetraApp& root = start();
    EXPECT_TRUE(homeWarns(root)) << "nothing said at start";
    openTimingChart(root);
    ASSERT_NE(statusBar(root), nullptr);
    EXPECT_TRUE(statusBarWarns(root));
    // Every edit sets a status text of its own; the warning stays beside it, tick after tick.
    edit(root);
    clock.advance(5000);
    edit(root);
    EXPECT_TRUE(statusBarWarns(root));
    EXPECT_FALSE(root.controller().status().contains("恢复快照"));
    // The reason in the program's words, not the system's English.
    EXPECT_TRUE(warningTip(root).startsWith("恢复快照无法保存：")) << "the reason is not at hand";
    for (const int code : {EACCES, EPERM, EROFS, ENOENT, ENOTDIR, EEXIST})
      EXPECT_FALSE(warningTip(root).contains(QString::fromLocal8Bit(std::strerror(code))))
          << warningTip(root).toStdString();
    view.reset();
  }
}

TEST_F(CrashProtection, ASnapshotThatFailsMidSessionIsSaidUntilOneIsWrittenAgain) {
  SmallDisk disk(256 * 1024);
  if (!disk.mounted())
    GTEST_SKIP() << "no small file system to fill up: " << disk.why().toStdString();
  qputenv("APPDATA", disk.path().toUtf8());
  app::LumetraApp& root = start();
  EXPECT_FALSE(homeWarns(root));
  openTimingChart(root);
  edit(root);
  clock.advance(5000);
  EXPECT_FALSE(statusBarWarns(root));

  disk.fill();
  edit(root);
  clock.advance(5000);
  EXPECT_TRUE(statusBarWarns(root)) << "a failing snapshot said nothing";
  EXPECT_TRUE(warningTip(root).startsWith("恢复快照无法保存：")) << "the reason is not at hand";
  edit(root);
  clock.advance(5000);
  EXPECT_TRUE(statusBarWarns(root));
  goHome(root);
  clock.advance(5000);
  EXPECT_TRUE(homeWarns(root)) << "the home page says nothing of it";

  QFile::remove(disk.filePath("filler"));
  clock.advance(5000);
  EXPECT_FALSE(homeWarns(root)) << "the home page still warns once snapshots work";
  openTimingChart(root);
  EXPECT_FALSE(statusBarWarns(root)) << "still warns once snapshots work";
}

}  // namespace
