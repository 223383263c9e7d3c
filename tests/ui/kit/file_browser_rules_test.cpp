// The file chooser's rules on real folders: the suffix of a confirmed name, which entries a folder
// lists and in what order, the start-folder fallbacks and the remembered last folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "persistence/file_io.h"
#include "ui/kit/file_browser.h"

namespace {

using ui::_ensureSuffix;

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// --- Suffix rule -----------------------------------------------------------------------------

struct SuffixCase {
  const char* typed;
  const char* suffix;
  const char* save;  // result in save mode
  const char* open;  // result in open mode
};

TEST(EnsureSuffix, TableOfSaveAndOpenModes) {
  const SuffixCase cases[] = {
      // No known suffix: appended in both modes, whatever else the name ends with.
      {"plan", ".seq.json", "plan.seq.json", "plan.seq.json"},
      {"plan.txt", ".seq.json", "plan.txt.seq.json", "plan.txt.seq.json"},
      {"  plan  ", ".png", "plan.png", "plan.png"},
      // The requested suffix already there: kept, with its letters as typed.
      {"PLAN.SEQ.JSON", ".seq.json", "PLAN.SEQ.JSON", "PLAN.SEQ.JSON"},
      {"图.PNG", ".png", "图.PNG", "图.PNG"},
      // A different known suffix: replaced on save, kept on open (a listed file opens as is).
      {"PLAN.SEQ.JSON", ".arch.json", "PLAN.arch.json", "PLAN.SEQ.JSON"},
      {"plan.json", ".seq.json", "plan.seq.json", "plan.json"},
      {"plan.arch.json", ".seq.json", "plan.seq.json", "plan.arch.json"},
      {"plan.zqv.json", ".seq.json", "plan.seq.json", "plan.zqv.json"},
      {"chart.svg", ".png", "chart.png", "chart.svg"},
      {"flow.drawio", ".dxf", "flow.dxf", "flow.drawio"},
      // The longer endings are tested before the ".json" they end in.
      {"x.arch.json", ".svg", "x.svg", "x.arch.json"},
      {"x.zqv.json", ".png", "x.png", "x.zqv.json"},
      {"x.seq.json", ".drawio", "x.drawio", "x.seq.json"},
      // Blank: nothing to confirm.
      {"", ".seq.json", "", ""},
      {" \t\n ", ".png", "", ""},
  };
  for (const SuffixCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.suffix);
    EXPECT_EQ(_ensureSuffix(QString::fromUtf8(c.typed), c.suffix, true), QString::fromUtf8(c.save));
    EXPECT_EQ(_ensureSuffix(QString::fromUtf8(c.typed), c.suffix, false),
              QString::fromUtf8(c.open));
  }
}

TEST(EnsureSuffix, EveryDefaultNameTheProgramOffersComesBackUnchanged) {
  for (const char* suffix : {".seq.json", ".arch.json", ".svg", ".png", ".drawio", ".dxf"}) {
    for (const QString& base : {QStringLiteral("项目"), QStringLiteral("项目-架构图")}) {
      const QString name = base + QString::fromLatin1(suffix);
      EXPECT_EQ(_ensureSuffix(name, suffix, true), name);
      EXPECT_EQ(_ensureSuffix(name, suffix, false), name);
    }
  }
}

// --- Listing ---------------------------------------------------------------------------------

class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  QString p(const QString& rel) const { return QDir::cleanPath(tmp.filePath(rel)); }
  QStringList names(const ui::FolderListing& l) const {
    QStringList out;
    for (const auto& e : l.entries) out << (e.isFolder ? "dir:" : "") + e.name;
    return out;
  }
  QTemporaryDir tmp;
};

TEST_F(FolderTree, ListsFoldersFirstThenMatchingFilesByLowerCasePath) {
  for (const char* d : {"beta", "Alpha", "gamma.png", "_tmp"}) QDir().mkpath(p(d));
  touch(p("beta/inner.png"));  // not recursive
  for (const char* f : {"b.png", "A.PNG", "Z.png", "_x.png", "c.svg", "doc.json", "x.seq.json",
                        "y.ARCH.JSON", "noext", "png"})
    touch(p(f));

  const ui::FolderListing png = ui::listFolder(tmp.path(), ".png");
  EXPECT_FALSE(png.error.has_value());
  // Lower case decides: "_" (0x5F) sorts before the letters only once they are lower case.
  EXPECT_EQ(names(png), (QStringList{"dir:_tmp", "dir:Alpha", "dir:beta", "dir:gamma.png", "_x.png",
                                     "A.PNG", "b.png", "Z.png"}));
  EXPECT_EQ(png.entries[0].path, p("_tmp"));

  // A JSON suffix lists every JSON file, in either case of letters.
  EXPECT_EQ(names(ui::listFolder(tmp.path(), ".seq.json")),
            (QStringList{"dir:_tmp", "dir:Alpha", "dir:beta", "dir:gamma.png", "doc.json",
                         "x.seq.json", "y.ARCH.JSON"}));
  EXPECT_EQ(names(ui::listFolder(tmp.path(), ".arch.json")),
            names(ui::listFolder(tmp.path(), ".seq.json")));
  EXPECT_EQ(names(ui::listFolder(tmp.path(), ".svg")),
            (QStringList{"dir:_tmp", "dir:Alpha", "dir:beta", "dir:gamma.png", "c.svg"}));
}

