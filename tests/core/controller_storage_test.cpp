// The controller's snapshot tick, document autosave, saving and exit on real files, with a
// hand-driven clock; saving with a data folder that cannot take the snapshot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iostream>

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "state/app_controller.h"
#include "support/manual_scheduler.h"
#include "support/small_disk.h"
#include "util/app_error.h"

namespace {

// Gives every test a fresh temporary data folder, a hand-driven clock and a controller that
// schedules on that clock. Storage is a singleton that would carry state from test to test, so it
// is reset on both sides of each one. The tests act through the controller and then read back the
// files that the storage and the controller wrote.
class ControllerStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The variable is set before the reset, so the storage works under the temporary folder from
    // its first use in the test.
    qputenv("APPDATA", dir.path().toUtf8());
    Storage::instance().resetForTests();
    c = std::make_unique<AppController>(&clock);
    // The connection belongs to this controller object. A test that puts a new one into c gets no
    // counting from it.
    QObject::connect(c.get(), &AppController::changed, [this] { ++notified; });
  }
  void TearDown() override {
    // The controller goes first, while the storage and the folder variable it works with are still
    // in place.
    c.reset();
    Storage::instance().resetForTests();
    qunsetenv("APPDATA");
  }
  // One period of the controller's snapshot timer.
  void tick() { clock.advance(5'000); }
  QString path(const QString& rel) const { return dir.filePath(rel); }
  // Dereferences the read result unchecked, so call it after something has written the session
  // file.
  Json session() const {
    return json::parse(fileio::readWhole(Storage::instance().sessionFile)->toStdString());
  }
  Project snapshot() const {
    return Project::decode(QString::fromUtf8(*fileio::readWhole(Storage::instance().currentFile)));
  }
  // A dirty document with autosave on and the given interval, saved once at `file`.
  void openSaved(const QString& file, qint64 minutes) {
    // Set before the save, because the interval is part of the project and is written into the
    // file.
    c->setAutoSave({.enabled = true, .minutes = minutes});
    c->saveAs(file);
    c->setProjectName(c->project().name + "*");  // unsaved again
  }

  QTemporaryDir dir;
  ManualScheduler clock{QDateTime(QDate(2026, 12, 15), QTime(9, 0))};
  std::unique_ptr<AppController> c;
  int notified = 0;
};

TEST_F(ControllerStorage, TickWritesTheSnapshotWithTheOppositeOfDirty) {
  // start() registers the one repeating timer that tick() drives; without it no snapshot would be
  // written here.
  c->start();
  ASSERT_EQ(clock.live().size(), 1u);
  EXPECT_EQ(clock.live()[0]->interval, std::chrono::seconds(5));
  c->setProjectName("快照测试");
  tick();
  EXPECT_EQ(snapshot().name, "快照测试");
  EXPECT_FALSE(snapshot().arch.layers.isEmpty());  // the architecture part travels along
  EXPECT_EQ(session()["clean"], false);
  EXPECT_TRUE(session()["projectPath"].is_null());

  // The save clears the dirty flag, so the next tick flips "clean" to true and records the path.
  c->saveAs(path("a.seq.json"));
  tick();
  EXPECT_EQ(session()["clean"], true);
  EXPECT_EQ(session()["projectPath"], path("a.seq.json").toStdString());
}

TEST_F(ControllerStorage, SaveAsAndSave) {
  EXPECT_FALSE(c->save());  // no path: nothing written
  EXPECT_FALSE(QFileInfo::exists(path("a.seq.json")));
  notified = 0;
  // The folder sub does not exist yet; the save has to create it.
  c->saveAs(path("sub/a.seq.json"));
  EXPECT_EQ(c->seqPath(), path("sub/a.seq.json"));
  EXPECT_FALSE(c->dirty());
  EXPECT_EQ(c->status(), "已保存 a.seq.json");
  EXPECT_EQ(c->lastDocAutoSave(), clock.clock);
  EXPECT_EQ(notified, 1);
  c->setProjectName("第二版");
  // The second save finds an earlier file at the path, and that earlier file becomes the .bak.
  EXPECT_TRUE(c->save());
  EXPECT_TRUE(QFileInfo::exists(path("sub/a.seq.json.bak")));

  // A failing save leaves path, dirty flag and status as they were.
  c->setProjectName("第三版");
  // A folder with the target's name cannot be replaced by a file, so this save must throw.
  QDir().mkpath(path("folder.seq.json"));
  EXPECT_THROW(c->saveAs(path("folder.seq.json")), AppError);
  EXPECT_EQ(c->seqPath(), path("sub/a.seq.json"));
  EXPECT_TRUE(c->dirty());
}

TEST_F(ControllerStorage, DocumentAutosaveComesOneIntervalAfterTheLastSave) {
  c->start();
  openSaved(path("a.seq.json"), 1);
  // Safe to dereference, as the saveAs in openSaved stamped the time.
  const QDateTime saved = *c->lastDocAutoSave();
  tick();  // 5 s: too early
  EXPECT_TRUE(c->dirty());
  EXPECT_EQ(c->lastDocAutoSave(), saved);
  // 5 s from the first tick, 50 s here and 5 s in the next tick make exactly 60 s, the one-minute
  // interval.
  clock.shift(50000);
  tick();  // 60 s after the save
  EXPECT_FALSE(c->dirty());
  EXPECT_EQ(c->status(), "已自动保存 a.seq.json");
  EXPECT_EQ(c->lastDocAutoSave(), clock.clock);
  EXPECT_EQ(
      Project::decode(QString::fromUtf8(*fileio::readWhole(path("a.seq.json")))).autoSaveMinutes,
      1);
}

TEST_F(ControllerStorage, FirstDueTickOnlyStampsWithoutAnEarlierSave) {
  c->start();
  c->loadProject(Project::demo(), {.dirty = true, .path = path("b.seq.json")});
  // Drops what start and loading notified, so that the count covers the tick alone.
  notified = 0;
  // The document is dirty and has a path but was never saved in this session. The tick therefore
  // starts the interval at the present time, without writing the file or notifying.
  tick();
  EXPECT_EQ(c->lastDocAutoSave(), clock.clock);
  EXPECT_FALSE(QFileInfo::exists(path("b.seq.json")));
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerStorage, IntervalIsClampedToOneTo240Minutes) {
  struct Case {
    qint64 minutes;
    // 0 minutes is raised to 1, which is 60 s; 500 is lowered to 240, which is 14400 s; 10 lies in
    // the range and stays.
    qint64 dueAfterSeconds;
  } cases[] = {{0, 60}, {500, 240 * 60}, {10, 600}};
  for (const auto& k : cases) {
    // A new controller per case, so no save time or timer state comes over from the previous
    // interval.
    c = std::make_unique<AppController>(&clock);
    c->start();
    openSaved(path("c.seq.json"), k.minutes);
    // For a 60 s interval this shifts 54 s and the tick adds 5, giving 59. Going back 4 s to 55
    // and ticking again lands on 60, so both sides of the limit are checked with whole ticks.
    clock.shift((k.dueAfterSeconds - 6) * 1000);
    tick();  // one second early
    EXPECT_TRUE(c->dirty()) << k.minutes;
    clock.shift(-4000);
    tick();  // exactly due
    EXPECT_FALSE(c->dirty()) << k.minutes;
  }
}

TEST_F(ControllerStorage, FailedAutosaveSaysSoAndKeepsTheDocumentDirty) {
  c->start();
  openSaved(path("d.seq.json"), 1);
  // The file must go first, since a folder cannot be created under a name that a file holds.
  QFile::remove(path("d.seq.json"));
  QDir().mkpath(path("d.seq.json"));  // a folder in the file's place
  clock.shift(60000);
  tick();
  EXPECT_EQ(c->status(), "自动保存失败（可手动 Ctrl+S 重试）");
  EXPECT_TRUE(c->dirty());
}

TEST_F(ControllerStorage, ArchitectureDocuments) {
  c->start();
  c->setAppMode(AppMode::architecture);
  c->saveArchAs(path("plan/line.arch.json"));
  EXPECT_EQ(c->status(), "已保存 line.arch.json（含 .bak 备份）");
  EXPECT_EQ(c->archPath(), path("plan/line.arch.json"));
  // No tick has run since the save, so saveArchAs itself must have written the session. In
  // architecture mode projectPath holds the architecture file's path.
  EXPECT_EQ(session()["projectPath"], path("plan/line.arch.json").toStdString());
  EXPECT_EQ(ArchDoc::decode(*fileio::readWhole(path("plan/line.arch.json"))).layers.size(), 1);

  // An edit that makes the document dirty, with a value that can be recognised in the autosaved
  // file.
  c->_changeArch(c->project().arch.copyWith({.gridSize = 10.0}), QString("网格"), true);
  c->setAutoSave({.enabled = true, .minutes = 1});
  // With the tick this is 65 s after saveArchAs, which counts as the last save and starts the
  // interval.
  clock.shift(60000);
  tick();
  EXPECT_EQ(c->status(), "已自动保存 line.arch.json");
  EXPECT_EQ(ArchDoc::decode(*fileio::readWhole(path("plan/line.arch.json"))).gridSize, 10.0);
  EXPECT_TRUE(QFileInfo::exists(path("plan/line.arch.json.bak")));
}

TEST_F(ControllerStorage, ExitKeepsUnsavedWorkRecoverable) {
  c->setProjectName("未保存");
  // The controller was never started, so what is on disk comes from this call and not from a tick.
  c->markCleanOnExit();
  EXPECT_EQ(session()["clean"], false);
  // Stands for the next program start: the recovery check has to work from the files alone.
  Storage::instance().resetForTests();
  auto info = Storage::instance().checkRecovery();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(Project::decode(info->snapshotText).name, "未保存");

  Storage::instance().clearRecovery();
  c->saveAs(path("e.seq.json"));
  c->markCleanOnExit();
  EXPECT_EQ(session()["clean"], true);
  EXPECT_FALSE(Storage::instance().checkRecovery().has_value());
}

TEST_F(ControllerStorage, PendingRecoveryIsNotOverwrittenByTheNewSession) {
  Storage::instance().init();
  // Plays the part of a session that ended without a clean exit and left its snapshot behind.
  Storage::instance().writeAutosave(Project::demo().copyWith({.name = "崩溃前"}), false, {});
  ASSERT_TRUE(Storage::instance().checkRecovery().has_value());
  c->start();
  c->setProjectName("新会话");
  tick();
  c->markCleanOnExit();
  // Neither the tick nor the exit may replace the snapshot while the recovery question is open.
  EXPECT_EQ(snapshot().name, "崩溃前");
  // Once the question is answered, the next tick writes the new session's snapshot as usual.
  Storage::instance().recoveryAnswered();
  tick();
  EXPECT_EQ(snapshot().name, "新会话");
}

TEST_F(ControllerStorage, UnusableDataFolderDoesNotStopTheProgram) {
  QFile blocker(path("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A file holds the name, so the folder cannot be created there.
  qputenv("APPDATA", path("not-a-folder").toUtf8());
  Storage::instance().resetForTests();
  c->start();
  EXPECT_TRUE(c->status().startsWith("数据文件夹不可用")) << c->status().toStdString();
  tick();  // every snapshot error is swallowed
  SUCCEED();
}

// A data folder whose name a file has taken, one on a full disk, and a read-only one: none may
// stop a save. The document is saved, keeps its path and is clean; the status line says the
// snapshot did not follow; the backups go on in order, one step per save.
TEST_F(ControllerStorage, SavesSucceedWhateverTheDataFolderDoes) {
  SmallDisk disk(128 * 1024);
  const char* const kinds[] = {"a file in its place", "on a full disk", "read-only"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(kinds[k]);
    const QString data = k == 1 ? disk.filePath("data") : path(QString("data%1").arg(k));
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (k == 0) {
      // The file object closes at the end of this branch, and the empty file stays behind to block
      // the folder name.
      QFile blocker(data);
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else if (k == 1 && !disk.mounted()) {
      std::cout << "[ SKIPPED  ] a full data folder: " << disk.why().toStdString() << "\n";
      continue;
    }
    qputenv("APPDATA", data.toUtf8());
    Storage::instance().resetForTests();
    // In the last two cases the folder must exist before the disk is filled or the folder locked,
    // so that the later writes are what fails. In the first case the name is already taken.
    if (k > 0) Storage::instance().init();
    if (k == 1) disk.fill();
    if (k == 2) {
      readOnly = std::make_unique<ReadOnlyFolder>(data);
      // Where the read-only state does not take effect the case would prove nothing, so it is
      // reported and skipped.
      if (!readOnly->holds()) {
        std::cout << "[ SKIPPED  ] a read-only data folder: " << readOnly->why().toStdString()
                  << "\n";
        continue;
      }
    }
    c = std::make_unique<AppController>(&clock);
    c->start();
    // The documents lie outside the data folder, so only the snapshot is hindered.
    const QString doc = path(QString("docs%1/line.seq.json").arg(k));
    // A file that cannot be read decodes as an empty object, so a comparison fails with a message
    // and nothing is dereferenced.
    const auto nameIn = [](const QString& file) {
      return Project::decode(QString::fromUtf8(fileio::readWhole(file).value_or("{}"))).name;
    };
    const QString note = QStringLiteral("，但恢复快照写入失败：");

    c->setProjectName("第一版");
    ASSERT_NO_THROW(c->saveAs(doc));
    EXPECT_EQ(c->seqPath(), doc);
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->status().startsWith("已保存 line.seq.json" + note)) << c->status().toStdString();
    if (k == 1) {
      EXPECT_TRUE(c->status().contains("磁盘空间不足")) << c->status().toStdString();
    }
    c->setProjectName("第二版");
    ASSERT_TRUE(c->save());
    EXPECT_EQ(nameIn(doc), "第二版");
    EXPECT_EQ(nameIn(doc + ".bak"), "第一版");
    // A failed snapshot must not make a tick save the document again; that would push the second
    // version into the .bak and lose the first.
    tick();
    tick();
    EXPECT_EQ(nameIn(doc + ".bak"), "第一版") << "a tick backed up the saved file again";

    c->setAutoSave({.enabled = true, .minutes = 1});
    c->setProjectName("第三版");
    // With the two ticks above and the one below, 75 s have passed since the last save, so the
    // autosave is due.
    clock.shift(60000);
    tick();
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->status().startsWith("已自动保存 line.seq.json" + note))
        << c->status().toStdString();
    EXPECT_EQ(nameIn(doc), "第三版");
    EXPECT_EQ(nameIn(doc + ".bak"), "第二版");

    c->setAppMode(AppMode::architecture);
    const QString arch = path(QString("docs%1/plan.arch.json").arg(k));
    ASSERT_NO_THROW(c->saveArchAs(arch));
    EXPECT_EQ(c->archPath(), arch);
    EXPECT_FALSE(c->dirty());
    EXPECT_TRUE(c->status().startsWith("已保存 plan.arch.json（含 .bak 备份）" + note))
        << c->status().toStdString();
    EXPECT_TRUE(QFileInfo::exists(arch));
    if (k == 1) QFile::remove(disk.filePath("filler"));
  }
}

TEST_F(ControllerStorage, DisposeStopsTheTickAndDropsListeners) {
  c->start();
  c->dispose();
  EXPECT_TRUE(c->disposed());
  EXPECT_TRUE(clock.live().empty());
  notified = 0;
  // setStatus is the probe: after dispose its change must reach no listener.
  c->setStatus("x");
  EXPECT_EQ(notified, 0);
}

}  // namespace
