// The real Velquor on a virtual X server of its own: the window, its place, icon and title as a
// window manager reads them, at home and after the recovery prompt is answered with the keyboard,
// and its end when it is closed.
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <optional>

namespace {

const QString kVelquor = QStringLiteral(VELQUOR_BUILD_DIR "/Velquor");

struct TopWindow {
  QString id;
  QString name;
};

class VelquorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xwininfo", "xprop", "xdotool"}) {
      ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
          << tool << " is missing: scripts/setup.sh installs it";
    }
    ASSERT_TRUE(data.isValid());
    // -displayfd: the server picks a free display and writes its number on standard output.
    // -noreset: the polls below are short clients; when the last of them leaves before Velquor
    // has connected, a server that resets drops a connection it accepts meanwhile, and Velquor
    // would end with "could not connect to display".
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                        "-noreset"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    const QDeadlineTimer deadline(20000);
    while (!xvfb.canReadLine() && !deadline.hasExpired()) xvfb.waitForReadyRead(500);
    const QString number = QString::fromLatin1(xvfb.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty()) << "Xvfb gave no display";
    display = ":" + number;
  }

  void TearDown() override {
    for (QProcess* p : {&velquor, &xvfb}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(10000);
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("APPDATA", data.path());
    env.remove("LOCALAPPDATA");
    return env;
  }

  void startVelquor() {
    velquor.setProcessEnvironment(environment());
    velquor.start(kVelquor, {});
    ASSERT_TRUE(velquor.waitForStarted(10000));
  }

  QString run(const QString& tool, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(tool, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // Velquor's mapped top-level windows with their names, as xwininfo lists them.
  QList<TopWindow> windows() const {
    QList<TopWindow> out;
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\(\"Velquor\" \"Velquor\"\\)"));
    for (const QString& l : run("xwininfo", {"-root", "-children"}).split('\n')) {
      const auto m = line.match(l);
      if (m.hasMatch()) out.append({m.captured(1), m.captured(2)});
    }
    return out;
  }

  // The title the window manager reads: the window's _NET_WM_NAME.
  QString title(const QString& id) const {
    const QString answer = run("xprop", {"-id", id, "_NET_WM_NAME"});
    const qsizetype open = answer.indexOf('"');
    return open < 0 ? QString() : answer.mid(open + 1, answer.lastIndexOf('"') - open - 1);
  }

  // Polls the outside world until `found` holds or the program ends or time is up.
  bool waitFor(const std::function<bool()>& found) {
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      if (found()) return true;
      if (velquor.state() == QProcess::NotRunning) return false;
      // Waiting on the process, not sleeping, notices its end and keeps what it writes.
      velquor.waitForFinished(100);
    }
    return false;
  }

  // What an interrupted run leaves behind: a snapshot of an unsaved, untitled timing chart.
  void leaveUnsavedSnapshot() {
    ASSERT_TRUE(QDir(data.path()).mkpath("ZQV/autosave"));
    const QString autosave = QDir(data.path()).filePath("ZQV/autosave/");
    ASSERT_TRUE(
        QFile::copy(VELQUOR_FIXTURES_DIR "/canonical.seq.json", autosave + "current.seq.json"));
    QFile session(autosave + "session.json");
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write(R"({"projectPath":null,"clean":false,"updatedAt":"2026-03-07T09:05:02.000"})");
    session.close();
  }

  // Whether the X window with this id has the keyboard.
  bool focusedIs(const QString& id) const {
    bool ok = false;
    const qulonglong focused = run("xdotool", {"getwindowfocus"}).trimmed().toULongLong(&ok);
    return ok && focused == id.toULongLong(nullptr, 16);
  }

  std::optional<TopWindow> windowNamed(const QString& name) const {
    for (const TopWindow& w : windows()) {
      if (w.name == name) return w;
    }
    return std::nullopt;
  }

  QTemporaryDir data;
  QProcess xvfb;
  QProcess velquor;
  QString display;
};

