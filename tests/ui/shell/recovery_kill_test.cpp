// A working session through the real shell, killed right after the n-th file it replaces in one
// of its steps, for every step and every n, in both modules; the next start's recovery offer is
// then checked against the files on disk: the newest unsaved work is offered with its path, and
// nothing older than the document it names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "persistence/background_writer.h"
#include "persistence/file_io.h"
#include "shell_fixture.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/home_view.h"
#include "ui/shell/toolbar.h"

namespace {

// What the child reads from its environment: the module of the session, the step to die in and
// after how many replacements in it (0: never), the folder to work in and the journal to keep.
constexpr char kSessionVar[] = "VELQUOR_KILL_SESSION";

// The opened documents' marks, and the new ones'.
const QString kOpenedChart = QStringLiteral("乙图");
const QString kOpenedLayer = QStringLiteral("乙图层");

// What a document holds, as far as these sessions tell documents apart: a chart by its name and
// its number of actions, a diagram by its first layer's name and its number of shapes.
struct Content {
  QString chart;
  qsizetype actions = -1;
  QString layer;
  qsizetype shapes = -1;
};

Content contentOf(const Project& p) {
  return {p.name, p.actions.size(), p.arch.layers.isEmpty() ? QString() : p.arch.layers[0].name,
          p.arch.shapes.size()};
}

std::optional<Content> chartFile(const QString& path) {
  try {
    const auto bytes = fileio::readWhole(path);
    if (!bytes) return std::nullopt;
    return contentOf(Project::decode(bytes->toStdString()));
  } catch (const AppError&) {
    return std::nullopt;
  }
}

std::optional<Content> diagramFile(const QString& path) {
  try {
    const auto bytes = fileio::readWhole(path);
    if (!bytes) return std::nullopt;
    const ArchDoc d = ArchDoc::decode(bytes->toStdString());
    return Content{QString(), -1, d.layers.isEmpty() ? QString() : d.layers[0].name,
                   d.shapes.size()};
  } catch (const AppError&) {
    return std::nullopt;
  }
}

// --- the child ------------------------------------------------------------------------------

std::atomic<int> replacementsToKill{0};
std::atomic<int> journalFd{-1};
std::atomic<int> stepNow{-1};
std::atomic<int> killStep{-1};

void journal(const QByteArray& line) {
  const QByteArray out = line + '\n';
  if (::write(journalFd.load(), out.constData(), static_cast<size_t>(out.size())) != out.size())
    ::_exit(5);
}

void afterReplace(const QString& target) {
  journal("replaced " + QByteArray::number(stepNow.load()) + " " + target.toUtf8());
  if (stepNow.load() == killStep.load() && replacementsToKill.load() > 0 &&
      --replacementsToKill == 0) {
    ::raise(SIGKILL);
  }
}

class RecoveryKillChild : public ShellTest {};

// Run only as the child of the tests below.
TEST_F(RecoveryKillChild, Session) {
  const QStringList spec = qEnvironmentVariable(kSessionVar).split(QLatin1Char('|'));
  if (spec.size() != 5) GTEST_SKIP() << "only run as the kill tests' child";
  const bool diagram = spec[0] == QStringLiteral("architecture");
  killStep = spec[1].toInt();
  replacementsToKill = spec[2].toInt();
  const QString folder = spec[3];
  journalFd = ::open(QFile::encodeName(spec[4]).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(journalFd.load(), 0);
  qputenv("APPDATA", folder.toUtf8());
  const QString docs = QDir(folder).filePath(QStringLiteral("docs"));
  const QString ext = diagram ? QStringLiteral(".arch.json") : QStringLiteral(".seq.json");
  fileio::setAfterReplaceHook(afterReplace);

  app::LumetraApp& root = start();
  AppController& c = root.controller();
  const auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* target = view->focusWidget() ? view->focusWidget() : root.shell();
    QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
  };
  const auto yes = [&] { dialogs.confirmAnswers = {true, true, true}; };
  const auto tick = [&] { clock.advance(5000); };
  const auto card = [&](const char* id) {
    for (ui::ModuleCard* m : root.homeView()->cards())
      if (m->module().id == QLatin1String(id)) QTest::mouseClick(m, Qt::LeftButton);
  };
  const auto edit = [&] {
    if (c.appMode() == AppMode::architecture) {
      QTest::mouseClick(root.shell()->archLeftBody()->tile(ArchShapeType::rect), Qt::LeftButton);
    } else {
      QTest::mouseClick(root.shell()->findChild<QWidget*>(QStringLiteral("newActionButton")),
                        Qt::LeftButton);
    }
  };
  const auto brand = [&](const char* command) {
    yes();
    scriptedPrompts.brandAnswers = {QString::fromLatin1(command)};
    QTest::mouseClick(root.shell()->toolbar()->brandButton(), Qt::LeftButton);
  };
  const char* other = diagram ? "sequence" : "architecture";
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"new", [&] { card(diagram ? "architecture" : "sequence"); tick(); }},
      {"edit", [&] { edit(); tick(); }},
      {"save_as",
       [&] {
         dialogs.pickFileAnswers = {QDir(docs).filePath("a" + ext)};
         key(Qt::Key_S);
       }},
      {"edit", [&] { edit(); tick(); }},
      {"save", [&] { key(Qt::Key_S); }},
      // The writer still busy with the last tick's snapshot of a large document: the next tick's
      // waits behind it while the user saves.
      {"save_while_a_tick_writes",
       [&] {
         edit();
         std::atomic<bool> busy = true;
         BackgroundWriter::shared().post(
             [&busy] {
               while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             },
             false);
         c._autosave();
         key(Qt::Key_S);
         busy = false;
       }},
      {"tick", [&] { tick(); }},
      {"autosave",
       [&] {
         edit();
         clock.shift(10 * 60 * 1000);
         tick();
       }},
      {"edit", [&] { edit(); tick(); }},
      {"open",
       [&] {
         yes();
         dialogs.pickFileAnswers = {QDir(docs).filePath("b" + ext)};
         key(Qt::Key_O);
         tick();
       }},
      {"edit", [&] { edit(); tick(); }},
      {"module_switch", [&] { brand(other); tick(); }},
      {"edit", [&] { edit(); tick(); }},
      {"home", [&] { brand("_home"); tick(); }},
  };
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    stepNow = i;
    steps[i].second();
    c.waitForWrites();
    const Content now = contentOf(c.project());
    journal(QStringLiteral("state %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                .arg(i)
                .arg(QString::fromLatin1(steps[i].first))
                .arg(c.appMode() == AppMode::architecture ? "architecture"
                     : c.appMode() == AppMode::home       ? "home"
                                                          : "sequence")
                .arg(now.chart)
                .arg(now.actions)
                .arg(now.layer)
                .arg(now.shapes)
                .arg(c.seqPath().value_or("-"), c.archPath().value_or("-"))
                .arg(c.dirty() ? 1 : 0)
                .toUtf8());
    if (i == killStep.load()) ::_exit(7);  // the step replaced fewer files than asked for
  }
  ::_exit(0);
}

