// The document commands on the real program: module switching from the brand menu, opening from
// the chooser and the recent list with their failures, saving both kinds of document with what
// the status says about backups, failed saves, closed modules, and a screen taken down while a
// dialog waits.
#include "ui/shell/doc_commands.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>

#ifdef __linux__
#include <sys/stat.h>
#endif

#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/home_view.h"

namespace {

class Commands : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(docs.isValid());
  }
  QString doc(const QString& name) const { return QDir(docs.path()).filePath(name); }
  void write(const QString& file, const QByteArray& text) const { fileio::writeWhole(file, text); }
  QByteArray read(const QString& file) const { return fileio::readWhole(file).value_or("<none>"); }
  // A timing chart in the timing module, saved at `file` and then changed once more.
  AppController& editedChartAt(app::LumetraApp& root, const QString& file) {
    AppController& c = root.controller();
    c.setAppMode(AppMode::sequence);
    c.newProject();
    c.saveAs(file);
    c.addAction(0);
    return c;
  }
  static const ZqvModule& module(const char* id) { return *moduleById(QString::fromLatin1(id)); }

  QTemporaryDir docs;
};

TEST_F(Commands, TheBrandMenuSwitchesModulesAskingOnlyWhenThereIsSomethingToLose) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  ui::DocCommands& commands = root.shell()->commands();
  commands._startModule(module("sequence"));
  ASSERT_EQ(c.appMode(), AppMode::sequence);
  c.addAction(0);
  const Project edited = c.project();

  // The current module again: no question, no new document.
  commands._handleBrandCommand("sequence");
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_EQ(c.project(), edited);
  // Strings that name no working module do nothing; "_settings" opens the software settings,
  // which replace no document and so ask nothing either.
  dialogs.softwareSettingsAnswers.push_back({});
  for (const char* other : {"electrical", "nonsense", "_settings", ""})
    commands._handleBrandCommand(QString::fromLatin1(other));
  EXPECT_EQ(dialogs.softwareSettingsFeeds.size(), 1);
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_EQ(c.appMode(), AppMode::sequence);

  // The other working module asks; "取消" stays, "继续" starts a new architecture document.
  dialogs.confirmAnswers = {false, true};
  commands._handleBrandCommand("architecture");
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(c.project(), edited);
  commands._handleBrandCommand("architecture");
  EXPECT_EQ(dialogs.questions.size(), 2);
  EXPECT_EQ(c.appMode(), AppMode::architecture);
  EXPECT_EQ(c.status(), "架构图设计 · 手绘识别");
  EXPECT_TRUE(c.dirty()) << "a new document";
  EXPECT_EQ(c.archPath(), std::nullopt);
  EXPECT_FALSE(c.canUndo());

  // Closed modules can neither be started nor opened.
  for (const ZqvModule& m : allModules()) {
    if (m.available) continue;
    commands._startModule(m);
    commands._openDocumentOfModule(m);
  }
  EXPECT_EQ(c.appMode(), AppMode::architecture);
  EXPECT_TRUE(dialogs.pickFiles.isEmpty());
}

