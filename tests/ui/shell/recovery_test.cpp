// Crash recovery on a real data folder: what a run left behind is offered once at the next
// start and restored, declined or kept, and the prompt itself as a real dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/arch/arch_view.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/home_view.h"
#include "ui/shell/recovery_dialog.h"
#include "ui/shell/toolbar.h"
#include "util/app_error.h"
#include "util/json_io.h"

namespace {

Project named(const QString& name) {
  AppController scratch;
  scratch.newProject();
  Project p = scratch.project();
  p.name = name;
  return p;
}

class Recovery : public ShellTest {
 protected:
  // What an interrupted run leaves: the document saved twice (so that its .bak holds the first
  // version) when it has a path, then a snapshot of later, unsaved changes.
  void leaveInterruptedRun(const std::optional<QString>& documentPath) {
    Storage::instance().resetForTests();
    Storage& storage = Storage::instance();
    storage.init();
    if (documentPath) {
      storage.saveProject(*documentPath, named("备份里的图"));
      storage.saveProject(*documentPath, named("文件里的图"));
    }
    storage.writeAutosave(named("快照里的图"), false, documentPath);
  }

  QString snapshotName() const {
    const auto bytes = fileio::readWhole(Storage::instance().currentFile);
    return bytes ? Project::decode(bytes->toStdString()).name : QString();
  }
  Json session() const {
    return json::parse(fileio::readWhole(Storage::instance().sessionFile)->toStdString());
  }
};

TEST_F(Recovery, SnapshotRestoresAsAnUnsavedTimingChartWithItsPath) {
  const QString doc = path("plans/a.seq.json");
  leaveInterruptedRun(doc);
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
  AppController& c = start().controller();

  ASSERT_EQ(scriptedPrompts.recoveries.size(), 1);
  const RecoveryInfo& offered = scriptedPrompts.recoveries[0];
  EXPECT_EQ(offered.projectPath, doc);
  EXPECT_EQ(offered.backupPath, doc + ".bak");
  EXPECT_TRUE(offered.backupText.has_value());

  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(c.project().name, "快照里的图");
  EXPECT_EQ(c.seqPath(), doc);
  EXPECT_FALSE(c.archPath().has_value());
  EXPECT_TRUE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(c.status(), "已恢复未保存的会话");
  EXPECT_EQ(messenger.titles.first(), "ZQV岚朴");
  EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 时序图设计 - a.seq.json *");

  // The restore leaves the snapshot alone; the next tick rewrites it with what was restored.
  EXPECT_TRUE(QFileInfo::exists(Storage::instance().currentFile));
  c.setProjectName("恢复后改过");
  clock.advance(5000);
  EXPECT_EQ(snapshotName(), "恢复后改过");
  EXPECT_EQ(session()["clean"], false);
  EXPECT_EQ(session()["projectPath"], doc.toStdString());
}

TEST_F(Recovery, BackupRestoresTheBackupsDocument) {
  const QString doc = path("a.seq.json");
  leaveInterruptedRun(doc);
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreBackup};
  AppController& c = start().controller();
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(c.project().name, "备份里的图");
  EXPECT_EQ(c.seqPath(), doc);
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 时序图设计 - a.seq.json *");
}

TEST_F(Recovery, SnapshotWithoutAPathRestoresUntitled) {
  leaveInterruptedRun(std::nullopt);
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
  AppController& c = start().controller();
  ASSERT_EQ(scriptedPrompts.recoveries.size(), 1);
  EXPECT_FALSE(scriptedPrompts.recoveries[0].backupText.has_value());
  EXPECT_FALSE(c.seqPath().has_value());
  EXPECT_EQ(c.project().name, "快照里的图");
  EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 时序图设计 - 未命名文件 *");
}

