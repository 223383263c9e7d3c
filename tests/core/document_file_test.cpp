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
  // A nested project without its schema, and an older combined document with only its diagram.
  const QString nested =
      write("nested.seq.json", R"({"project": {"name": "嵌套", "stations": []}})");
  EXPECT_EQ(openDocumentFile("sequence", nested).project->name, "嵌套");
  const QString combined = write("old.zqv.json", R"({"name": "合并", "arch": {"shapes": []}})");
  EXPECT_EQ(openDocumentFile("sequence", combined).project->name, "合并");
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
      // Members that many kinds of JSON file have do not make a timing chart.
      {"sequence", write("package.json", R"({"name": "demo", "version": "1.0.0", "scripts": {}})"),
       "文件中没有时序图文档的任何内容"},
      {"sequence", write("view.json", R"({"name": "x", "units": {}, "viewState": {}})"),
       "文件中没有时序图文档的任何内容"},
      {"sequence", write("build.json", R"({"project": {"name": "x"}, "arch": "x86_64"})"),
       "文件中没有时序图文档的任何内容"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.module, c.file), QString::fromUtf8(c.message)) << c.module;
  }
  // What is no JSON object at all keeps the decoders' own words.
  const QString list = write("list.json", "[1, 2]");
  EXPECT_EQ(refusal("sequence", list), "文档内容应为 JSON 对象");
  EXPECT_EQ(refusal("architecture", list), "文件内容不是 JSON 对象");
}

// A file's text is parsed where it was read, the reader looking past its end: a file cut off in
// the middle of a value is refused as not JSON, and one whose numbers the parser takes only as
// text again (integers beyond 64 bits) still opens.
TEST_F(DocumentFile, AFileCutOffMidValueIsNotJsonAndLongIntegersStillOpen) {
  for (const char* cut : {R"({"actions": [{"startAngle": 12)", R"({"keepEmptyLanes": tru)",
                          R"({"name": "装配)", R"({"actions": [{"id": "A\)", "{"}) {
    EXPECT_TRUE(refusal("sequence", write("cut.seq.json", cut)).startsWith("不是有效的 JSON")) << cut;
  }
  const QString wide = write("wide.seq.json", R"({"actions": [{"startAngle": 123456789012345678901234}]})");
  const OpenedDocument opened = openDocumentFile("sequence", wide);
  ASSERT_TRUE(opened.project.has_value());
  EXPECT_EQ(opened.project->actions[0].startAngle, 123456789012345678901234.0);
}

// Opening a document removes what interrupted saves of it and of its backup left beside it, and
// nothing else; a file that does not open is not touched at all.
TEST_F(DocumentFile, OpeningADocumentSweepsItsOwnLeftovers) {
  const QString chart = dir.filePath("a.seq.json");
  ASSERT_TRUE(QFile::copy(kFixtures + "/canonical.seq.json", chart));
  const QString broken = write("b.seq.json", "{ half");
  const QStringList ours = {"a.seq.json.0a1b2c3d.zqv-tmp", "a.seq.json.bak.ffffffff.zqv-tmp"};
  const QStringList others = {"b.seq.json.0a1b2c3d.zqv-tmp", "a.seq.json.x.0a1b2c3d.zqv-tmp",
                              "a.seq.json.tmp"};
  for (const QString& f : ours + others) write(f, "half written");
  EXPECT_NE(refusal("sequence", broken), "");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.seq.json.0a1b2c3d.zqv-tmp")));
  openDocumentFile("sequence", chart);
  for (const QString& f : ours) EXPECT_FALSE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
  for (const QString& f : others)
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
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

// A chart of megabytes opens as it was saved, and a fault deep inside its actions is reported at
// its byte in the file.
TEST_F(DocumentFile, AChartOfMegabytesOpensAsSavedAndItsFaultsAtTheirByte) {
  Project saved = Project::demo();
  QList<Action> actions;
  for (int i = 0; i < 15000; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i);
    a.name = QStringLiteral("动作 [%1] {\"}\\").arg(i);
    a.startAngle = i % 360;
    a.durationAngle = 1.5;
    a.layer = i % 40;
    if (i > 0) a.deps.append(Dependency{.fromId = QStringLiteral("A%1").arg(i - 1), .toId = a.id});
    actions.append(a);
  }
  saved.actions = ActionList(actions);
  const QByteArray bytes = saved.encode(false).toUtf8();
  ASSERT_GT(bytes.size(), 5 << 20);
  const QString path = write("large.seq.json", bytes);
  const std::string text = readDocumentText(path);
  EXPECT_TRUE(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())) == bytes);
  const OpenedDocument opened = openDocumentFile("sequence", path);
  ASSERT_TRUE(opened.project.has_value());
  EXPECT_EQ(opened.project->encode(false), saved.encode(false));

  QByteArray broken = bytes;
  const qsizetype at = broken.indexOf("\"A12345\",") + 9;
  broken.insert(at, ",");
  QString whole;
  try {
    json::parse(std::string_view(broken.constData(), static_cast<size_t>(broken.size())));
  } catch (const AppError& e) {
    whole = e.message();
  }
  ASSERT_TRUE(whole.contains(QString::number(at + 1))) << whole.toStdString();
  EXPECT_TRUE(refusal("sequence", write("broken.seq.json", broken)).contains(whole));
}

}  // namespace