TEST_F(Commands, OpeningAsksForTheTypeAtHomeAndOnlyForAFileInAModule) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  const QString arch = doc("线路.arch.json");
  ArchDoc saved;
  saved.shapes = {ArchShape{}};
  saved.shapes[0].id = "S1";
  write(arch, saved.encode().toUtf8());

  // Home: the type first, then a file of that type; the chooser starts from its own folder.
  dialogs.documentTypeAnswers = {module("architecture")};
  dialogs.pickFileAnswers = {arch};
  QTest::mouseClick(root.homeView()->findChild<QWidget*>("openDocument"), Qt::LeftButton);
  EXPECT_EQ(dialogs.documentTypeCalls, 1);
  ASSERT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_FALSE(dialogs.pickFiles[0].save);
  EXPECT_EQ(dialogs.pickFiles[0].suffix, ".arch.json");
  EXPECT_EQ(dialogs.pickFiles[0].options.initialPath, std::nullopt);
  EXPECT_EQ(c.appMode(), AppMode::architecture);
  EXPECT_EQ(c.archPath(), arch);
  EXPECT_EQ(c.project().arch.shapes.size(), 1);
  EXPECT_EQ(c.status(), "已打开 线路.arch.json");
  EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 架构图设计 - 线路.arch.json");
  ASSERT_EQ(RecentStore::load().size(), 1);
  EXPECT_EQ(RecentStore::load()[0].moduleId, "architecture");

  // In a module, Ctrl+O asks only for a file of that module, starting from its document.
  dialogs.pickFileAnswers = {std::nullopt};
  QTest::keyClick(root.shell(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogs.documentTypeCalls, 1);
  ASSERT_EQ(dialogs.pickFiles.size(), 2);
  EXPECT_EQ(dialogs.pickFiles[1].suffix, ".arch.json");
  EXPECT_EQ(dialogs.pickFiles[1].options.initialPath, arch);
  // The type dialog cancelled at home does nothing.
  c.goHome();
  dialogs.documentTypeAnswers = {std::nullopt};
  root.shell()->commands()._open();
  EXPECT_EQ(dialogs.pickFiles.size(), 2);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Commands, AChosenFileThatCannotBeReadOrDecodedLeavesTheDocumentAsItWas) {
  const struct {
    const char* what;
    QByteArray content;  // empty: no file at all
    AppMode modeAfter;   // the mode is switched before decoding
  } cases[] = {
      {"missing", QByteArray(), AppMode::architecture},
      {"not UTF-8", "{\"schema\": \"zqv/1.3\", \"project\": {\"name\": \"\xE8\x8A\x82\xFF\"}}",
       AppMode::architecture},
      {"not JSON", "{ 不是", AppMode::sequence},
      {"not an object", "[1, 2]", AppMode::sequence},
      {"a member of the wrong kind", R"({"schema": "zqv/1.3", "project": {"name": 5}})",
       AppMode::sequence},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    app::LumetraApp& root = start();
    const QString before = doc("before.seq.json");
    AppController& c = editedChartAt(root, before);
    c.setAppMode(AppMode::architecture);
    const Project held = c.project();
    const QString bad = doc("bad.seq.json");
    QFile::remove(bad);
    if (!k.content.isEmpty()) write(bad, k.content);
    dialogs.messages.clear();
    dialogs.confirmAnswers = {true};
    dialogs.documentTypeAnswers = {module("sequence")};
    dialogs.pickFileAnswers = {bad};
    root.shell()->commands()._openDocumentChooser();

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    // A file that is no text at all is not called an invalid document: the message says in
    // Chinese what stopped the reading, names the file and keeps the system's words below.
    const QString lead =
        k.modeAfter == AppMode::architecture
            ? QStringLiteral("无法读取文件“") + QDir::toNativeSeparators(bad) + "”："
            : QStringLiteral("不是有效的时序图文档：");
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(lead))
        << dialogs.messages[0].text.toStdString();
    EXPECT_GT(dialogs.messages[0].text.size(), lead.size());
    EXPECT_EQ(c.appMode(), k.modeAfter);
    EXPECT_EQ(c.project(), held);
    EXPECT_EQ(c.seqPath(), before);
    EXPECT_TRUE(c.dirty());
    EXPECT_EQ(RecentStore::load().size(), 0);
  }
}

