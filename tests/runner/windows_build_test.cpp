// What the Windows cross build makes and what it lacks, as the folder it fills shows it: the
// executable alone, which loads velquor_engine.dll at start, without that library or the
// application's data\app.dll; the note beside it and the README say exactly that.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WindowsBuild, TheNoteAndTheReadmeSayWhatTheFolderHoldsAndLacks) {
  const QDir folder(QStringLiteral(VELQUOR_BUILD_DIR "/runner/windows"));
  const QString exe = folder.filePath("Velquor.exe");
  if (!QFileInfo::exists(exe)) GTEST_SKIP() << "no Windows build here (no MinGW-w64)";

  // What the folder really holds: the executable, which needs the engine's library at start,
  // and neither that library nor the application.
  EXPECT_TRUE(readAll(exe).contains("velquor_engine.dll")) << "the executable imports the engine";
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("libvelquor_engine.dll.a")));
  const struct {
    const char* name;
    bool built;
  } lacking[] = {{"velquor_engine.dll", false}, {"data/app.dll", false}, {"app.dll", false}};
  for (const auto& l : lacking)
    EXPECT_EQ(QFileInfo::exists(folder.filePath(l.name)), l.built) << l.name;

  // The note beside it and the README say the same.
  const struct {
    const char* label;
    QString path;
  } texts[] = {
      {"the note beside Velquor.exe", folder.filePath("README.txt")},
      {"the README", QStringLiteral(VELQUOR_SOURCE_DIR "/README.md")},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.label);
    const QString text = QString::fromUtf8(readAll(t.path));
    ASSERT_FALSE(text.isEmpty()) << t.path.toStdString();
    for (const char* says : {"Velquor.exe", "libvelquor_engine.dll.a", "velquor_engine.dll",
                             "data\\app.dll", "Debian has no Qt for MinGW"})
      EXPECT_TRUE(text.contains(QLatin1String(says))) << says;
    EXPECT_TRUE(text.contains(QStringLiteral("does not start on its own")) ||
                text.contains(QStringLiteral("does not start by itself")));
  }
}

}  // namespace
