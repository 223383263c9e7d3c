// File names made from document names stay inside their folder and are valid everywhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "model/file_names.h"
#include "model/models.h"

namespace {

// Checks the names safeFileName makes, first against a table and then on disk. The table covers
// separators, control characters, outer spaces, names left with nothing but dots, and reserved
// device names, which get an underscore before any extension. The second test takes a path-like
// name through Project::decode, creates the file and looks for it in its folder.
TEST(SafeFileName, RemovesWhatNoFileNameMayHold) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"装配线节拍", "装配线节拍"},
      {"v1.2 最终版", "v1.2 最终版"},
      {"装配线/节拍", "装配线节拍"},
      {"..\\..\\Windows\\win", "....Windowswin"},
      {"../../etc/passwd", "....etcpasswd"},
      {"a<b>c:d\"e|f?g*h", "abcdefgh"},
      {"tab\there\nnew", "tabherenew"},
      {"  名字  ", "名字"},
      {"", "未命名"},
      {"..", "未命名"},
      {"/", "未命名"},
      {" . ", "未命名"},
      {"CON", "CON_"},
      {"con.txt", "con_.txt"},
      {"Lpt9", "Lpt9_"},
      {"CONSOLE", "CONSOLE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
  }
}

TEST(SafeFileName, FileMadeFromAHostileDocumentNameLandsInItsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  const QString folder = dir.filePath(QStringLiteral("sub"));
  const Project p = Project::decode(std::string(R"({"name": "../escape/a:b"})"));
  EXPECT_EQ(p.name, QStringLiteral("../escape/a:b")) << "the document keeps its name";

  const QString path = folder + QLatin1Char('/') + safeFileName(p.name) + QStringLiteral(".svg");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
  f.close();
  EXPECT_EQ(QFileInfo(path).absoluteDir(), QDir(folder));
  // Dots survive because without a separator they cannot climb out of the folder. The result
  // begins with a dot, which hides it on Unix, so the listing has to ask for hidden files too.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"..escapeab.svg"});
}

}  // namespace