// What the user reads for each way a file can fail to be read: a Chinese reason first, the
// system's own words after it; the document, its path and the mode stay as they were.
TEST_F(Commands, AFileThatCannotBeReadIsReportedInChineseWithTheSystemsWordsAsDetail) {
  const QString folder = doc("一个文件夹.seq.json");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString locked = doc("锁住.seq.json");
  write(locked, Project().encode(false).toUtf8());
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  const bool lockHolds = !QFile(locked).open(QIODevice::ReadOnly);  // not for the superuser
  const struct {
    const char* what;
    QString path;
    const char* reason;
    bool systemDetail;
  } cases[] = {
      {"missing", doc("不存在.seq.json"), "文件不存在", true},
      {"a folder", folder, "这是一个文件夹，不是文件", true},
      {"no permission", locked, "没有读取权限", true},
      {"not UTF-8", doc("乱码.seq.json"), "文件不是有效的 UTF-8 文本", false},
  };
  write(doc("乱码.seq.json"), "{\"project\": {\"name\": \"a\xC0\xAF\"}}");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.path == locked && !lockHolds) continue;
    app::LumetraApp& root = start();
    const QString before = doc("before.seq.json");
    AppController& c = editedChartAt(root, before);
    const Project held = c.project();
    dialogs.messages.clear();
    dialogs.confirmAnswers = {true};
    dialogs.pickFileAnswers = {k.path};
    QTest::keyClick(root.shell(), Qt::Key_O, Qt::ControlModifier);

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    const QString text = dialogs.messages[0].text;
    const QString first = QStringLiteral("无法读取文件“") + QDir::toNativeSeparators(k.path) +
                          "”：" + QString::fromUtf8(k.reason) + "。";
    EXPECT_TRUE(text.startsWith(first)) << text.toStdString();
    EXPECT_EQ(text.contains("\n系统信息："), k.systemDetail) << text.toStdString();
    if (k.systemDetail) {
      EXPECT_GT(text.size(), first.size() + QString("\n系统信息：").size());
    }
    EXPECT_EQ(c.appMode(), AppMode::sequence);
    EXPECT_EQ(c.project(), held);
    EXPECT_EQ(c.seqPath(), before);
    EXPECT_TRUE(c.dirty());
  }
}

// Bad bytes are never turned into replacement characters that the next save would write back:
// the file is refused, from the chooser and from the recent list, and stays as it was.
TEST_F(Commands, AFileWithBytesThatAreNotUtf8IsRefusedAndLeftUntouched) {
  const QByteArray bad =
      "{\"schema\": \"zqv/1.3\", \"project\": {\"name\": \"\xE8\x8A\x82\xE6\x8B\"}}";
  const QByteArray badArch = "{\"shapes\": [{\"id\": \"S1\", \"txt\": \"\xFF\xFE\"}]}";
  for (const char* id : {"sequence", "architecture"}) {
    SCOPED_TRACE(id);
    app::LumetraApp& root = start();
    AppController& c = root.controller();
    root.shell()->commands()._startModule(module(id));
    const Project held = c.project();
    const QString file = doc(QString::fromLatin1(id) + module(id).extension);
    const QByteArray content = QByteArray(id) == "sequence" ? bad : badArch;
    write(file, content);
    dialogs.messages.clear();
    dialogs.confirmAnswers = {true, true};
    dialogs.pickFileAnswers = {file};
    root.shell()->commands()._open();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    EXPECT_TRUE(dialogs.messages[0].text.contains("UTF-8"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(c.project(), held);
    EXPECT_EQ(c.appMode(),
              QByteArray(id) == "sequence" ? AppMode::sequence : AppMode::architecture);

    RecentStore::remember(QString::fromLatin1(id), file);
    c.goHome();
    root.homeView()->_loadRecent();
    ASSERT_EQ(root.homeView()->rows().size(), 1);
    QTest::mouseClick(root.homeView()->rows()[0], Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    ASSERT_EQ(dialogs.messages.size(), 2);
    // The file is still there: not said to be gone, but why it cannot be read.
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("无法读取文件"))
        << dialogs.messages[1].text.toStdString();
    EXPECT_TRUE(dialogs.messages[1].text.contains("UTF-8"));
    EXPECT_EQ(c.appMode(), AppMode::home);
    EXPECT_EQ(read(file), content);
    RecentStore::remove(file);
  }
}

TEST_F(Commands, ARecentDocumentThatIsGoneIsForgottenAfterTheMessage) {
  app::LumetraApp& root = start();
  const QString gone = doc("gone.seq.json");
  Storage::instance().init();
  RecentStore::remember("sequence", gone);
  RecentStore::remember("sequence", doc("kept.seq.json"));
  root.homeView()->_loadRecent();
  ui::RecentRow* row = nullptr;
  for (ui::RecentRow* r : root.homeView()->rows())
    if (r->entry().path == gone) row = r;
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));

  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].title, "打开失败");
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("文件可能已被移动或删除：\n"));
  ASSERT_EQ(RecentStore::load().size(), 1);
  EXPECT_EQ(RecentStore::load()[0].path, doc("kept.seq.json"));
  EXPECT_EQ(root.controller().appMode(), AppMode::home);
  EXPECT_EQ(root.homeView()->rows().size(), 2) << "the page shows the list it read";
}

