// Storage on real files in a temporary data folder: saving with backups, the snapshot and its
// session record, recovery detection, the older version's folder, the safe write with its
// temporary files, full disks and unusable data folders, and crash safety of writes.
#include "persistence/storage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "persistence/file_io.h"
#include "persistence/recent_store.h"
#include "support/small_disk.h"
#include "util/app_error.h"

namespace {

void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

QByteArray readText(const QString& path) { return fileio::readWhole(path).value_or("<missing>"); }

Json readJson(const QString& path) { return json::parse(readText(path).toStdString()); }

Project named(const QString& name) { return Project::demo().copyWith({.name = name}); }

// Every test gets its own empty data folder through APPDATA.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("APPDATA", dir.path().toUtf8());
    Storage::instance().resetForTests();
  }
  void TearDown() override {
    Storage::instance().resetForTests();
    qunsetenv("APPDATA");
  }
  Storage& storage() { return Storage::instance(); }
  QString path(const QString& rel) const { return dir.filePath(rel); }

  QTemporaryDir dir;
};

TEST_F(StorageTest, FirstStartCreatesTheFoldersAndOffersNothing) {
  storage().init();
  EXPECT_EQ(storage().appDir, path("ZQV"));
  EXPECT_TRUE(QFileInfo(path("ZQV/autosave")).isDir());
  EXPECT_EQ(storage().currentFile, path("ZQV/autosave/current.seq.json"));
  EXPECT_FALSE(storage().checkRecovery().has_value());
}

TEST_F(StorageTest, OlderAutosaveFolderIsCopiedOnceWhole) {
  writeText(path("Orbaline/autosave/current.seq.json"), "{}");
  writeText(path("Orbaline/autosave/old/deep.txt"), "deep");
  storage().init();
  EXPECT_EQ(readText(path("ZQV/autosave/current.seq.json")), "{}");
  EXPECT_EQ(readText(path("ZQV/autosave/old/deep.txt")), "deep");

  // With the new folder in place nothing is copied again.
  writeText(path("Orbaline/autosave/later.txt"), "x");
  storage().resetForTests();
  storage().init();
  EXPECT_FALSE(QFileInfo::exists(path("ZQV/autosave/later.txt")));
}

TEST_F(StorageTest, SaveKeepsThePreviousContentAsBackup) {
  const QString doc = path("docs/new folder/line.seq.json");
  storage().saveProject(doc, named("第一版"));
  EXPECT_FALSE(QFileInfo::exists(doc + ".bak"));  // a new file gets no backup
  const QByteArray first = readText(doc);
  storage().saveProject(doc, named("第二版"));
  EXPECT_EQ(readText(doc + ".bak"), first);
  const QByteArray second = readText(doc);
  storage().saveProject(doc, named("第三版"));
  EXPECT_EQ(readText(doc + ".bak"), second);  // an older backup is replaced
  EXPECT_EQ(Project::decode(QString::fromUtf8(readText(doc))).name, "第三版");

  // The document file carries no architecture part; the snapshot does.
  EXPECT_FALSE(readJson(doc)["project"].contains("arch"));
  EXPECT_TRUE(readJson(storage().currentFile)["project"].contains("arch"));
  const Json session = readJson(storage().sessionFile);
  EXPECT_EQ(session["projectPath"], doc.toStdString());
  EXPECT_EQ(session["clean"], true);
  EXPECT_EQ(session.begin().key(), "projectPath");
  // Compact, one line.
  EXPECT_FALSE(readText(storage().sessionFile).contains('\n'));
  EXPECT_TRUE(readText(storage().sessionFile).contains("\"clean\":true"));
}

TEST_F(StorageTest, FailedSaveLeavesTheOldFileAndReportsInChinese) {
  const QString doc = path("line.seq.json");
  storage().saveProject(doc, named("好"));
  const QByteArray before = readText(doc);
  // A folder where the document should be: the write must fail, loudly.
  const QString blocked = path("blocked.seq.json");
  QDir().mkpath(blocked);
  try {
    storage().saveProject(blocked, named("坏"));
    FAIL() << "saving over a folder succeeded";
  } catch (const AppError& e) {
    EXPECT_TRUE(e.message().contains("无法"));
  }
  EXPECT_EQ(readText(doc), before);
}