// --- the parent ------------------------------------------------------------------------------

struct StepState {
  QString module;
  QString name;
  Content content;
  std::optional<QString> seqPath, archPath;
  bool dirty = false;
};

struct Journal {
  std::map<int, StepState> states;
  std::map<int, int> replacements;  // per step
};

Journal readJournal(const QString& file) {
  Journal j;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return j;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QStringList w = QString::fromUtf8(raw).split(QLatin1Char(' '));
    if (w.size() >= 3 && w[0] == "replaced") ++j.replacements[w[1].toInt()];
    if (w.size() == 11 && w[0] == "state") {
      StepState s;
      s.name = w[2];
      s.module = w[3];
      s.content = {w[4], w[5].toLongLong(), w[6], w[7].toLongLong()};
      if (w[8] != "-") s.seqPath = w[8];
      if (w[9] != "-") s.archPath = w[9];
      s.dirty = w[10] == "1";
      j.states[w[1].toInt()] = s;
    }
  }
  return j;
}

class RecoveryAfterAKill : public ShellTest {
 protected:
  QString run() const { return path("run"); }
  QString docs() const { return QDir(run()).filePath("docs"); }

  // A fresh data folder, and the documents the session opens.
  void prepare() {
    QDir(run()).removeRecursively();
    QDir().mkpath(docs());
    Project chart = Project::demo().copyWith({.name = kOpenedChart});
    chart.actions = QList<Action>{chart.actions[0], chart.actions[1], chart.actions[2]};
    QFile c(QDir(docs()).filePath("b.seq.json"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(chart.encode(false).toUtf8());
    ArchDoc d;
    d.layers[0].name = kOpenedLayer;
    for (int i = 0; i < 3; ++i) {
      ArchShape s;
      s.id = QStringLiteral("S%1").arg(i + 1);
      s.rect = geom::Rect::fromLTWH(100 + 200 * i, 100, 160, 80);
      s.layerId = d.layers[0].id;
      d.shapes.append(s);
    }
    QFile a(QDir(docs()).filePath("b.arch.json"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(d.encode().toUtf8());
  }

  // Runs the child; its exit: 0 done, 7 the step ended before the n-th replacement, -9 killed.
  int child(const QString& module, int step, int n, const QString& journalFile) {
    QFile::remove(journalFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSessionVar,
               QStringList{module, QString::number(step), QString::number(n), run(), journalFile}
                   .join(QLatin1Char('|')));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=RecoveryKillChild.Session")});
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    if (p.exitStatus() == QProcess::CrashExit) return -9;
    return p.exitCode();
  }

  void session(const QString& module) {
    const QString journalFile = path("journal.txt");
    prepare();
    ASSERT_EQ(child(module, -1, 0, journalFile), 0) << "the session does not run to its end";
    const Journal whole = readJournal(journalFile);
    ASSERT_EQ(whole.states.size(), 14u);
    int kills = 0, offers = 0;
    for (const auto& [step, total] : whole.replacements) {
      if (step < 0) continue;
      for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(QString("step %1 (%2), killed after replacement %3 of %4")
                         .arg(step)
                         .arg(whole.states.at(step).name)
                         .arg(n)
                         .arg(total)
                         .toStdString());
        prepare();
        ASSERT_EQ(child(module, step, n, journalFile), -9);
        ++kills;
        const StepState before = step > 0 ? whole.states.at(step - 1) : StepState{"home", "start"};
        const StepState& after = whole.states.at(step);
        if (check(before, after)) ++offers;
      }
    }
    std::cout << "[          ] " << module.toStdString() << ": " << kills << " kills, " << offers
              << " offers\n";
  }

  // The next start after the kill; true when something was offered.
  bool check(const StepState& before, const StepState& after) {
    qputenv("APPDATA", run().toUtf8());
    scriptedPrompts.recoveries.clear();
    scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::dismissed};
    Storage::instance().resetForTests();
    Storage::instance().init();
    const auto onDisk = fileio::readWhole(Storage::instance().currentFile);
    const std::optional<Content> snapshot =
        onDisk ? std::optional<Content>(contentOf(Project::decode(onDisk->toStdString())))
               : std::nullopt;
    start();
    view.reset();
    const std::optional<RecoveryInfo> offered =
        scriptedPrompts.recoveries.isEmpty() ? std::nullopt
                                             : std::optional(scriptedPrompts.recoveries.last());
    const auto described = [&] {
      QString out = QString("snapshot %1/%2 %3/%4; before %5 %6/%7 %8/%9 dirty %10; after %11 "
                            "%12/%13 %14/%15 dirty %16")
                        .arg(snapshot ? snapshot->chart : "-")
                        .arg(snapshot ? snapshot->actions : -1)
                        .arg(snapshot ? snapshot->layer : "-")
                        .arg(snapshot ? snapshot->shapes : -1)
                        .arg(before.module, before.content.chart)
                        .arg(before.content.actions)
                        .arg(before.content.layer)
                        .arg(before.content.shapes)
                        .arg(before.dirty)
                        .arg(after.module, after.content.chart)
                        .arg(after.content.actions)
                        .arg(after.content.layer)
                        .arg(after.content.shapes)
                        .arg(after.dirty);
      if (offered)
        out += QString("; offered under %1 / %2 (%3)")
                   .arg(offered->projectPath.value_or("none"), offered->archPath.value_or("none"))
                   .arg(offered->architecture ? "diagram" : "chart");
      return out.toStdString();
    };

    // The work the user had through the step: the document it ended with, when that is the one it
    // began with (a step that opens, creates or leaves a document discards the one before, as the
    // user agreed to). A chart is the work in the timing module, a diagram in the other.
    const StepState& live = after.module == "home" ? before : after;
    const bool diagramWork = live.module == "architecture";
    const bool sameWork = before.module == after.module &&
                          (diagramWork ? before.content.layer == after.content.layer
                                       : before.content.chart == after.content.chart);
    const bool holdsLive =
        snapshot && (diagramWork ? snapshot->layer == live.content.layer
                                 : snapshot->chart == live.content.chart);
    const auto versionOf = [&](const Content& c) { return diagramWork ? c.shapes : c.actions; };
    // What the work's file holds, under either path it had through the step.
    qsizetype inFile = -1;
    for (const StepState* s : {&before, &after}) {
      const std::optional<QString>& p = diagramWork ? s->archPath : s->seqPath;
      if (!p) continue;
      const std::optional<Content> file = diagramWork ? diagramFile(*p) : chartFile(*p);
      if (file && (diagramWork ? file->layer == live.content.layer
                               : file->chart == live.content.chart))
        inFile = std::max(inFile, versionOf(*file));
    }

    if (offered) {
      // Never older than the document it names, and named after a document the work had.
      const Project p = Project::decode(offered->snapshotText);
      const Content o = contentOf(p);
      const bool offeredDiagram = offered->architecture;
      const std::optional<QString>& named = offeredDiagram ? offered->archPath : offered->projectPath;
      if (named) {
        const std::optional<Content> file = offeredDiagram ? diagramFile(*named) : chartFile(*named);
        if (file && (offeredDiagram ? file->layer == o.layer : file->chart == o.chart)) {
          EXPECT_GT(offeredDiagram ? o.shapes : o.actions,
                    offeredDiagram ? file->shapes : file->actions)
              << "offered what is older than its document: " << described();
        }
      }
      if (holdsLive && sameWork) {
        EXPECT_EQ(offeredDiagram, diagramWork) << described();
        const std::optional<QString>& b = diagramWork ? before.archPath : before.seqPath;
        const std::optional<QString>& a = diagramWork ? after.archPath : after.seqPath;
        EXPECT_TRUE(named == b || named == a) << "offered under the wrong path: " << described();
      }
    }
    // The newest unsaved work on disk is offered.
    if (holdsLive && sameWork && (before.dirty || after.dirty) && versionOf(*snapshot) > inFile) {
      EXPECT_TRUE(offered.has_value()) << "unsaved work not offered: " << described();
    }
    // Work the file holds is not offered again.
    if (holdsLive && sameWork && versionOf(*snapshot) <= inFile) {
      EXPECT_FALSE(offered.has_value()) << "offered what the file holds: " << described();
    }
    return offered.has_value();
  }
};

TEST_F(RecoveryAfterAKill, ATimingChartSessionOffersTheNewestWorkWithItsPath) {
  session(QStringLiteral("sequence"));
}

TEST_F(RecoveryAfterAKill, ADiagramSessionOffersTheNewestWorkWithItsPath) {
  session(QStringLiteral("architecture"));
}

}  // namespace
