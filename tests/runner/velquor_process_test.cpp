// The real Velquor executable: it finds its code beside itself wherever it is started from, and
// ends with code 1 when that code is missing.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

namespace {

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
  ASSERT_TRUE(QFile::copy(kVelquor, copy));
  QProcess velquor;
  velquor.setProcessEnvironment(offscreen());
  velquor.start(copy, {});
  ASSERT_TRUE(velquor.waitForFinished(30000));
  EXPECT_EQ(velquor.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(velquor.exitCode(), 1);
  // Qt may print its own notes first; ours is a line of its own.
  const QByteArray err = velquor.readAllStandardError();
  EXPECT_TRUE(err.contains("\nFailed to create view controller.\n") ||
              err.startsWith("Failed to create view controller.\n"))
      << err.toStdString();
  EXPECT_TRUE(err.contains("data/libapp.so")) << "names what it looked for: " << err.toStdString();
}