TEST_F(Commands, SavingATimingChartClaimsABackupOnlyWhenOneWasMade) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  ui::DocCommands& commands = root.shell()->commands();
  commands._startModule(module("sequence"));
  c.setProjectName("装配线节拍");

  // Cancelled: still unsaved and without a path; the chooser offered the project's name.
  dialogs.pickFileAnswers = {std::nullopt};
  commands._save();
  ASSERT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_EQ(dialogs.pickFiles[0].options.defaultName, "装配线节拍.seq.json");
  EXPECT_EQ(dialogs.pickFiles[0].options.initialPath, std::nullopt);
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(c.seqPath(), std::nullopt);

  // Saved over a file that was already there: that file is the backup, and the status says so.
  const QString existing = doc("旧.seq.json");
  write(existing, "旧的内容");
  dialogs.pickFileAnswers = {existing};
  commands._save();
  EXPECT_EQ(read(existing + ".bak"), QByteArray("旧的内容"));
  EXPECT_EQ(c.status(), "已保存 旧.seq.json（含 .bak 备份）");

  // Saved again to its path: the plain status, whatever the backup.
  c.addAction(0);
  commands._save();
  EXPECT_EQ(c.status(), "已保存 旧.seq.json");
  EXPECT_FALSE(c.dirty());
}

// A name read from a file may hold separators, ".." and characters no file name can hold: the
// chooser is offered a plain file name in its own folder, and the document keeps its name.
TEST_F(Commands, TheSaveChooserOffersAFileNameMadeSafeFromTheDocumentName) {
  // A diagram is not named after the timing chart: only the timing chart's save uses the name.
  for (const char* id : {"sequence"}) {
    SCOPED_TRACE(id);
    app::LumetraApp& root = start();
    AppController& c = root.controller();
    root.shell()->commands()._startModule(module(id));
    c.setProjectName("../../装配线/节拍:1|2");
    dialogs.pickFiles.clear();
    dialogs.pickFileAnswers = {std::nullopt};
    QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.pickFiles.size(), 1);
    EXPECT_EQ(dialogs.pickFiles[0].options.defaultName,
              QStringLiteral("....装配线节拍12") + module(id).extension);
    EXPECT_EQ(c.project().name, "../../装配线/节拍:1|2");
  }
}