TEST_F(StorageTest, RecoveryIsOfferedUnlessTheSessionIsCleanTrue) {
  storage().init();
  const QString doc = path("a.seq.json");
  storage().writeAutosave(named("快照"), false, doc);
  auto info = storage().checkRecovery();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(Project::decode(info->snapshotText).name, "快照");
  EXPECT_EQ(info->projectPath, doc);
  EXPECT_EQ(info->backupPath, doc + ".bak");  // set although no backup exists
  EXPECT_FALSE(info->backupText.has_value());
  EXPECT_TRUE(storage().recoveryPending());

  struct Case {
    const char* session;
    bool offered;
  } cases[] = {
      {R"({"projectPath":null,"clean":true,"updatedAt":"2026-01-02T03:04:05.006"})", false},
      {R"({"projectPath":null,"clean":"true"})", true},
      {R"({"projectPath":null})", true},
      {R"({"clean":null})", true},
      {R"([true])", false},
      {R"(not json)", false},
  };
  for (const auto& c : cases) {
    writeText(storage().sessionFile, c.session);
    EXPECT_EQ(storage().checkRecovery().has_value(), c.offered) << c.session;
  }
  writeText(storage().sessionFile, R"({"projectPath":5,"clean":false})");
  EXPECT_THROW(storage().checkRecovery(), AppError);

  writeText(storage().sessionFile, R"({"clean":false,"updatedAt":"2026-01-02T03:04:05.006"})");
  info = storage().checkRecovery();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->updatedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));

  writeText(storage().currentFile, "{\"project\": 5}");  // a snapshot that does not decode
  EXPECT_FALSE(storage().checkRecovery().has_value());
}

TEST_F(StorageTest, BackupTextOnlyWhenItDecodes) {
  storage().init();
  const QString doc = path("b.seq.json");
  storage().writeAutosave(named("快照"), false, doc);
  writeText(doc + ".bak", "{broken");
  EXPECT_FALSE(storage().checkRecovery()->backupText.has_value());
  writeText(doc + ".bak", named("备份").encode(false).toUtf8());
  EXPECT_EQ(Project::decode(*storage().checkRecovery()->backupText).name, "备份");
}

TEST_F(StorageTest, DecliningRecoveryDeletesTheSnapshotAndKeepsThePath) {
  storage().init();
  storage().writeAutosave(named("快照"), false, QString("/x/doc.seq.json"));
  ASSERT_TRUE(storage().checkRecovery().has_value());
  storage().clearRecovery();
  EXPECT_FALSE(QFileInfo::exists(storage().currentFile));
  EXPECT_FALSE(storage().recoveryPending());
  const Json session = readJson(storage().sessionFile);
  EXPECT_EQ(session["projectPath"], "/x/doc.seq.json");
  EXPECT_EQ(session["clean"], true);
  EXPECT_FALSE(storage().checkRecovery().has_value());
}

TEST_F(StorageTest, MarkCleanKeepsOtherMembersAndTheirOrder) {
  storage().init();
  writeText(storage().sessionFile, R"({"extra":1,"clean":false,"projectPath":"p"})");
  storage().markClean();
  const Json session = readJson(storage().sessionFile);
  std::vector<std::string> keys;
  for (auto it = session.begin(); it != session.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"extra", "clean", "projectPath", "updatedAt"}));
  EXPECT_EQ(session["clean"], true);

  writeText(storage().sessionFile, "garbage");
  storage().markClean();
  EXPECT_TRUE(readJson(storage().sessionFile)["projectPath"].is_null());
}

TEST(SessionTimestamp, LocalTimeWithMilliseconds) {
  EXPECT_EQ(sessionTimestamp(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0, 250))),
            "2026-12-15T09:30:00.250");
}

// ---- the safe write ---------------------------------------------------------------------------

QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST_F(StorageTest, WritesGoThroughTemporaryFilesOfOurOwnNameAndOnlyOursAreSwept) {
  const QString name = "line.seq.json";
  const QString doc = path(name);
  const QString temp = fileio::tempFileFor(doc);
  EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(doc).absolutePath());
  EXPECT_TRUE(fileio::isTempFileOf(QFileInfo(temp).fileName(), name)) << temp.toStdString();

  // Leftovers of interrupted writes of this file go; everything else is the user's, or another
  // document's, and stays.
  const struct {
    const char* file;
    bool ours;
  } cases[] = {
      {"line.seq.json.0a1b2c3d.zqv-tmp", true},
      {"line.seq.json.ffffffff.zqv-tmp", true},
      {"line.seq.json.tmp", false},
      {"line.seq.json.Ab12Cd", false},
      {"line.seq.json.0a1b2c3d.zqv-tmp.txt", false},
      {"line.seq.json.0A1B2C3D.zqv-tmp", false},
      {"line.seq.json.0a1b2c3.zqv-tmp", false},
      {"line.seq.json.x.0a1b2c3d.zqv-tmp", false},  // the document line.seq.json.x's
      {"line.seq.jsonx0a1b2c3d.zqv-tmp", false},
      {"other.seq.json.0a1b2c3d.zqv-tmp", false},
  };
  QStringList kept{name};
  for (const auto& c : cases) {
    writeText(path(c.file), "leftover");
    EXPECT_EQ(fileio::isTempFileOf(c.file, name), c.ours) << c.file;
    if (!c.ours) kept << c.file;
  }
  fileio::writeWhole(doc, "new");
  EXPECT_EQ(readText(doc), "new");
  kept.sort();
  EXPECT_EQ(filesIn(dir.path()), kept);
}

