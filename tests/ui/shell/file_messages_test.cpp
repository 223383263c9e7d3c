// What the user is told when a document file cannot be written or read, and the files the open
// command takes that other editors write: a folder that takes no files is said to in Chinese, a
// damaged file from the recent list is called damaged and opens nothing behind the message, and
// a document that begins with a UTF-8 byte order mark opens.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cstring>
#include <iostream>

#include "modules/module_registry.h"
#include "persistence/file_io.h"
#include "persistence/recent_store.h"
#include "shell_fixture.h"
#include "support/small_disk.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/doc_commands.h"
#include "ui/shell/home_view.h"

namespace {

// Fixture for the file commands. ShellTest supplies start() and dialogs; a test queues the answers
// the choosers will give, runs a command, then reads back the messages that would have been shown.
class FileMessages : public ShellTest {
 protected:
  // The base sets itself up first. A failed ASSERT here makes GoogleTest skip the test body, so no
  // test runs without its folder.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(docs.isValid());
  }
  QString doc(const QString& name) const { return QDir(docs.path()).filePath(name); }
  // The result of moduleById is dereferenced unchecked, so the id must be one the registry knows.
  static const ZqvModule& module(const char* id) { return *moduleById(QString::fromLatin1(id)); }
  // The system's own words for these causes, which must not reach the user untranslated.
  static bool saysInEnglish(const QString& text) {
    // Which of these causes the system reports varies, so all four texts are looked for, worded as
    // the C runtime words them on this machine.
    for (const int code : {EACCES, EPERM, EROFS, ENOENT})
      if (text.contains(QString::fromLocal8Bit(std::strerror(code)))) return true;
    return false;
  }
  // Opens the recent entry of `file` from the home page, as a tap on its row does.
  void openFromRecent(app::LumetraApp& root, const char* id, const QString& file) {
    // The list is read explicitly because the program is usually at home already, and goHome()
    // reads it anew only when home is entered from elsewhere.
    RecentStore::remember(QString::fromLatin1(id), file);
    root.controller().goHome();
    root.homeView()->_loadRecent();
    ui::RecentRow* row = nullptr;
    for (ui::RecentRow* r : root.homeView()->rows())
      if (r->entry().path == file) row = r;
    // A fatal failure leaves only this helper. The calling test goes on and fails again at its own
    // check of the messages.
    ASSERT_NE(row, nullptr);
    // The point lies near the left end of the row; a hit on the row's close button would remove
    // the entry instead of opening it.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
  }

  // GoogleTest builds a new fixture for each test, so each gets an empty folder, which is removed
  // with the fixture.
  QTemporaryDir docs;
};

TEST_F(FileMessages, SavingIntoAFolderThatTakesNoFilesSaysWhyInChinese) {
  const QString folder = doc("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The folder stays read-only as long as this object lives, so it has to outlast both modules'
  // attempts.
  ReadOnlyFolder locked(folder);
  if (!locked.holds()) GTEST_SKIP() << "no read-only folder: " << locked.why().toStdString();
  for (const char* id : {"sequence", "architecture"}) {
    SCOPED_TRACE(id);
    app::LumetraApp& root = start();
    root.shell()->commands()._startModule(module(id));
    // Each module is given one change of its own kind, so that there is unsaved work for the check
    // of dirty() at the end.
    if (QByteArray(id) == "sequence") {
      root.controller().addAction(0);
    } else {
      ArchShape s;
      s.id = QStringLiteral("S1");
      s.rect = geom::Rect::fromLTWH(10, 10, 80, 40);
      s.layerId = root.controller().project().arch.activeLayerId;
      root.controller().addArchShape(s);
    }
    dialogs.messages.clear();
    // The answer is queued before the command runs, since _saveAs() asks for the path while it is
    // running.
    dialogs.pickFileAnswers = {QDir(folder).filePath(QStringLiteral("doc") + module(id).extension)};
    root.shell()->commands()._saveAs();
    // Exactly one message, and fatal if not, because the next lines index the first.
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString text = dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].title, "保存失败");
    // Either wording will do: the same folder can be refused for lack of permission or for being
    // read-only.
    EXPECT_TRUE(text.contains("没有写入权限") || text.contains("磁盘或文件夹是只读的"))
        << text.toStdString();
    EXPECT_FALSE(saysInEnglish(text)) << text.toStdString();
    EXPECT_TRUE(root.controller().dirty()) << "the work is not saved anywhere";
  }
}