TEST_F(VelquorWindow, StartsOnTheHomeScreenWithTheBrandTitle) {
  startVelquor();
  ASSERT_TRUE(waitFor([&] { return windowNamed("ZQV岚朴").has_value(); }))
      << velquor.readAllStandardError().toStdString();
  const TopWindow main = *windowNamed("ZQV岚朴");
  EXPECT_EQ(title(main.id), "ZQV岚朴");
  EXPECT_EQ(windows().size(), 1) << "no prompt on a fresh data folder";
  // At (10, 10), 94 % of the 1600 × 1000 screen, with the program's icon in all its sizes.
  const QString info = run("xwininfo", {"-id", main.id});
  EXPECT_TRUE(info.contains(QRegularExpression("Absolute upper-left X:\\s+10\\n")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Absolute upper-left Y:\\s+10\\n")));
  EXPECT_TRUE(info.contains(QRegularExpression("Width:\\s+1504\\n")));
  EXPECT_TRUE(info.contains(QRegularExpression("Height:\\s+940\\n")));
  const QString icon = run("xprop", {"-id", main.id, "_NET_WM_ICON"});
  for (const char* size : {"16 x 16", "32 x 32", "128 x 128"})
    EXPECT_TRUE(icon.contains(QString::fromLatin1("Icon (") + size + ")")) << size;
  // The application itself is running in it: its root made the library folders.
  EXPECT_TRUE(waitFor(
      [&] { return QFileInfo(QDir(data.path()).filePath("ZQV/library/templates")).isDir(); }));
}

TEST_F(VelquorWindow, ClosingTheWindowRunsTheExitHookAndEndsWithCode0) {
  startVelquor();
  ASSERT_TRUE(waitFor([&] { return windowNamed("ZQV岚朴").has_value(); }))
      << velquor.readAllStandardError().toStdString();
  const QString session = QDir(data.path()).filePath("ZQV/autosave/session.json");
  QFile::remove(session);
  // The close button's request, as a window manager sends it.
  run(X11_CLOSE_PATH, {windowNamed("ZQV岚朴")->id});
  ASSERT_TRUE(velquor.waitForFinished(30000));
  EXPECT_EQ(velquor.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(velquor.exitCode(), 0);
  // The exit hook wrote the last snapshot's record: a clean end at home.
  QFile record(session);
  ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "no session record written on exit";
  EXPECT_TRUE(record.readAll().contains("\"clean\":true"));
}

TEST_F(VelquorWindow, RestoringTheLastRunsSnapshotSendsTheTimingChartsTitle) {
  ASSERT_NO_FATAL_FAILURE(leaveUnsavedSnapshot());

  startVelquor();
  ASSERT_TRUE(waitFor([&] { return windowNamed("检测到未正常退出的会话").has_value(); }))
      << velquor.readAllStandardError().toStdString();
  EXPECT_TRUE(windowNamed("ZQV岚朴").has_value()) << "the prompt comes after the first title";
  const QString prompt = windowNamed("检测到未正常退出的会话")->id;

  // Enter takes the emphasised choice, the snapshot, once the prompt has the keyboard.
  ASSERT_TRUE(waitFor([&] { return focusedIs(prompt); }));
  run("xdotool", {"key", "Return"});
  const QString restored = "ZQV岚朴 · 时序图设计 - 未命名文件 *";
  ASSERT_TRUE(waitFor([&] { return windowNamed(restored).has_value(); }));
  EXPECT_EQ(title(windowNamed(restored)->id), restored);
  EXPECT_FALSE(windowNamed("检测到未正常退出的会话").has_value());
}

// Without a window manager nobody hands the keyboard back when a dialog closes: the program must.
// The recovery prompt is answered with Enter; the next key opens the help centre, and once that is
// closed by Escape, the next one opens it again.
TEST_F(VelquorWindow, AfterTheRecoveryPromptTheNextKeyReachesTheWorkspace) {
  ASSERT_NO_FATAL_FAILURE(leaveUnsavedSnapshot());

  startVelquor();
  ASSERT_TRUE(waitFor([&] { return windowNamed("检测到未正常退出的会话").has_value(); }))
      << velquor.readAllStandardError().toStdString();
  const QString prompt = windowNamed("检测到未正常退出的会话")->id;
  ASSERT_TRUE(waitFor([&] { return focusedIs(prompt); }));
  run("xdotool", {"key", "Return"});
  const QString restored = "ZQV岚朴 · 时序图设计 - 未命名文件 *";
  ASSERT_TRUE(waitFor(
      [&] { return windowNamed(restored).has_value() && !windowNamed("检测到未正常退出的会话"); }));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Keys typed with nothing open go to whichever window has the keyboard: it must be ours.
    ASSERT_TRUE(waitFor([&] { return focusedIs(windowNamed(restored)->id); }))
        << "the window did not get the keyboard back";
    run("xdotool", {"key", "F1"});
    ASSERT_TRUE(waitFor([&] { return windowNamed("帮助中心").has_value(); }))
        << "F1 did not reach the workspace";
    const QString help = windowNamed("帮助中心")->id;
    ASSERT_TRUE(waitFor([&] { return focusedIs(help); }));
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !windowNamed("帮助中心").has_value(); }));
  }
}