TEST_F(StorageTest, AWriteStoppedBeforeTheReplacementLeavesTheFileAndNoDebris) {
  const QString doc = path("line.seq.json");
  writeText(doc, "old");
  EXPECT_THROW(fileio::writeWhole(doc, "new", [] { throw AppError("停"); }), AppError);
  EXPECT_EQ(readText(doc), "old");
  EXPECT_EQ(filesIn(dir.path()), QStringList{"line.seq.json"});
}

TEST_F(StorageTest, ALinkedDocumentIsReplacedWhereItLivesAndKeepsItsPermissions) {
  const QString real = path("real/line.seq.json");
  writeText(real, "old");
  const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  const auto bits = [](QFileDevice::Permissions p) { return p.toInt() & 0x7077; };
  ASSERT_TRUE(QFile::setPermissions(real, mode));
  const QString link = path("line.seq.json");
  ASSERT_TRUE(QFile::link(real, link));
  fileio::writeWhole(link, "new");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readText(real), "new");
  EXPECT_EQ(bits(QFile::permissions(real)), bits(mode));
  EXPECT_EQ(filesIn(path("real")), QStringList{"line.seq.json"});
}

// ---- full disks ---------------------------------------------------------------------------------

// A small file system of its own (see small_disk.h) that the test fills up for real.
class FullDiskTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small file system to fill up: " << disk.why().toStdString();
    }
    RecordProperty("filesystem", disk.kind().toStdString());
  }
  SmallDisk disk{128 * 1024};
};

TEST_F(FullDiskTest, AWriteThatDoesNotFitSaysTheDiskIsFullAndKeepsTheOldFile) {
  const QString doc = disk.filePath("line.seq.json");
  fileio::writeWhole(doc, "old");
  const struct {
    const char* what;
    qint64 room;
  } cases[] = {{"partly fits", 40 * 1024}, {"nothing fits", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk.fill(c.room);
    try {
      fileio::writeWhole(doc, QByteArray(300 * 1024, 'x'));
      ADD_FAILURE() << "a write larger than the disk succeeded";
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains("磁盘空间不足")) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(doc)) << e.message().toStdString();
    }
    EXPECT_EQ(readText(doc), "old");
    EXPECT_EQ(filesIn(disk.path()), (QStringList{"filler", "line.seq.json"}));
    QFile::remove(disk.filePath("filler"));
  }
  fileio::writeWhole(doc, "new");
  EXPECT_EQ(readText(doc), "new");
}

TEST_F(FullDiskTest, ASaveThatDoesNotFitLeavesTheDocumentAndItsBackupAsTheyWere) {
  const QString doc = disk.filePath("line.seq.json");
  storage().saveProject(doc, named("第一版"));
  storage().saveProject(doc, named("第二版"));
  const QByteArray file = readText(doc);
  const QByteArray backup = readText(doc + ".bak");
  disk.fill(4096);
  EXPECT_THROW(storage().saveProject(doc, named(QString(100000, u'满'))), AppError);
  EXPECT_EQ(readText(doc), file);
  EXPECT_EQ(readText(doc + ".bak"), backup) << "the backup of the version before is gone";
}

// Room for the new document but not for a copy of the old one: the old file itself becomes the
// backup, so the save still keeps the version it replaces.
TEST_F(FullDiskTest, ASaveWithRoomForTheDocumentButNotForItsBackupKeepsTheVersionBefore) {
  const QString doc = disk.filePath("line.seq.json");
  const QString bulk(8000, u'版');
  storage().saveProject(doc, named("第一版" + bulk));
  storage().saveProject(doc, named("第二版" + bulk));
  disk.fill(QFileInfo(doc).size() + 8192);
  storage().saveProject(doc, named("第三版" + bulk));
  const auto nameIn = [](const QString& file) {
    return Project::decode(QString::fromUtf8(readText(file))).name.left(3);
  };
  EXPECT_EQ(nameIn(doc), "第三版");
  EXPECT_EQ(nameIn(doc + ".bak"), "第二版") << "the version the save replaced is gone";
  EXPECT_EQ(filesIn(disk.path()), (QStringList{"filler", "line.seq.json", "line.seq.json.bak"}));
}