TEST_F(Commands, SavingAnArchitectureDocumentClaimsABackupOnlyWhenOneWasMade) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  ui::DocCommands& commands = root.shell()->commands();
  commands._startModule(module("architecture"));
  c.setProjectName("装配线节拍");
  const QString file = doc("布局.arch.json");

  dialogs.pickFileAnswers = {file};
  QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_EQ(dialogs.pickFiles[0].suffix, ".arch.json");
  EXPECT_EQ(dialogs.pickFiles[0].options.defaultName, "架构图.arch.json")
      << "a diagram never saved is not named after the timing chart";
  EXPECT_EQ(c.status(), "已保存 布局.arch.json") << "a first save has nothing to back up";
  EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
  EXPECT_EQ(RecentStore::load()[0].moduleId, "architecture");

  ArchShape shape;
  shape.id = "S1";
  c.addArchShape(shape);
  QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs.pickFiles.size(), 1);
  EXPECT_EQ(c.status(), "已保存 布局.arch.json（含 .bak 备份）");
  EXPECT_EQ(ArchDoc::decode(QString::fromUtf8(read(file + ".bak"))).shapes.size(), 0);
  EXPECT_EQ(ArchDoc::decode(QString::fromUtf8(read(file))).shapes.size(), 1);
}

TEST_F(Commands, ASaveThatFailsSaysWhyAndChangesNothing) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  root.shell()->commands()._startModule(module("sequence"));
  write(doc("file"), "x");
  const QString impossible = doc("file/sub/a.seq.json");  // a folder where a file stands
  dialogs.pickFileAnswers = {impossible};
  root.shell()->commands()._save();
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].title, "保存失败");
  EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(c.seqPath(), std::nullopt);
  EXPECT_TRUE(RecentStore::load().isEmpty());
}

// The chooser lists every .json for both modules. A timing chart chosen as an architecture
// diagram, the other way round, or any other JSON file (a package.json), is refused with what it
// seems to be: the document held and the chosen file stay as they were, and Ctrl+S saves the held
// document to its own path.
TEST_F(Commands, AFileOfTheOtherModuleIsRefusedAndLeftUntouched) {
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  const QString chart = doc("节拍.seq.json");
  write(chart, Project::demo().encode(false).toUtf8());
  const QString drawing = doc("布局.arch.json");
  ArchDoc shapes;
  shapes.shapes = {ArchShape{}};
  shapes.shapes[0].id = "S1";
  write(drawing, shapes.encode().toUtf8());
  // A JSON file of another program that the chooser lists too.
  const QString package = doc("package.json");
  write(package, R"({"name": "tool", "version": "1.0.0", "dependencies": {}})");
  const struct {
    const char* module;
    QString other;
    const char* seems;
  } cases[] = {
      {"architecture", chart, "这个文件看起来是时序图文档，不是架构图文档"},
      {"sequence", drawing, "这个文件看起来是架构图文档，不是时序图文档"},
      {"sequence", package, "文件中没有时序图文档的任何内容"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.module);
    root.shell()->commands()._startModule(module(k.module));
    const QString own = doc(QStringLiteral("自己的") + module(k.module).extension);
    dialogs.pickFileAnswers = {own};
    QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFileInfo::exists(own));
    const Project held = c.project();
    const QByteArray before = read(k.other);
    dialogs.messages.clear();
    dialogs.pickFileAnswers = {k.other};
    QTest::keyClick(root.shell(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("不是有效的") + module(k.module).title +
                                            "文档：" + QString::fromUtf8(k.seems));
    EXPECT_EQ(c.project(), held);
    EXPECT_EQ(QString(k.module) == "architecture" ? c.archPath() : c.seqPath(), own);

    c.setProjectName("改过");
    QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(read(k.other), before) << "the other module's file was written over";
    EXPECT_TRUE(QFileInfo::exists(own + ".bak"));
  }
}