TEST_F(FolderTree, FolderThatCannotBeListedGivesTheErrorAndNoEntries) {
  const ui::FolderListing gone = ui::listFolder(p("missing"), ".png");
  ASSERT_TRUE(gone.error.has_value());
  EXPECT_TRUE(gone.error->startsWith(QStringLiteral("无法读取目录：")));
  EXPECT_GT(gone.error->size(), QStringLiteral("无法读取目录：").size());  // and the reason
  EXPECT_TRUE(gone.entries.isEmpty());

  touch(p("plain.png"));  // a file is no folder either
  EXPECT_TRUE(ui::listFolder(p("plain.png"), ".png").error.has_value());

  const ui::FolderListing empty = ui::listFolder(tmp.path(), ".png");
  EXPECT_FALSE(empty.error.has_value());
}

// --- Start folder ----------------------------------------------------------------------------

TEST_F(FolderTree, StartFolderTakesEachFallbackInTurn) {
  for (const char* d : {"docs", "remembered", "desk", "home", "cwd", "data"}) QDir().mkpath(p(d));
  touch(p("docs/plan.seq.json"));
  const QString appDir = p("data");
  const ui::ChooserPlaces all{{p("no-desk"), p("desk")}, p("home"), p("cwd")};

  struct Case {
    const char* what;
    std::optional<QString> initial;
    QByteArray lastDir;  // content of last_dir.txt; empty: no file
    ui::ChooserPlaces places;
    QString expected;
  };
  const QByteArray remembered = p("remembered").toUtf8();
  const Case cases[] = {
      {"an existing file: its folder", p("docs/plan.seq.json"), remembered, all, p("docs")},
      {"an existing folder: itself", p("docs"), remembered, all, p("docs")},
      {"a file that is gone: remembered", p("gone/plan.seq.json"), remembered, all,
       p("remembered")},
      {"an empty path: remembered", QString(), remembered, all, p("remembered")},
      {"remembered with blanks around it", std::nullopt, "  " + remembered + "\r\n", all,
       p("remembered")},
      {"remembered folder removed: desktop", std::nullopt, p("removed").toUtf8(), all, p("desk")},
      {"nothing remembered: desktop", std::nullopt, "", all, p("desk")},
      {"no desktop: profile", std::nullopt, "", {{p("no-desk")}, p("home"), p("cwd")}, p("home")},
      {"no profile: working folder", std::nullopt, "", {{}, QString(), p("cwd")}, p("cwd")},
      {"profile missing: working folder", std::nullopt, "", {{}, p("no-home"), p("cwd")}, p("cwd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(QDir(appDir).filePath("last_dir.txt"));
    if (!c.lastDir.isEmpty()) writeText(QDir(appDir).filePath("last_dir.txt"), c.lastDir);
    EXPECT_EQ(ui::startFolder(c.initial, appDir, c.places), c.expected);
  }
}

TEST(StartFolder, WindowsDesktopCandidatesInOrder) {
  EXPECT_EQ(ui::windowsDesktopCandidates("D:\\OneDrive", "C:\\Users\\li"),
            (QStringList{"D:\\OneDrive\\Desktop", "C:\\Users\\li\\Desktop",
                         "C:\\Users\\li\\OneDrive\\Desktop"}));
  EXPECT_EQ(ui::windowsDesktopCandidates("", "C:\\Users\\li"),
            (QStringList{"C:\\Users\\li\\Desktop", "C:\\Users\\li\\OneDrive\\Desktop"}));
  EXPECT_EQ(ui::windowsDesktopCandidates("D:\\OneDrive", ""),
            (QStringList{"D:\\OneDrive\\Desktop"}));
  EXPECT_TRUE(ui::windowsDesktopCandidates("", "").isEmpty());
}

TEST(StartFolder, RootsOfThisSystem) {
  const QStringList roots = ui::fileRoots();
#ifdef Q_OS_WIN
  for (const QString& r : roots) EXPECT_TRUE(r.endsWith(":/"));
#else
  ASSERT_FALSE(roots.isEmpty());
  EXPECT_EQ(roots.first(), "/");
  EXPECT_EQ(roots.size() == 2, QDir::homePath() != "/" && QFileInfo(QDir::homePath()).isDir());
#endif
}

// --- Initial name, title, paths --------------------------------------------------------------

TEST(InitialName, DefaultNameThenLastComponentThenUntitled) {
  const QString s = ".seq.json";
  EXPECT_EQ(ui::initialName(QString("项目.seq.json"), QString("/a/b.seq.json"), s),
            "项目.seq.json");
  EXPECT_EQ(ui::initialName(QString(""), QString("/a/b.seq.json"), s), "");  // given, even empty
  EXPECT_EQ(ui::initialName(std::nullopt, QString("C:\\work\\plan.seq.json"), s), "plan.seq.json");
  EXPECT_EQ(ui::initialName(std::nullopt, QString("/home/li/work\\mixed/dir"), s), "dir");
  EXPECT_EQ(ui::initialName(std::nullopt, QString(""), s), "未命名设计.seq.json");
  EXPECT_EQ(ui::initialName(std::nullopt, std::nullopt, ".png"), "未命名设计.png");
}

TEST(FileBrowserTitle, NamesModeAndSuffix) {
  EXPECT_EQ(ui::fileBrowserTitle(true, ".png"), "保存 .png 文件");
  EXPECT_EQ(ui::fileBrowserTitle(false, ".seq.json"), "打开 .seq.json 文件");
}

TEST(FolderPaths, ParentStopsAtTheRootAndJoinNeverDoublesTheSeparator) {
  EXPECT_EQ(ui::parentFolder("/"), "/");
  EXPECT_EQ(ui::parentFolder("/home"), "/");
  EXPECT_EQ(ui::parentFolder("/home/li/work"), "/home/li");
  EXPECT_EQ(ui::joinPath("/", "a.png"), QDir::toNativeSeparators("/a.png"));
  EXPECT_EQ(ui::joinPath("/home/li", "a.png"), QDir::toNativeSeparators("/home/li/a.png"));
}

TEST_F(FolderTree, OnlyAnExportOverAnExistingFileAsks) {
  touch(p("chart.png"));
  touch(p("plan.seq.json"));
  QDir().mkpath(p("folder.png"));
  EXPECT_TRUE(ui::asksBeforeReplacing(true, ".png", p("chart.png")));
  EXPECT_FALSE(ui::asksBeforeReplacing(false, ".png", p("chart.png")));  // opening
  EXPECT_FALSE(ui::asksBeforeReplacing(true, ".png", p("new.png")));
  EXPECT_FALSE(ui::asksBeforeReplacing(true, ".png", p("folder.png")));
  // A document save keeps the old file as its backup instead.
  EXPECT_FALSE(ui::asksBeforeReplacing(true, ".seq.json", p("plan.seq.json")));
}

// --- Last folder -----------------------------------------------------------------------------

TEST_F(FolderTree, LastFolderRoundTripCreatesTheDataFolder) {
  QDir().mkpath(p("work/项目"));
  const QString appDir = p("appdata/ZQV");  // does not exist yet
  ui::writeLastDir(appDir, p("work/项目"));
  // One path, UTF-8, no line break.
  EXPECT_EQ(fileio::readWhole(QDir(appDir).filePath("last_dir.txt")).value_or("<missing>"),
            QDir::toNativeSeparators(p("work/项目")).toUtf8());
  EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(ui::readLastDir(appDir))), p("work/项目"));

  // The remembered folder removed meanwhile: nothing is remembered.
  QDir(p("work/项目")).removeRecursively();
  EXPECT_EQ(ui::readLastDir(appDir), "");
}

TEST_F(FolderTree, LastFolderProblemsAreSilent) {
  EXPECT_EQ(ui::readLastDir(p("nowhere")), "");
  EXPECT_EQ(ui::readLastDir(""), "");
  writeText(p("data/last_dir.txt"), " \n ");
  EXPECT_EQ(ui::readLastDir(p("data")), "");
  // Far longer than any path: not read, though a folder's name stands at its start.
  writeText(p("data/last_dir.txt"), tmp.path().toUtf8() + QByteArray(300 * 1024, ' '));
  EXPECT_EQ(ui::readLastDir(p("data")), "");
  // The data folder's place taken by a file: the write fails and says nothing.
  touch(p("blocked"));
  EXPECT_NO_THROW(ui::writeLastDir(p("blocked"), tmp.path()));
  EXPECT_NO_THROW(ui::writeLastDir("", tmp.path()));
}

}  // namespace
