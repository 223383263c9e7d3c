// Opening document files without widgets: the chosen module decides how a file is read, a file
// of the other module is refused and named, and only regular files below the size limit are read.
#include "persistence/document_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef __linux__
#include <sys/stat.h>
#endif

namespace {

const QString kFixtures = QStringLiteral(VELQUOR_FIXTURES_DIR);

class DocumentFile : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString file = dir.filePath(name);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return file;
  }
  // The message of what opening `path` as `moduleId` throws, or "" when it opens. A file that
  // cannot be read at all throws DocumentReadError, one that reads but is refused a plain AppError.
  QString refusal(const QString& moduleId, const QString& path, bool unreadable = false) {
    try {
      openDocumentFile(moduleId, path);
    } catch (const AppError& e) {
      EXPECT_EQ(dynamic_cast<const DocumentReadError*>(&e) != nullptr, unreadable)
          << e.message().toStdString();
      return e.message();
    }
    return {};
  }

  QTemporaryDir dir;
};

TEST_F(DocumentFile, EachModuleOpensItsOwnDocuments) {
  const OpenedDocument chart = openDocumentFile("sequence", kFixtures + "/canonical.seq.json");
  ASSERT_TRUE(chart.project.has_value());
  EXPECT_FALSE(chart.arch.has_value());
  EXPECT_EQ(chart.project->name, "装配线节拍 \"B\" \\ 二号");
  const OpenedDocument drawing =
      openDocumentFile("architecture", kFixtures + "/canonical.arch.json");
  ASSERT_TRUE(drawing.arch.has_value());
  EXPECT_FALSE(drawing.project.has_value());
  EXPECT_FALSE(drawing.arch->shapes.isEmpty());
  // The older flat form keeps the project's members at the top.
  const QString flat = write("flat.seq.json", R"({"name": "旧格式", "actions": []})");
  EXPECT_EQ(openDocumentFile("sequence", flat).project->name, "旧格式");
}

// The readers take missing members as their defaults, so another module's file would open as an
// empty document and the next save would replace it: it is refused, and named.
TEST_F(DocumentFile, AFileOfTheOtherModuleIsRefusedAndNamed) {
  const struct {
    const char* module;
    QString file;
    const char* message;
  } cases[] = {
      {"architecture", kFixtures + "/canonical.seq.json",
       "这个文件看起来是时序图文档，不是架构图文档"},
      {"sequence", kFixtures + "/canonical.arch.json",
       "这个文件看起来是架构图文档，不是时序图文档"},
      {"sequence", write("empty.json", "{}"), "文件中没有时序图文档的任何内容"},
      {"architecture", write("other.json", R"({"version": 3, "items": []})"),
       "文件中没有架构图文档的任何内容"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.module, c.file), QString::fromUtf8(c.message)) << c.module;
  }
  // What is no JSON object at all keeps the decoders' own words.
  const QString list = write("list.json", "[1, 2]");
  EXPECT_EQ(refusal("sequence", list), "文档内容应为 JSON 对象");
  EXPECT_EQ(refusal("architecture", list), "文件内容不是 JSON 对象");
}

TEST_F(DocumentFile, OnlyRegularFilesBelowTheLimitAreRead) {
  // Above the limit: refused from its size, without reading it (the file is sparse).
  const QString huge = dir.filePath("huge.seq.json");
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kMaxDocumentBytes + 1));
  }
  const QString tooLarge = refusal("sequence", huge, true);
  EXPECT_TRUE(tooLarge.contains("文件太大（256.0 MB），文档最大为 256.0 MB"))
      << tooLarge.toStdString();

  QStringList others;
#ifdef __linux__
  // A pipe nobody writes to would wait for ever, a device would never end.
  const QString pipe = dir.filePath("pipe.seq.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  others << pipe;
  if (QFileInfo::exists("/dev/zero")) others << "/dev/zero";
#endif
  for (const QString& other : others) {
    const QString why = refusal("architecture", other, true);
    EXPECT_TRUE(why.contains("这不是普通文件")) << why.toStdString();
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(other))) << why.toStdString();
  }
}

// The read buffer starts at the measured size: a file that measures less than it holds is still
// read whole.
TEST_F(DocumentFile, AFileThatTellsNoSizeIsStillReadWhole) {
  const QString status = QStringLiteral("/proc/self/status");
  if (!QFileInfo(status).isFile() || QFileInfo(status).size() != 0) {
    GTEST_SKIP() << "no /proc file that reports size 0 here";
  }
  const std::string text = readDocumentText(status);
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("VmRSS:"), std::string::npos) << "read only the first bytes";
}

}  // namespace