TEST_F(FullDiskTest, AFullDataFolderFailsTheSnapshotButNotTheSave) {
  qputenv("APPDATA", disk.path().toUtf8());
  storage().resetForTests();
  storage().init();
  disk.fill();
  const QString doc = path("line.seq.json");
  QString snapshotError;
  EXPECT_EQ(storage().saveProject(doc, named("第一版"), &snapshotError), doc);
  EXPECT_EQ(Project::decode(QString::fromUtf8(readText(doc))).name, "第一版");
  EXPECT_TRUE(snapshotError.contains("磁盘空间不足")) << snapshotError.toStdString();
  storage().saveProject(doc, named("第二版"));
  EXPECT_EQ(Project::decode(QString::fromUtf8(readText(doc + ".bak"))).name, "第一版");
}

// ---- recent documents -------------------------------------------------------------------------

using RecentTest = StorageTest;

TEST_F(RecentTest, OrderLimitAndMoves) {
  EXPECT_TRUE(RecentStore::load().isEmpty());
  for (int i = 1; i <= 16; ++i) {
    RecentStore::remember("sequence", QString("/d/f%1.seq.json").arg(i));
    QThread::msleep(2);  // distinct times; the list is sorted by them
  }
  QList<RecentDoc> list = RecentStore::load();
  ASSERT_EQ(list.size(), 15);
  EXPECT_EQ(list.first().path, "/d/f16.seq.json");
  EXPECT_EQ(list.last().path, "/d/f2.seq.json");  // the oldest was dropped
  EXPECT_EQ(list.first().name, "f16.seq.json");

  RecentStore::remember("architecture", "/d/f5.seq.json");
  list = RecentStore::load();
  EXPECT_EQ(list.size(), 15);
  EXPECT_EQ(list.first().path, "/d/f5.seq.json");
  EXPECT_EQ(list.first().moduleId, "architecture");
  RecentStore::remember("sequence", "/d/F5.seq.json");  // another case is another file
  EXPECT_EQ(RecentStore::load().size(), 15);
  RecentStore::remove("/d/f5.seq.json");
  EXPECT_EQ(RecentStore::load().size(), 14);
  RecentStore::remember("", "/d/x");
  RecentStore::remember("sequence", "");
  EXPECT_EQ(RecentStore::load().size(), 14);
  RecentStore::clear();
  EXPECT_EQ(readText(RecentStore::_file()), "[]");
}

TEST_F(RecentTest, DamagedFileOrEntries) {
  struct Case {
    const char* text;
    QStringList paths;
  } cases[] = {
      {R"({"path":"/a"})", {}},
      {"[not json", {}},
      // One bad entry costs only itself.
      {R"([{"path":5,"moduleId":"sequence"},{"path":"/b","moduleId":"sequence","at":2}])", {"/b"}},
      {R"([{"path":"","moduleId":"sequence"},{"moduleId":"sequence"},{"path":"/c"},
           {"path":"/d","moduleId":"sequence","at":5.9},{"path":"/e","moduleId":"sequence"}])",
       {"/d", "/e"}},  // no "at" sorts last
  };
  for (const auto& c : cases) {
    writeText(RecentStore::_file(), c.text);
    QStringList paths;
    for (const auto& d : RecentStore::load()) paths << d.path;
    EXPECT_EQ(paths, c.paths) << c.text;
  }
  writeText(RecentStore::_file(),
            R"([{"path":"C:\\w\\a.arch.json","moduleId":"architecture","at":7}])");
  const RecentDoc d = RecentStore::load().first();
  EXPECT_EQ(d.name, "a.arch.json");
  EXPECT_EQ(d.atMs, 7);
  writeText(RecentStore::_file(), "{}");
  RecentStore::remember("sequence", "/new");
  EXPECT_EQ(RecentStore::load().size(), 1);
}

TEST_F(RecentTest, LibraryFolders) {
  AppPaths::ensureLibrary();
  for (const char* sub : {"library/symbols", "library/images", "library/templates"}) {
    EXPECT_TRUE(QFileInfo(path(QString("ZQV/") + sub)).isDir()) << sub;
  }
}

// ---- crash safety -----------------------------------------------------------------------------

// What the child of the test below prints once its first save and snapshot are on the disk.
constexpr char kFirstSaveDone[] = "first save done";

// Run as a child process by the test below: saves and snapshots in a loop until killed.
TEST(StorageCrashChild, SaveLoop) {
  const QString target = qEnvironmentVariable("VELQUOR_SAVE_LOOP");
  if (target.isEmpty()) GTEST_SKIP() << "only run as the crash test's child";
  Storage::instance().resetForTests();
  // Long names make every write take a while, so the kill lands inside writes too.
  const QString big(200000, QChar(u'节'));
  for (int i = 0;; ++i) {
    const Project p = named(QString::number(i) + big.left(1000 + (i * 7919) % 199000));
    Storage::instance().saveProject(target, p);
    Storage::instance().writeAutosave(p, false, target);
    // The parent starts its kill window only from here, so that even on a machine too busy to
    // get this far quickly every round finds a saved document to protect.
    if (i == 0) {
      std::fprintf(stdout, "%s\n", kFirstSaveDone);
      std::fflush(stdout);
    }
  }
}