TEST_F(Recovery, IgnoreDeletesTheSnapshotAndTheNextStartOffersNothing) {
  leaveInterruptedRun(path("a.seq.json"));
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::ignore};
  AppController& c = start().controller();
  EXPECT_EQ(c.appMode(), AppMode::home);
  EXPECT_FALSE(QFileInfo::exists(Storage::instance().currentFile));
  EXPECT_EQ(session()["clean"], true);

  start();  // an unscripted prompt would fail the test
  EXPECT_EQ(scriptedPrompts.recoveries.size(), 1);
}

TEST_F(Recovery, ClosingWithoutAChoiceKeepsTheSnapshotForTheNextStart) {
  leaveInterruptedRun(path("a.seq.json"));
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::dismissed};
  app::LumetraApp& root = start();
  EXPECT_EQ(root.controller().appMode(), AppMode::home);
  // Neither the ticks nor the exit of this run write over it while it has nothing unsaved.
  clock.advance(15000);
  root._onExitRequested();
  EXPECT_EQ(snapshotName(), "快照里的图");
  EXPECT_EQ(session()["clean"], false);

  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
  AppController& again = start().controller();
  EXPECT_EQ(scriptedPrompts.recoveries.size(), 2);
  EXPECT_EQ(again.project().name, "快照里的图");
}

TEST_F(Recovery, AfterClosingWithoutAChoiceUnsavedWorkOfThisRunTakesTheSnapshot) {
  leaveInterruptedRun(std::nullopt);
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::dismissed};
  AppController& c = start().controller();
  c.setAppMode(AppMode::sequence);
  c.loadProject(named("这次的图"), {.dirty = true});
  clock.advance(5000);
  EXPECT_EQ(snapshotName(), "这次的图");
}

TEST_F(Recovery, TheExitHookWritesTheFinalSnapshot) {
  app::LumetraApp& root = start();
  EXPECT_TRUE(scriptedPrompts.recoveries.isEmpty());
  root.controller().setAppMode(AppMode::sequence);
  root.controller().loadProject(named("退出前"), {.path = path("b.seq.json")});
  root._onExitRequested();
  EXPECT_EQ(snapshotName(), "退出前");
  EXPECT_EQ(session()["clean"], true);
  EXPECT_EQ(session()["projectPath"], path("b.seq.json").toStdString());

  start();  // closed normally: no prompt
  EXPECT_TRUE(scriptedPrompts.recoveries.isEmpty());
}

// Whichever answer the prompt gets, what interrupted writes left beside the document, its backup,
// the snapshot and the record goes; another document's leftovers stay.
TEST_F(Recovery, AnsweringThePromptSweepsTheLeftoversOfInterruptedWrites) {
  const QString doc = path("plans/a.seq.json");
  const QString diagram = path("drawings/a.arch.json");
  const QString other = path("plans/b.seq.json.0a1b2c3d.zqv-tmp");
  for (const ui::RecoveryChoice answer :
       {ui::RecoveryChoice::ignore, ui::RecoveryChoice::restoreSnapshot,
        ui::RecoveryChoice::restoreBackup, ui::RecoveryChoice::dismissed}) {
    SCOPED_TRACE(static_cast<int>(answer));
    leaveInterruptedRun(doc);
    // The run was drawing a diagram of its own file; its leftovers go too.
    QDir().mkpath(path("drawings"));
    Storage::instance().writeDocument(diagram, ArchDoc().encode().toUtf8(), true);
    Storage::instance().writeAutosave(named("快照里的图"), false, doc,
                                      SessionPlace{true, diagram, false});
    const QStringList leftovers = {doc + ".0a1b2c3d.zqv-tmp", doc + ".bak.12345678.zqv-tmp",
                                   diagram + ".0a1b2c3d.zqv-tmp", diagram + ".bak.12345678.zqv-tmp",
                                   Storage::instance().currentFile + ".9abcdef0.zqv-tmp",
                                   Storage::instance().sessionFile + ".0fedcba9.zqv-tmp"};
    for (const QString& f : leftovers + QStringList{other}) {
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("half written");
    }
    scriptedPrompts.recoveryAnswers = {answer};
    start();
    for (const QString& f : leftovers) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(other));
  }
}