TEST_F(FileMessages, ADamagedFileFromTheRecentListIsCalledDamagedAndOpensNothingBehindIt) {
  const struct {
    const char* id;
    // The first two texts break off in the middle of the JSON. The third is well formed but holds
    // shapes, which belong to an architecture document, under the sequence extension.
    QByteArray text;
  } cases[] = {
      {"sequence", R"({"schema": "zqv/1.3", "project": {"name": )"},
      {"architecture", R"({"shapes": [{"id": "S1", )"},
      {"sequence", R"({"shapes": [{"id": "S1", "type": "rect"}]})"},  // the other module's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    app::LumetraApp& root = start();
    const QString file = doc(QStringLiteral("damaged") + module(c.id).extension);
    fileio::writeWhole(file, c.text);
    dialogs.messages.clear();
    openFromRecent(root, c.id, file);
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString text = dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    EXPECT_TRUE(text.startsWith(QStringLiteral("不是有效的") + module(c.id).title +
                                QStringLiteral("文档：")))
        << text.toStdString();
    // These are words from the message for a missing file, which the next test expects.
    EXPECT_FALSE(text.contains("移动或删除")) << "a file that is there is said to be gone";
    EXPECT_EQ(root.controller().appMode(), AppMode::home) << "a document opened behind the message";
    // A file that cannot be read compares as empty text and fails here, since none of the cases is
    // empty. The failed open must leave the bytes as they were.
    EXPECT_EQ(fileio::readWhole(file).value_or(""), c.text);
  }
}

TEST_F(FileMessages, AGoneFileFromTheRecentListIsStillSaidToBeGone) {
  app::LumetraApp& root = start();
  dialogs.messages.clear();
  // The file is never written; the list is handed a path with nothing behind it.
  openFromRecent(root, "sequence", doc("gone.seq.json"));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("文件可能已被移动或删除：\n"));
  EXPECT_EQ(root.controller().appMode(), AppMode::home);
}

TEST_F(FileMessages, ADocumentBeginningWithAByteOrderMarkOpens) {
  Project chart = Project::demo();
  chart.name = QStringLiteral("带标记的时序图");
  ArchDoc diagram;
  ArchShape s;
  s.id = QStringLiteral("S7");
  s.rect = geom::Rect::fromLTWH(10, 10, 80, 40);
  s.text = QStringLiteral("带标记的图形");
  s.layerId = diagram.activeLayerId;
  diagram.shapes.append(s);
  const QByteArray bom = "\xEF\xBB\xBF";
  const QString chartFile = doc("bom.seq.json");
  const QString diagramFile = doc("bom.arch.json");
  // The mark is put before the encoded text, so each file is an ordinary document with three extra
  // bytes in front.
  fileio::writeWhole(chartFile, bom + chart.encode(false).toUtf8());
  fileio::writeWhole(diagramFile, bom + diagram.encode().toUtf8());

  for (const bool fromRecent : {false, true}) {
    SCOPED_TRACE(fromRecent ? "from the recent list" : "from the chooser");
    app::LumetraApp& root = start();
    AppController& c = root.controller();
    const auto open = [&](const char* id, const QString& file) {
      if (fromRecent) {
        openFromRecent(root, id, file);
      } else {
        // From home, where the command asks which kind of document to open.
        c.goHome();
        dialogs.documentTypeAnswers = {module(id)};
        dialogs.pickFileAnswers = {file};
        root.shell()->commands()._open();
      }
    };
    // Cleared once for both opens, so the second check for no messages covers the first open as
    // well.
    dialogs.messages.clear();
    open("sequence", chartFile);
    EXPECT_TRUE(dialogs.messages.empty())
        << (dialogs.messages.empty() ? "" : dialogs.messages[0].text.toStdString());
    EXPECT_EQ(c.appMode(), AppMode::sequence);
    EXPECT_EQ(c.project().name, chart.name);
    // The opened file must also become the path of its module's document, and the same is checked
    // for the diagram below.
    EXPECT_EQ(c.seqPath(), chartFile);

    open("architecture", diagramFile);
    EXPECT_TRUE(dialogs.messages.empty())
        << (dialogs.messages.empty() ? "" : dialogs.messages[0].text.toStdString());
    EXPECT_EQ(c.appMode(), AppMode::architecture);
    ASSERT_EQ(c.project().arch.shapes.size(), 1);
    EXPECT_EQ(c.project().arch.shapes[0].text, s.text);
    EXPECT_EQ(c.archPath(), diagramFile);
  }
}

}  // namespace