// From home into the diagram module, then through the brand menu into the timing module, all with
// the pointer as a user does: the first key after that must reach the workspace. The brand
// button, which had the keyboard, goes with the toolbar the new module makes.
TEST_F(VelquorWindow, AfterTheBrandMenuChangesTheModuleTheNextKeyReachesTheWorkspace) {
  startVelquor();
  ASSERT_TRUE(waitFor([&] { return windowNamed("ZQV岚朴").has_value(); }))
      << velquor.readAllStandardError().toStdString();
  const QString main = windowNamed("ZQV岚朴")->id;
  const auto click = [&](const QString& window, int x, int y) {
    run("xdotool",
        {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
  };
  // The "架构图" card on the home screen.
  click(main, 370, 235);
  const QString arch = "ZQV岚朴 · 架构图设计 - 未命名文件 *";
  ASSERT_TRUE(waitFor([&] { return windowNamed(arch).has_value(); }));
  // The brand button, then its entry "时序图设计". On a loaded machine the menu may take longer
  // to open than the pause before the second click, which then lands on the panel under it (a
  // label, which does nothing): the user would look and click again, and so does this.
  bool asked = false;
  for (const int opening : {600, 1500, 4000}) {
    click(main, 76, 26);
    velquor.waitForFinished(opening);
    click(main, 95, 222);
    const QDeadlineTimer answer(5000);
    while (!(asked = windowNamed("放弃未保存的修改？").has_value()) && !answer.hasExpired())
      velquor.waitForFinished(100);
    if (asked) break;
    run("xdotool", {"key", "Escape"});
  }
  // The new diagram counts as unsaved: "继续" in the question discards it.
  ASSERT_TRUE(asked);
  const QString question = windowNamed("放弃未保存的修改？")->id;
  ASSERT_TRUE(waitFor([&] { return focusedIs(question); }));
  click(question, 280, 105);
  const QString timing = "ZQV岚朴 · 时序图设计 - 未命名文件 *";
  ASSERT_TRUE(waitFor(
      [&] { return windowNamed(timing).has_value() && !windowNamed("放弃未保存的修改？"); }));
  ASSERT_TRUE(waitFor([&] { return focusedIs(main); }));
  velquor.waitForFinished(200);  // the delayed hand-back after the question has run
  run("xdotool", {"key", "F1"});
  EXPECT_TRUE(waitFor([&] { return windowNamed("帮助中心").has_value(); }))
      << "F1 did not reach the workspace";
}

}  // namespace