// The prompt says which of the snapshot and the document on disk is newer, for a diagram as for a
// chart.
TEST_F(Recovery, ThePromptSaysWhetherTheSnapshotOrTheDocumentIsNewer) {
  const struct {
    const char* what;
    qint64 documentAgeSecs;  // how long before now the document was written
    const char* line;
  } cases[] = {
      {"snapshot newer", 3600, "快照比原始文件新（原始文件保存于 "},
      {"document newer", -3600, "原始文件比快照新（原始文件保存于 "},
  };
  for (const bool diagram : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(diagram ? "diagram, " : "chart, ") + c.what);
      const QString doc = path(diagram ? "a.arch.json" : "a.seq.json");
      if (diagram) {
        Storage::instance().resetForTests();
        Storage::instance().init();
        Storage::instance().writeDocument(doc, ArchDoc().encode().toUtf8(), true);
        Storage::instance().writeAutosave(named("快照里的图"), false, std::nullopt,
                                          SessionPlace{true, doc, false});
      } else {
        leaveInterruptedRun(doc);
      }
      const QDateTime written = QDateTime::currentDateTime().addSecs(-c.documentAgeSecs);
      {
        QFile file(doc);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
      }
      scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::dismissed};
      start();
      ASSERT_FALSE(scriptedPrompts.recoveries.isEmpty());
      const QStringList lines = ui::recoveryLines(scriptedPrompts.recoveries.last());
      const QString expected = QString::fromUtf8(c.line) + ui::recoverySnapshotTime(written);
      EXPECT_EQ(lines.filter(expected).size(), 1) << lines.join("\n").toStdString();
      EXPECT_LT(lines.indexOf(lines.filter(expected).value(0)), lines.indexOf("请选择要恢复的内容："));
      scriptedPrompts.recoveries.clear();
    }
  }
}

// A record or snapshot larger than any this program writes is not read, and a message says so.
TEST_F(Recovery, ASnapshotTooLargeToReadIsNamedInAMessage) {
  leaveInterruptedRun(std::nullopt);
  {
    QFile f(Storage::instance().currentFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(600LL * 1024 * 1024));  // sparse
  }
  start();
  EXPECT_TRUE(scriptedPrompts.recoveries.isEmpty());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].title, "恢复失败");
  EXPECT_TRUE(dialogs.messages[0].text.startsWith("无法检查上次的会话：文件 "))
      << dialogs.messages[0].text.toStdString();
  EXPECT_TRUE(dialogs.messages[0].text.contains("600.0 MB"))
      << dialogs.messages[0].text.toStdString();
}

TEST_F(Recovery, AFailedRestoreKeepsTheStepsAlreadyTaken) {
  AppController c;
  c.goHome();
  RecoveryInfo info;
  info.snapshotText = "{ not json";
  info.updatedAt = QDateTime::currentDateTime();
  EXPECT_THROW(ui::restoreRecovery(c, info, ui::RestoreWay::snapshot), AppError);
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_FALSE(c.dirty());
  // The backup is taken only when it is there.
  info.snapshotText = named("快照").encode();
  ui::restoreRecovery(c, info, ui::RestoreWay::backup);
  EXPECT_EQ(c.project().name, "快照");
}