// A recent entry that points at a pipe nobody writes to, at a device that never ends or at what
// is now a folder is refused at once without reading, and forgotten; its headline says what is
// there instead of calling the file moved or deleted.
TEST_F(Commands, ARecentEntryAtAPipeADeviceOrAFolderIsRefusedUnderItsOwnHeadline) {
  struct Target {
    QString path;
    QString headline;
    QString reason;
  };
  const QString notRegular = QStringLiteral("这一项不是普通文件，不能作为文档打开：\n");
  QList<Target> targets;
  const QString folder = doc("文件夹.seq.json");
  ASSERT_TRUE(QDir().mkpath(folder));
  targets.append({folder, QStringLiteral("这一项现在是文件夹，不是文档：\n"),
                  QStringLiteral("这是一个文件夹，不是文件")});
#ifdef __linux__
  const QString pipe = doc("管道.seq.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  targets.append({pipe, notRegular, QStringLiteral("这不是普通文件")});
  if (QFileInfo::exists("/dev/zero"))
    targets.append({"/dev/zero", notRegular, QStringLiteral("这不是普通文件")});
#endif
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  for (const Target& target : targets) {
    SCOPED_TRACE(target.path.toStdString());
    RecentStore::remember("sequence", target.path);
    dialogs.messages.clear();
    root.homeView()->_loadRecent();
    ASSERT_EQ(root.homeView()->rows().size(), 1);
    QTest::mouseClick(root.homeView()->rows()[0], Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].title, "打开失败");
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        target.headline + QStringLiteral("无法读取文件“") + QDir::toNativeSeparators(target.path) +
        "”：" + target.reason))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(dialogs.messages[0].text.contains("移动或删除"));
    EXPECT_TRUE(RecentStore::load().isEmpty());
    EXPECT_EQ(c.appMode(), AppMode::home);
  }
}

// With the data folder's name taken by a file there is no recovery snapshot, but Ctrl+S saves
// both kinds of document where the user chose, says so with the snapshot's failure, and the
// next Ctrl+S goes to the same path without the chooser.
TEST_F(Commands, CtrlSSavesWithoutAUsableDataFolder) {
  write(path("taken"), "a file");
  qputenv("APPDATA", path("taken").toUtf8());
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  int chosen = 0;
  for (const char* id : {"sequence", "architecture"}) {
    SCOPED_TRACE(id);
    root.shell()->commands()._startModule(module(id));
    const QString name = QStringLiteral("方案") + module(id).extension;
    const QString file = doc(name);
    dialogs.pickFileAnswers = {file};
    QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.pickFiles.size(), ++chosen);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(c.dirty());
    EXPECT_TRUE(c.status().startsWith("已保存 " + name + "，但恢复快照写入失败："))
        << c.status().toStdString();

    c.setProjectName(c.project().name + "改");
    ASSERT_TRUE(c.dirty());
    QTest::keyClick(root.shell(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.pickFiles.size(), chosen) << "the document lost its path";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    EXPECT_FALSE(c.dirty());
    EXPECT_TRUE(QFileInfo::exists(file + ".bak"));
  }
}

// Takes the program down while the file chooser is open, then answers with a path.
class ClosingDialogHost : public ScriptedDialogHost {
 public:
  std::function<void()> whileOpen;
  std::optional<QString> pickFile(QWidget* context, bool save, const QString& suffix,
                                  const ui::PickFileOptions& options) override {
    if (whileOpen) whileOpen();
    return ScriptedDialogHost::pickFile(context, save, suffix, options);
  }
};

TEST_F(Commands, ACommandWhoseScreenGoesAwayWhileTheChooserIsOpenEndsQuietly) {
  ClosingDialogHost host;
  ui::ScopedDialogHost scoped(host);
  for (const bool saving : {true, false}) {
    SCOPED_TRACE(saving);
    app::LumetraApp& root = start();
    root.shell()->commands()._startModule(module("sequence"));
    const QString file = doc(saving ? "late.seq.json" : "other.seq.json");
    if (!saving) write(file, Project().encode(false).toUtf8());
    host.whileOpen = [this] { view.reset(); };
    host.pickFileAnswers = {file};
    host.confirmAnswers = {true};  // opening asks first about the new, unsaved chart
    if (saving) {
      root.shell()->commands()._save();
    } else {
      root.shell()->commands()._open();
    }
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(QFileInfo::exists(file), !saving);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(RecentStore::load().isEmpty());
    host.whileOpen = nullptr;
    host.confirmAnswers.clear();
  }
}

}  // namespace
