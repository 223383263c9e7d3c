// The real Velquor executable: it finds its code beside itself wherever it is started from, and
// ends with code 1 when that code is missing.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace {

// Runs the built Velquor program as a child process and judges it by its exit code, its standard
// error and a report file. The first two tests start it directly, once in place and once as a lone
// copy in an empty folder. The others build a ProbeInstall: make() has to succeed before run(),
// and reportLines() is read after run() has returned. The report's path reaches the child through
// its environment, and each case has its own temporary folder, so no report carries over to the
// next.
const QString kVelquor = QStringLiteral(VELQUOR_BUILD_DIR "/Velquor");

QProcessEnvironment offscreen() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

}  // namespace

TEST(VelquorProcess, StartsFromAnotherWorkingDirectory) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  QProcess velquor;
  velquor.setProcessEnvironment(offscreen());
  velquor.setWorkingDirectory(elsewhere.path());
  velquor.start(kVelquor, {QStringLiteral("--some-argument")});
  // waitForFinished() also returns false for a process that never started, so without this check a
  // missing executable would pass the expectation below.
  ASSERT_TRUE(velquor.waitForStarted(10000));
  // A runner that cannot load its code gives up at once; one that could is still running.
  EXPECT_FALSE(velquor.waitForFinished(3000))
      << "exit code " << velquor.exitCode() << ": " << velquor.readAllStandardError().toStdString();
  velquor.kill();
  velquor.waitForFinished(10000);
}

TEST(VelquorProcess, WithoutItsDataFolderEndsWithCode1) {
  QTemporaryDir install;
  ASSERT_TRUE(install.isValid());
  const QString copy = QDir(install.path()).filePath(QStringLiteral("Velquor"));
  // QFile::copy carries the permissions over, so the copy can be executed. Nothing else is copied,
  // which leaves it without a data folder.
  ASSERT_TRUE(QFile::copy(kVelquor, copy));
  QProcess velquor;
  velquor.setProcessEnvironment(offscreen());
  velquor.start(copy, {});
  ASSERT_TRUE(velquor.waitForFinished(30000));
  // An exit code only means something after a normal exit, so a crash is ruled out first.
  EXPECT_EQ(velquor.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(velquor.exitCode(), 1);
  // Qt may print its own notes first; ours is a line of its own.
  const QByteArray err = velquor.readAllStandardError();
  EXPECT_TRUE(err.contains("\nFailed to create view controller.\n") ||
              err.startsWith("Failed to create view controller.\n"))
      << err.toStdString();
  EXPECT_TRUE(err.contains("data/libapp.so")) << "names what it looked for: " << err.toStdString();
}

namespace {

// An installation of Velquor whose "data" holds the probe application, which writes down what
// it sees once the window shows and then closes it.
struct ProbeInstall {
  // The folder is deleted with this object. run() waits for the child or kills it first, so the
  // program is not left running from a folder that is going away.
  QTemporaryDir dir;
  QString report() const { return dir.filePath(QStringLiteral("report.txt")); }

  // The chain stops at the first step that fails. The data folder has to exist before the library
  // is copied, because QFile::copy creates no folders.
  bool make() {
    const QString velquor = dir.filePath(QStringLiteral("Velquor"));
    return dir.isValid() && QFile::copy(kVelquor, velquor) && QDir(dir.path()).mkdir("data") &&
           QFile::copy(PROBE_APP_PATH, dir.filePath(QStringLiteral("data/libapp.so")));
  }

  // Runs it on one off-screen screen of the given physical size and DPI; its exit code.
  int run(const QStringList& arguments, int width, int height, int dpi) {
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly)) return -1;
    // Each arg() fills the lowest placeholder left, so the order is width, height, DPI. A DPI of
    // 144 over the base of 96 gives a scale of 1.5.
    config.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,)"
                                R"("logicalDpi":%3,"logicalBaseDpi":96,"dpr":1}]})")
                     .arg(width)
                     .arg(height)
                     .arg(dpi)
                     .toUtf8());
    // Closing flushes the text to disk before the child reads it.
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    env.insert("VELQUOR_PROBE_REPORT", report());
    QProcess velquor;
    velquor.setProcessEnvironment(env);
    velquor.start(dir.filePath(QStringLiteral("Velquor")), arguments);
    if (!velquor.waitForFinished(30000)) {
      velquor.kill();
      velquor.waitForFinished(10000);
      return -1;
    }
    // A crash gives -1, like a timeout or an unwritable screen file, so it cannot pass for the
    // expected 0.
    return velquor.exitStatus() == QProcess::NormalExit ? velquor.exitCode() : -1;
  }

  QStringList reportLines() const {
    QFile f(report());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
};

}  // namespace

TEST(VelquorProcess, TheApplicationGetsTheArgumentsAfterTheProgramNameInOrder) {
  const QStringList cases[] = {
      {},
      {"--open", "D:\\图纸\\总体 布置.seq.json", ""},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    ProbeInstall install;
    ASSERT_TRUE(install.make());
    ASSERT_EQ(install.run(arguments, 1920, 1080, 96), 0) << "closing the window ends with 0";
    QStringList expected;
    for (const QString& a : arguments) expected << "arg " + a;
    const QStringList lines = install.reportLines();
    // The pattern wants a space or the line's end after "arg", so an empty argument still counts
    // as the line "arg ". filter() keeps the order, so the comparison checks that too.
    EXPECT_EQ(lines.filter(QRegularExpression("^arg( |$)")), expected)
        << lines.join('\n').toStdString();
  }
}

TEST(VelquorProcess, TheWindowIsPlacedAtTheScreensScale) {
  const struct {
    int width, height, dpi;
    const char* ratio;
  } cases[] = {
      {1920, 1080, 96, "ratio 1"},
      {2880, 1620, 144, "ratio 1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    ProbeInstall install;
    ASSERT_TRUE(install.make());
    ASSERT_EQ(install.run({}, c.width, c.height, c.dpi), 0);
    const QStringList lines = install.reportLines();
    // Both screens are 1920 × 1080 in logical units, since 2880 / 1.5 = 1920 and 1620 / 1.5 =
    // 1080. The window takes 94 % of that, cut to whole units: 1804.8 gives 1804 and 1015.2 gives
    // 1015.
    EXPECT_TRUE(lines.contains("window 10 10 1804 1015")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("view 1804 1015")) << "the view fills the window";
    EXPECT_TRUE(lines.contains(c.ratio)) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("title ZQV岚朴"));
  }
}