// A diagram left with unsaved changes, by a crash or by closing the window, comes back at the
// next start in the architecture module, on its canvas, with its file and unsaved; the prompt
// calls the run's end what it was.
TEST_F(Recovery, AnUnsavedDiagramComesBackOnItsCanvasWithItsPath) {
  const struct {
    const char* how;
    bool normalClose;
  } cases[] = {{"killed", false}, {"closed", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.how);
    scriptedPrompts.recoveries.clear();
    const QString file = path(QString("机房拓扑-%1.arch.json").arg(k.how));
    app::LumetraApp& root = start();
    AppController& c = root.controller();
    ui::ModuleCard* card = nullptr;
    for (ui::ModuleCard* m : root.homeView()->cards())
      if (m->module().id == "architecture") card = m;
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EQ(c.appMode(), AppMode::architecture);
    ui::ArchLeftBody* library = root.shell()->archLeftBody();
    QTest::mouseClick(library->tile(ArchShapeType::rect), Qt::LeftButton);
    dialogs.pickFileAnswers = {file};
    QTest::keyClick(view->focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(c.archPath(), file);
    QTest::mouseClick(library->tile(ArchShapeType::cloud), Qt::LeftButton);
    ASSERT_TRUE(c.dirty());
    const QList<ArchShape> drawn = c.project().arch.shapes;
    ASSERT_EQ(drawn.size(), 2);
    clock.advance(5000);  // the periodic snapshot
    if (k.normalClose) root._onExitRequested();

    scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
    app::LumetraApp& again = start();
    ASSERT_EQ(scriptedPrompts.recoveries.size(), 1);
    const RecoveryInfo& offered = scriptedPrompts.recoveries[0];
    const QStringList lines = ui::recoveryLines(offered);
    EXPECT_EQ(lines[0].contains("没有正常退出"), !k.normalClose) << lines[0].toStdString();
    EXPECT_EQ(ui::recoveryTitle(offered).contains("未正常退出"), !k.normalClose);
    EXPECT_TRUE(lines.contains("原始文件：" + file));

    AppController& r = again.controller();
    EXPECT_EQ(r.appMode(), AppMode::architecture);
    EXPECT_EQ(again.currentPage(), again.shell());
    EXPECT_EQ(r.project().arch.shapes, drawn);
    EXPECT_EQ(r.archPath(), file);
    EXPECT_TRUE(r.dirty());
    EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 架构图设计 - " + QFileInfo(file).fileName() + " *");
    auto* canvas = again.shell()->findChild<ArchView*>(QStringLiteral("archCanvas"));
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->isVisible());

    // Choosing the module it is in again keeps the diagram; the next save writes its own file.
    scriptedPrompts.brandAnswers = {QStringLiteral("architecture")};
    QTest::mouseClick(again.shell()->toolbar()->brandButton(), Qt::LeftButton);
    EXPECT_EQ(r.project().arch.shapes, drawn);
    QTest::keyClick(view->focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(r.dirty());
    EXPECT_EQ(ArchDoc::decode(fileio::readWhole(file)->toStdString()).shapes.size(), 2);
    again._onExitRequested();
    start();  // saved and closed: nothing to offer
    EXPECT_EQ(scriptedPrompts.recoveries.size(), 1);
  }
}

// A diagram that an older version's record brought back into the timing module is shown, not
// replaced, when the user goes to "架构图".
TEST_F(Recovery, GoingToTheDiagramModuleShowsADiagramTheTimingModuleHolds) {
  Project p = named("快照里的图");
  ArchShape s;
  s.id = "S1";
  s.type = ArchShapeType::rect;
  s.rect = geom::Rect::fromLTWH(100, 100, 160, 80);
  p.arch.shapes = {s};
  Storage::instance().resetForTests();
  Storage::instance().init();
  Storage::instance().writeAutosave(p, false, std::nullopt);
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
  app::LumetraApp& root = start();
  AppController& c = root.controller();
  ASSERT_EQ(c.appMode(), AppMode::sequence);
  ASSERT_TRUE(c.dirty());
  scriptedPrompts.brandAnswers = {QStringLiteral("architecture")};
  QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
  EXPECT_EQ(c.appMode(), AppMode::architecture);
  EXPECT_EQ(c.project().arch.shapes, QList<ArchShape>{s});
  EXPECT_TRUE(c.dirty());
  EXPECT_TRUE(dialogs.questions.isEmpty());
}

// The user's answers given on the real prompt: the dialog is made as the program makes it and the
// button with the text asked for is clicked; no such button counts as a failure.
class ClickingPrompts : public ui::ShellPrompts {
 public:
  QString click;
  QList<RecoveryInfo> offered;
  QStringList lines;  // the texts the last prompt showed

  ui::RecoveryChoice recovery(QWidget* context, const RecoveryInfo& info) override {
    offered.append(info);
    ui::RecoveryDialog dialog(context, info);
    dialog.show();
    lines.clear();
    for (const QLabel* l : dialog.findChildren<QLabel*>()) lines << l->text();
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
      if (b->text() == click) {
        QTest::mouseClick(b, Qt::LeftButton);
        return dialog.choice();
      }
    }
    ADD_FAILURE() << "the prompt has no button " << click.toStdString();
    return ui::RecoveryChoice::dismissed;
  }
  std::optional<QString> brandMenu(QWidget*, QRect, AppMode) override { return std::nullopt; }
};