TEST_F(StorageTest, KilledInTheMiddleOfSavingLeavesReadableFiles) {
  const QString doc = path("crash/doc.seq.json");
  QRandomGenerator rng(12345);
  for (int round = 0; round < 12; ++round) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELQUOR_SAVE_LOOP", doc);
    env.insert("APPDATA", dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=StorageCrashChild.SaveLoop"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains(kFirstSaveDone)) {
      ASSERT_TRUE(child.waitForReadyRead(120000)) << "the child never saved: " << said.data();
      said += child.readAllStandardOutput();
    }
    QThread::msleep(rng.bounded(200));
    child.kill();  // SIGKILL: no chance to clean up
    child.waitForFinished();
    SCOPED_TRACE(round);
    // Once saved, a document is never missing: it is only ever replaced by a rename.
    EXPECT_TRUE(QFileInfo::exists(doc));
    for (const QString& f : {doc, doc + ".bak", path("ZQV/autosave/current.seq.json")}) {
      if (!QFileInfo::exists(f)) continue;
      EXPECT_NO_THROW(Project::decode(QString::fromUtf8(readText(f)))) << f.toStdString();
    }
    const QString session = path("ZQV/autosave/session.json");
    if (QFileInfo::exists(session)) {
      EXPECT_NO_THROW(readJson(session));
    }
  }
  // What interrupted writes left behind goes with the next save of the same files.
  storage().resetForTests();
  storage().saveProject(doc, named("最后"));
  EXPECT_EQ(filesIn(path("crash")), (QStringList{"doc.seq.json", "doc.seq.json.bak"}));
  EXPECT_EQ(filesIn(path("ZQV/autosave")), (QStringList{"current.seq.json", "session.json"}));
}

#ifdef __linux__

// The child of the test below dies right after the n-th file it replaces.
int replacementsLeft = 0;
void killAtTheCount(const QString&) {
  if (--replacementsLeft == 0) ::raise(SIGKILL);
}

// One step of a working session on two documents, A and B, and a new one without a file. A
// snapshot's project name says whose content it holds and whether that content is saved.
void sessionStep(QRandomGenerator& rng, int step, const QString (&docs)[2]) {
  Storage& storage = Storage::instance();
  const int which = static_cast<int>(rng.bounded(2));
  const QString& doc = docs[which];
  const QString who = which ? QStringLiteral("B") : QStringLiteral("A");
  const QString n = QString::number(step);
  switch (rng.bounded(4)) {
    case 0:  // the tick while the document has unsaved changes
      storage.writeAutosave(named(who + "未保存" + n), false, doc);
      break;
    case 1:  // a save
      storage.saveProject(doc, named(who + "已保存" + n));
      break;
    case 2:  // the tick after a save, or after a document was opened
      storage.writeAutosave(named(who + "已保存" + n), true, doc);
      break;
    default:  // a new, never saved document
      storage.writeAutosave(named("新未保存" + n), false, std::nullopt);
      break;
  }
}

// Every round is a run that dies right after one of its writes, the n-th, so over the rounds
// the kill lands between every two writes there are: between the snapshot and its session
// record, between a document and its snapshot, and so on. Each run starts from what the runs
// before it left. After each: whatever the recovery test finds clean holds no unsaved work, and
// a snapshot offered under a document's path is that document's.
TEST_F(StorageTest, NoKillBetweenTwoWritesMarksUnsavedWorkCleanOrMovesItToAnotherDocument) {
  // A kill keeps what the page cache holds, so where the files live does not change what the
  // rounds find; a tmpfs, where there is one, spares them the waits for the disk.
  SmallDisk fast(64 * 1024 * 1024);
  const QDir root(fast.mounted() ? fast.path() : dir.path());
  qputenv("APPDATA", root.path().toUtf8());
  storage().resetForTests();
  const QString docs[2] = {root.filePath("docs/A.seq.json"), root.filePath("docs/B.seq.json")};
  QDir().mkpath(root.filePath("docs"));
  storage().init();
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Storage::instance().resetForTests();
      replacementsLeft = 1 + round % 13;
      fileio::setAfterReplaceHook(killAtTheCount);
      QRandomGenerator rng(static_cast<quint32>(round));
      try {
        for (int step = 0; step < 100; ++step) sessionStep(rng, round * 100 + step, docs);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << " ended without the kill: " << status;

    SCOPED_TRACE(round);
    storage().resetForTests();
    const std::optional<RecoveryInfo> info = storage().checkRecovery();
    const auto snapshot = fileio::readWhole(storage().currentFile);
    const QString held =
        snapshot ? Project::decode(QString::fromUtf8(*snapshot)).name : QStringLiteral("已保存");
    // The step that wrote a name: its number at the end.
    const auto stepOf = [](const QString& name) {
      qsizetype i = name.size();
      while (i > 0 && name.at(i - 1).isDigit()) --i;
      return name.mid(i).toLongLong();
    };
    // A snapshot of unsaved work that a later save of its document has overtaken: the document
    // holds newer content, and the snapshot is rightly no longer offered.
    // A document that had no file is overtaken by a first save under either name.
    const auto overtaken = [&](const QString& name) {
      for (int which = 0; which < 2; ++which) {
        if (!name.startsWith("新") && name.startsWith("B") != (which == 1)) continue;
        const auto doc = fileio::readWhole(docs[which]);
        if (doc && stepOf(Project::decode(QString::fromUtf8(*doc)).name) > stepOf(name))
          return true;
      }
      return false;
    };
    if (!info) {
      EXPECT_TRUE(held.contains("已保存") || overtaken(held))
          << "unsaved work marked clean: " << held.toStdString();
    } else if (info->projectPath) {
      EXPECT_EQ(held.left(1), fileio::baseName(*info->projectPath).left(1))
          << held.toStdString() << " offered under " << info->projectPath->toStdString();
    }
    for (const QString& doc : docs) {
      for (const QString& f : {doc, doc + ".bak"}) {
        if (QFileInfo::exists(f)) {
          EXPECT_NO_THROW(Project::decode(QString::fromUtf8(readText(f))));
        }
      }
    }
  }
}