// A restore that never reached its first frame (the program hung or died drawing it) is offered
// again at the next start, the snapshot kept, with a way to open it that cannot hang: the bar
// view. Once a restore has been drawn, the offer is the usual one again.
TEST_F(Recovery, ARestoreNeverShownIsOfferedAgainWithTheBarView) {
  const QString doc = path("plans/ring.seq.json");
  Storage::instance().resetForTests();
  Storage::instance().init();
  Project ring = named("圆周视图的图");
  ring.viewState.mode = ViewMode::circular;
  Storage::instance().saveProject(doc, named("文件里的图"));
  Storage::instance().writeAutosave(ring, false, doc);

  ClickingPrompts prompts;
  ui::ScopedShellPrompts clicking(prompts);
  prompts.click = "恢复自动快照";
  start();
  ASSERT_EQ(prompts.offered.size(), 1);
  EXPECT_FALSE(prompts.offered[0].restoreNotShown);
  // It dies before it is drawn: no frame, no tick, no exit hook.
  view.reset();

  prompts.click = "以条形视图恢复";
  AppController& c = start().controller();
  ASSERT_EQ(prompts.offered.size(), 2);
  EXPECT_TRUE(prompts.lines.contains("上次恢复这个快照后，程序没能把它显示出来（可能卡住或被关闭）。"))
      << prompts.lines.join("\n").toStdString();
  EXPECT_EQ(c.appMode(), AppMode::sequence);
  EXPECT_EQ(c.project().name, "圆周视图的图");
  EXPECT_EQ(c.project().viewState.mode, ViewMode::bar);
  EXPECT_EQ(c.seqPath(), doc);
  EXPECT_TRUE(c.dirty());
  EXPECT_TRUE(QFileInfo::exists(Storage::instance().currentFile)) << "the snapshot was deleted";
  EXPECT_EQ(messenger.titles.last(), "ZQV岚朴 · 时序图设计 - ring.seq.json *");

  // Drawn this time, and still answering a second later: the run dies after that, and the next
  // start offers the snapshot the usual way.
  (void)view->grab();
  QCoreApplication::processEvents();
  clock.advance(1000);
  c.waitForWrites();
  view.reset();
  prompts.click = "恢复自动快照";
  start();
  ASSERT_EQ(prompts.offered.size(), 3);
  EXPECT_FALSE(prompts.offered[2].restoreNotShown);
  EXPECT_FALSE(prompts.lines.join("|").contains("没能把它显示出来"));
}

// The last run's snapshot is read after the first frame: a tick that comes first, on a machine slow
// to draw it, leaves the snapshot for the prompt.
TEST_F(Recovery, ATickBeforeTheFirstFrameLeavesTheLastRunsSnapshot) {
  leaveInterruptedRun(path("a.seq.json"));
  Storage::instance().resetForTests();
  Storage::instance().init();
  view = std::make_unique<QWidget>();
  view->resize(1280, 800);
  auto* root = new app::LumetraApp(&messenger.messenger, view.get(), &clock);
  root->resize(view->size());
  clock.advance(5000);  // the first tick, before anything was drawn
  EXPECT_EQ(snapshotName(), "快照里的图");
  scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
  view->show();
  (void)view->grab();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(scriptedPrompts.recoveries.size(), 1);
  EXPECT_EQ(root->controller().project().name, "快照里的图");
}

// --- The prompt as a real dialog ---------------------------------------------------------------

RecoveryInfo offer(bool withBackup) {
  RecoveryInfo info;
  info.snapshotText = named("快照").encode();
  info.updatedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2));
  info.projectPath = QStringLiteral("D:\\plans\\a.seq.json");
  info.backupPath = QStringLiteral("D:\\plans\\a.seq.json.bak");
  if (withBackup) info.backupText = info.snapshotText;
  return info;
}

QStringList labelTexts(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}

TEST(RecoveryPrompt, LinesAndButtonsWithAndWithoutABackup) {
  {
    ui::RecoveryDialog dialog(nullptr, offer(true));
    EXPECT_EQ(dialog.windowTitle(), "检测到未正常退出的会话");
    EXPECT_EQ(labelTexts(dialog),
              (QStringList{"检测到未正常退出的会话", "上次运行没有正常退出，已找到自动保存的快照。",
                           "快照时间：2026-03-07 09:05:02", "原始文件：D:\\plans\\a.seq.json",
                           ".bak 备份：D:\\plans\\a.seq.json.bak", "请选择要恢复的内容：",
                           "· 恢复自动快照：上次运行最后自动保存的内容（2026-03-07 09:05:02）",
                           "· 从 .bak 恢复：上一次保存之前的文件内容"}));
    dialog.show();
    const auto* ignore = dialog.findChild<QPushButton*>("ignore");
    const auto* backup = dialog.findChild<QPushButton*>("restoreBackup");
    const auto* restore = dialog.findChild<QPushButton*>("restoreSnapshot");
    ASSERT_TRUE(ignore && backup && restore);
    EXPECT_EQ(backup->text(), "从 .bak 恢复");
    EXPECT_LT(ignore->x(), backup->x());
    EXPECT_LT(backup->x(), restore->x());
    EXPECT_TRUE(restore->isDefault());
  }
  {
    RecoveryInfo info = offer(false);
    info.projectPath.reset();
    info.backupPath.reset();
    ui::RecoveryDialog dialog(nullptr, info);
    EXPECT_TRUE(labelTexts(dialog).contains("原始文件：（未保存到文件）"));
    EXPECT_FALSE(labelTexts(dialog).join("|").contains(".bak 备份："));
    // The question still lists what there is to restore.
    const QStringList texts = labelTexts(dialog);
    const qsizetype heading = texts.indexOf("请选择要恢复的内容：");
    ASSERT_GE(heading, 0);
    EXPECT_EQ(texts.mid(heading + 1),
              QStringList{"· 恢复自动快照：上次运行最后自动保存的内容（2026-03-07 09:05:02）"});
    EXPECT_EQ(dialog.findChild<QPushButton*>("restoreBackup"), nullptr);
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 2);
  }
}

TEST(RecoveryPrompt, EachWayOfClosingGivesItsChoice) {
  const struct {
    const char* how;
    std::function<void(ui::RecoveryDialog&)> close;
    ui::RecoveryChoice choice;
  } cases[] = {
      {"ignore button",
       [](ui::RecoveryDialog& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("ignore"), Qt::LeftButton);
       },
       ui::RecoveryChoice::ignore},
      {"backup button",
       [](ui::RecoveryDialog& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("restoreBackup"), Qt::LeftButton);
       },
       ui::RecoveryChoice::restoreBackup},
      {"snapshot button",
       [](ui::RecoveryDialog& d) {
         QTest::mouseClick(d.findChild<QPushButton*>("restoreSnapshot"), Qt::LeftButton);
       },
       ui::RecoveryChoice::restoreSnapshot},
      {"Enter", [](ui::RecoveryDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
       ui::RecoveryChoice::restoreSnapshot},
      {"Esc", [](ui::RecoveryDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
       ui::RecoveryChoice::dismissed},
      {"window close", [](ui::RecoveryDialog& d) { d.close(); }, ui::RecoveryChoice::dismissed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ui::RecoveryDialog dialog(nullptr, offer(true));
    dialog.show();
    c.close(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.choice(), c.choice);
  }
}

}  // namespace