// Runs `step` in a child that dies right after it replaces a file whose name ends in `at`; whether
// the child died so.
bool diesAfterReplacing(const QString& at, const std::function<void()>& step) {
  static QString killAt;
  const pid_t child = ::fork();
  if (child == 0) {
    Storage::instance().resetForTests();
    Storage::instance().init();
    killAt = at;
    fileio::setAfterReplaceHook([](const QString& target) {
      if (target.endsWith(killAt)) ::raise(SIGKILL);
    });
    try {
      step();
    } catch (...) {
    }
    ::_exit(2);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

// The run dies right after a save has replaced the document, before the snapshot that follows
// it: the last snapshot is older than the document, and restoring it and saving would put the
// older content over the newer. It is not offered, neither at once nor after the next run dies
// in its first tick with unsaved changes, before that tick's snapshot is written; a kill before
// the replacement still offers the unsaved changes.
TEST_F(StorageTest, ASnapshotOlderThanTheSavedDocumentIsNotOffered) {
  const QString doc = path("docs/A.seq.json");
  QDir().mkpath(path("docs"));
  const auto save = [&doc] { Storage::instance().saveProject(doc, named("新保存")); };
  const auto tick = [&doc] { Storage::instance().writeAutosave(named("下一次修改"), false, doc); };
  const struct {
    const char* when;
    bool unsavedBefore;         // whether the save comes after a snapshot of unsaved changes
    const char* saveDiesAfter;  // "A.seq.json": the document; "session.json": the save's own record
    bool tickDies;        // a second run dies after its first tick's record, before its snapshot
    const char* offered;  // what recovery offers, "" for nothing
    const char* held;     // the document on disk
  } cases[] = {
      {"after the document", true, "A.seq.json", false, "", "新保存"},
      {"before the document", true, "session.json", false, "未保存的修改", "上次保存"},
      {"after the document, then in the next tick", false, "A.seq.json", true, "", "新保存"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    storage().resetForTests();
    storage().saveProject(doc, named("上次保存"));
    if (c.unsavedBefore) storage().writeAutosave(named("未保存的修改"), false, doc);
    ASSERT_TRUE(diesAfterReplacing(c.saveDiesAfter, save));
    if (c.tickDies) {
      ASSERT_TRUE(diesAfterReplacing("session.json", tick));
    }
    storage().resetForTests();
    EXPECT_EQ(Project::decode(QString::fromUtf8(readText(doc))).name, c.held);
    const std::optional<RecoveryInfo> info = storage().checkRecovery();
    const QString offered = info ? Project::decode(info->snapshotText).name : QString();
    EXPECT_EQ(offered, c.offered);
  }
}

// The same for a diagram: the session record of the architecture module names the diagram's
// file, whose save replaces it before the snapshot after it is written.
TEST_F(StorageTest, ASnapshotOlderThanTheSavedDiagramIsNotOffered) {
  const QString doc = path("docs/A.arch.json");
  QDir().mkpath(path("docs"));
  // Versions of the diagram told apart by their grid.
  const auto withGrid = [](double grid) {
    Project p = named("图");
    return p.copyWith({.arch = p.arch.copyWith({.gridSize = grid})});
  };
  const SessionPlace inDiagram{true, doc, false};
  const auto saveDiagram = [&] {
    Storage::instance().writeDocument(doc, withGrid(40).arch.encode().toUtf8(), true);
  };
  const auto tick = [&] {
    Storage::instance().writeAutosave(withGrid(80), false, std::nullopt, inDiagram);
  };
  const struct {
    const char* when;
    const char* saveDiesAfter;
    bool tickDies;
    double offered;  // the grid of the snapshot offered, 0 for nothing
    double held;     // the grid of the diagram on disk
  } cases[] = {
      {"after the diagram", "A.arch.json", false, 0, 40},
      {"before the diagram", "session.json", false, 80, 10},
      {"after the diagram, then in the next tick", "A.arch.json", true, 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    storage().resetForTests();
    // Saved as the diagram's save does: the document, then a clean snapshot.
    storage().writeDocument(doc, withGrid(10).arch.encode().toUtf8(), true);
    storage().writeAutosave(withGrid(10), true, doc, inDiagram);
    if (!c.tickDies) storage().writeAutosave(withGrid(80), false, std::nullopt, inDiagram);
    ASSERT_TRUE(diesAfterReplacing(c.saveDiesAfter, saveDiagram));
    if (c.tickDies) {
      ASSERT_TRUE(diesAfterReplacing("session.json", tick));
    }
    storage().resetForTests();
    EXPECT_EQ(ArchDoc::decode(QString::fromUtf8(readText(doc))).gridSize, c.held);
    const std::optional<RecoveryInfo> info = storage().checkRecovery();
    EXPECT_EQ(info ? Project::decode(info->snapshotText).arch.gridSize : 0.0, c.offered);
    if (info) {
      EXPECT_TRUE(info->architecture);
    }
  }
}

// Runs `step` in a child that dies right after the n-th file it replaces; whether it died so (a
// step that replaces fewer files ends on its own).
bool killedAfterReplacement(int n, const std::function<void()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    Storage::instance().resetForTests();
    Storage::instance().init();
    replacementsLeft = n;
    fileio::setAfterReplaceHook(killAtTheCount);
    try {
      step();
    } catch (...) {
    }
    ::_exit(2);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

// A diagram told apart by its grid, carried in a project as the snapshot carries it.
Project withDiagram(double grid) {
  Project p = named("图");
  return p.copyWith({.arch = p.arch.copyWith({.gridSize = grid})});
}
std::optional<double> gridIn(const std::optional<QByteArray>& diagramFile) {
  if (!diagramFile) return std::nullopt;
  return ArchDoc::decode(QString::fromUtf8(*diagramFile)).gridSize;
}

// Edits of a diagram after its autosave: the next tick dies after each of its writes in turn.
// Whenever the new snapshot is on disk it is offered, with the diagram's path: the autosave's note
// that the file held the work of the snapshot before does not hold for this one.
TEST_F(StorageTest, WorkAfterAnAutosaveIsOfferedWhicheverWriteOfTheNextTickTheKillFollows) {
  const QString doc = path("docs/plant.arch.json");
  QDir().mkpath(path("docs"));
  const SessionPlace inDiagram{true, doc, false};
  for (const bool snapshotAfterAutosave : {false, true}) {
    SCOPED_TRACE(snapshotAfterAutosave ? "autosave followed by its snapshot" : "autosave alone");
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(n);
      storage().resetForTests();
      storage().writeDocument(doc, withDiagram(10).arch.encode().toUtf8(), true);
      storage().writeAutosave(withDiagram(10), true, std::nullopt, inDiagram);
      storage().writeAutosave(withDiagram(20), false, std::nullopt, inDiagram);  // edit, tick
      storage().writeDocument(doc, withDiagram(20).arch.encode().toUtf8(), true);  // autosave
      if (snapshotAfterAutosave) storage().writeAutosave(withDiagram(20), true, std::nullopt, inDiagram);
      finished = !killedAfterReplacement(n, [&] {
        Storage::instance().writeAutosave(withDiagram(30), false, std::nullopt, inDiagram);
      });
      storage().resetForTests();
      storage().init();
      const auto snapshot = fileio::readWhole(storage().currentFile);
      const double held = Project::decode(QString::fromUtf8(*snapshot)).arch.gridSize;
      const std::optional<RecoveryInfo> info = storage().checkRecovery();
      if (held == 30) {
        ASSERT_TRUE(info.has_value()) << "the edit after the autosave is lost";
        EXPECT_EQ(Project::decode(info->snapshotText).arch.gridSize, 30);
        EXPECT_TRUE(info->architecture);
        EXPECT_EQ(info->archPath, doc);
      } else {
        EXPECT_FALSE(info.has_value()) << "offered the autosaved diagram again";
      }
    }
  }
}

// A diagram saved for the first time (Save As, and again with Ctrl+S): a kill after any write of
// the save never offers the snapshot before it once the file holds the newer work, and offers it,
// without a path, while the file does not.
TEST_F(StorageTest, ASaveOfADiagramThatDiesMidwayOffersOnlyWhatTheFileDoesNotHold) {
  const QString doc = path("docs/first.arch.json");
  QDir().mkpath(path("docs"));
  const SessionPlace untitled{true, std::nullopt, false};
  const SessionPlace titled{true, doc, false};
  const struct {
    const char* what;
    bool fileBefore;
  } cases[] = {{"save as", false}, {"save", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(n);
      storage().resetForTests();
      QFile::remove(doc);
      QFile::remove(doc + ".bak");
      if (c.fileBefore) storage().writeDocument(doc, withDiagram(10).arch.encode().toUtf8(), true);
      storage().writeAutosave(withDiagram(20), false, std::nullopt, c.fileBefore ? titled : untitled);
      // What saveArchAs writes: the diagram, then the snapshot naming it.
      finished = !killedAfterReplacement(n, [&] {
        Storage::instance().writeDocument(doc, withDiagram(30).arch.encode().toUtf8(), true);
        Storage::instance().writeAutosave(withDiagram(30), true, doc, titled);
      });
      storage().resetForTests();
      const std::optional<double> inFile = gridIn(fileio::readWhole(doc));
      const std::optional<RecoveryInfo> info = storage().checkRecovery();
      if (inFile == 30.0) {
        EXPECT_FALSE(info.has_value()) << "offered older work than the diagram holds";
      } else {
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(Project::decode(info->snapshotText).arch.gridSize, 20);
        EXPECT_EQ(info->archPath, c.fileBefore ? std::optional<QString>(doc) : std::nullopt);
      }
    }
  }
}

// The first tick after a document was opened while the record still named another: whichever
// write the kill follows, the work offered comes with the path of the document it belongs to.
TEST_F(StorageTest, TheFirstTickAfterOpeningAnotherDocumentKeepsEachSnapshotsPath) {
  const QString first = path("docs/first.seq.json");
  const QString second = path("docs/second.seq.json");
  QDir().mkpath(path("docs"));
  const struct {
    const char* what;
    bool firstClean;  // the record of the first document says its snapshot is saved
  } cases[] = {{"after a saved document", true}, {"after unsaved work", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool finished = false;
    for (int n = 1; !finished; ++n) {
      SCOPED_TRACE(n);
      storage().resetForTests();
      storage().saveProject(first, named("第一个"));
      if (!c.firstClean) storage().writeAutosave(named("第一个改过"), false, first);
      storage().saveProject(second, named("第二个"));
      storage().resetForTests();
      if (!c.firstClean) storage().writeAutosave(named("第一个改过"), false, first);
      finished = !killedAfterReplacement(n, [&] {
        Storage::instance().writeAutosave(named("第二个改过"), false, second);
      });
      storage().resetForTests();
      storage().init();
      const QString held = Project::decode(QString::fromUtf8(*fileio::readWhole(storage().currentFile))).name;
      const std::optional<RecoveryInfo> info = storage().checkRecovery();
      if (held == "第二个改过") {
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->projectPath, second);
      } else if (held == "第一个改过") {
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->projectPath, first);
      } else {
        EXPECT_FALSE(info.has_value()) << held.toStdString();
      }
    }
  }
}

// Files the program reads by itself have limits far above what it writes, and past them are
// refused with the size, before a byte is read (these are sparse files).
TEST_F(StorageTest, FilesReadAtStartAreRefusedPastTheirLimitsWithTheirSizes) {
  storage().init();
  const auto sparse = [](const QString& file, qint64 size) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
  };
  // The snapshot and its record.
  storage().writeAutosave(named("快照"), false, std::nullopt);
  const struct {
    const char* what;
    QString file;
    qint64 size;
    const char* shown;
  } cases[] = {
      {"record", storage().sessionFile, 2LL * 1024 * 1024, "2.0 MB"},
      {"snapshot", storage().currentFile, 600LL * 1024 * 1024, "600.0 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray kept = readText(c.file);
    sparse(c.file, c.size);
    try {
      storage().checkRecovery();
      ADD_FAILURE() << "read whole";
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.file)))
          << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(c.shown)) << e.message().toStdString();
    }
    writeText(c.file, kept);
  }
  EXPECT_TRUE(storage().checkRecovery().has_value());

  // The recent list: a 64 MB recent.json gives no list (the home page says why); the next entry
  // replaces it.
  RecentStore::remember("sequence", path("a.seq.json"));
  sparse(RecentStore::_file(), 64LL * 1024 * 1024);
  EXPECT_TRUE(RecentStore::load().isEmpty());
  RecentStore::remember("sequence", path("b.seq.json"));
  EXPECT_EQ(RecentStore::load().size(), 1);
  EXPECT_LT(QFileInfo(RecentStore::_file()).size(), 1024);
}

#endif

}  // namespace
