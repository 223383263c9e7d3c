// Installing an update for real: the batch file byte for byte, the Linux script replacing a
// temporary installation and starting it again, and whole attempts against a feed on 127.0.0.1
// with signed zip packages, refused ones leaving the installation untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/feed_server.h"
#include "support/small_disk.h"
#include "support/update_packages.h"
#include "update/keep_awake.h"
#include "update/update_installer.h"

namespace {

TEST(UpdateInstaller, TheBatchFileIsWrittenByteForByteWithCrLf) {
  const QByteArray expected =
      "@echo off\r\n"
      ":wait\r\n"
      "tasklist /fi \"IMAGENAME eq Velquor.exe\" | find /i \"Velquor.exe\" >nul\r\n"
      "if not errorlevel 1 (\r\n"
      "  ping -n 1 -w 600 127.0.0.1 >nul\r\n"
      "  goto wait\r\n"
      ")\r\n"
      "xcopy /e /i /y /q \"%~1\\*\" \"%~2\\\"\r\n"
      "start \"\" \"%~2\\Velquor.exe\"\r\n"
      "del \"%~f0\"\r\n";
  EXPECT_EQ(applyUpdateBat(), expected);
  EXPECT_EQ(applyUpdateBat().count("\r\n"), 10);
  EXPECT_EQ(applyUpdateBat().count('\n'), 10);
}

// An installation of the old version with blanks and quotes in its folder's name, and the new
// version's files.
class UpdateInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    install = QDir(dir.path()).filePath("Velquor 绿色版 'x'");
    payload = QDir(dir.path()).filePath("new files/app");
    ASSERT_TRUE(QDir().mkpath(install + "/data") && QDir().mkpath(payload + "/data") &&
                QDir().mkpath(payload + "/templates/empty"));
    ASSERT_TRUE(writeFile(install + "/Velquor", "#!/bin/sh\necho old\n"));
    ASSERT_TRUE(writeFile(install + "/data/libapp.so", "old code"));
    ASSERT_TRUE(writeFile(install + "/user-notes.txt", "kept"));
    ASSERT_TRUE(writeFile(payload + "/Velquor", markerProgram("1.3.13")));
    QFile::setPermissions(payload + "/Velquor",
                          QFile::permissions(payload + "/Velquor") | QFile::ExeOwner);
    ASSERT_TRUE(writeFile(payload + "/data/libapp.so", "new code"));
  }

  QTemporaryDir dir;
  QString install, payload;
};

TEST_F(UpdateInstallation, TheLinuxScriptWaitsForTheProgramThenReplacesAndRestartsIt) {
  StandIn program;
  const QString folder = QDir(dir.path()).filePath("seq_update_test");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString script = writeInstaller(folder);
  EXPECT_EQ(QFileInfo(script).fileName(), "apply_update.sh");
  EXPECT_EQ(readFile(script), applyUpdateSh());
  startInstaller(script, payload, install, program.pid());

  // While the program runs nothing is touched.
  settle([] { return false; }, 300);
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
  EXPECT_FALSE(QFile::exists(install + "/started.txt"));

  program.end();
  ASSERT_TRUE(settle([&] { return readFile(install + "/started.txt").count('\n') >= 2; }, 15000));
  EXPECT_EQ(readFile(install + "/started.txt"),
            "1.3.13\n" + QFileInfo(install).canonicalFilePath().toUtf8() + "\n");
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "new code");
  EXPECT_EQ(readFile(install + "/user-notes.txt"), "kept");
  EXPECT_TRUE(QFileInfo(install + "/templates/empty").isDir());
  ASSERT_TRUE(settle([&] { return !QFile::exists(script); }));  // it deletes only itself
  EXPECT_TRUE(QFileInfo(payload + "/data/libapp.so").exists());
}

// On a full disk the copy breaks off halfway. The script then takes out what it brought, puts the
// old files back and starts the program again, as the batch file restarts it in every case.
TEST_F(UpdateInstallation, WhenTheCopyFailsTheScriptRestoresTheInstallationAndRestartsIt) {
  SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
  const QString small = QDir(disk.path()).filePath("Velquor");
  ASSERT_TRUE(QDir().mkpath(small + "/data"));
  const QByteArray old = markerProgram("1.3.12");
  ASSERT_TRUE(writeFile(small + "/Velquor", old));
  QFile::setPermissions(small + "/Velquor", QFile::permissions(small + "/Velquor") | QFile::ExeOwner);
  ASSERT_TRUE(writeFile(small + "/data/libapp.so", "old code"));
  ASSERT_TRUE(writeFile(small + "/user-notes.txt", "kept"));
  // The new version does not fit: its data is larger than the disk.
  ASSERT_TRUE(writeFile(payload + "/data/big.bin", noise(900 * 1024)));

  StandIn program;
  const QString folder = QDir(dir.path()).filePath("seq_update_full");
  ASSERT_TRUE(QDir().mkpath(folder));
  startInstaller(writeInstaller(folder), payload, small, program.pid());
  program.end();
  ASSERT_TRUE(settle([&] { return readFile(small + "/started.txt").count('\n') >= 2; }, 15000));
  EXPECT_EQ(readFile(small + "/started.txt").split('\n').value(0), "1.3.12");
  EXPECT_EQ(readFile(small + "/Velquor"), old);
  EXPECT_EQ(readFile(small + "/data/libapp.so"), "old code");
  EXPECT_EQ(readFile(small + "/user-notes.txt"), "kept");
  EXPECT_FALSE(QFile::exists(small + "/data/big.bin"));
  EXPECT_FALSE(QFile::exists(small + "/templates"));
}

// --- Whole attempts ---------------------------------------------------------------------------

class RecordingKeepAwake : public KeepAwakeBackend {
 public:
  void apply(bool on) override { calls.append(on); }
  QList<bool> calls;
};

class UpdateAttemptTest : public UpdateInstallation {
 protected:
  void SetUp() override {
    UpdateInstallation::SetUp();
    temp = QDir(dir.path()).filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    environment.emplace(
        InstallEnvironment{temp, install, keys.publicKey, program.pid(), [this] { ++ended; }});
    KeepAwake::forceOff();
    awake.calls.clear();
  }
  void TearDown() override { KeepAwake::forceOff(); }

  // Whether the download's throttle waits now: a one-shot timer due within a second.
  bool pausing() const {
    for (const auto& t : clock.live())
      if (t->once && clock.now().msecsTo(t->due) <= 1000) return true;
    return false;
  }

  // Serves `zip` at /v.zip and, at /v.zip.sig, the signature of release 1.3.13 made for the
  // package `signedBytes`.
  UpdateInfo publish(const QByteArray& zip, const QByteArray& signedBytes, qint64 size) {
    feed.answer("/v.zip", {200, zip});
    feed.answer("/v.zip.sig", {200, keys.signRelease("1.3.13", "Velquor-1.3.13.zip", signedBytes)});
    return UpdateInfo{"1.3.13",           "",   "Velquor-1.3.13.zip",
                      feed.url("/v.zip"), size, feed.url("/v.zip.sig")};
  }

  struct Run {
    QStringList stages;
    bool ready = false;
    int exitSnapshots = 0;
    std::optional<UpdateFailure> failure;
    bool cancel = false;
  };
  // One attempt; the user cancels when the stage `cancelAt` is shown.
  std::shared_ptr<Run> attempt(const UpdateInfo& info, const QString& cancelAt = QString()) {
    auto run = std::make_shared<Run>();
    UpdateAttemptHooks hooks;
    hooks.stage = [run, cancelAt](const QString& s) {
      run->stages.append(s);
      if (s == cancelAt) run->cancel = true;
    };
    hooks.isCancelled = [run] { return run->cancel; };
    hooks.ready = [run] { run->ready = true; };
    hooks.beforeExit = [run, this] {
      EXPECT_EQ(ended, 0) << "the snapshot comes before the end";
      ++run->exitSnapshots;
    };
    hooks.failed = [run](const UpdateFailure& f) { run->failure = f; };
    UpdateAttempt::start(info, clock, hooks);
    return run;
  }

  QStringList updateFolders() const { return QDir(temp).entryList({"seq_update_*"}, QDir::Dirs); }

  StandIn program;
  TestKeys keys;
  FeedServer feed;
  ManualScheduler clock;
  QString temp;
  int ended = 0;
  std::optional<ScopedInstallEnvironment> environment;
  RecordingKeepAwake awake;
  ScopedKeepAwakeBackend scopedAwake{awake};
};

TEST_F(UpdateAttemptTest, AGoodPackageIsAppliedAndTheProgramEndsAfterThePause) {
  const QByteArray zip = buildZip({ZipEntry::dir("dist/"),
                                   ZipEntry::program("dist/Velquor", markerProgram("1.3.13")),
                                   {"dist/data/libapp.so", "new code"}});
  KeepAwake::enable();  // the dialog's request
  auto run = attempt(publish(zip, zip, zip.size()));
  ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
  ASSERT_FALSE(run->failure) << run->failure->text.toStdString();
  EXPECT_EQ(run->stages, (QStringList{"正在解压更新包…", "正在准备覆盖更新…",
                                      "更新就绪，软件即将重启完成覆盖…"}));
  ASSERT_EQ(updateFolders().size(), 1);
  const QDir folder(QDir(temp).filePath(updateFolders()[0]));
  EXPECT_EQ(readFile(folder.filePath("update.zip")), zip);
  EXPECT_TRUE(QFileInfo(folder.filePath("app/dist/Velquor")).isExecutable());

  // The program ends 900 ms later, the recovery snapshot and the keep-awake release first.
  clock.advance(899);
  EXPECT_EQ(ended, 0);
  clock.advance(1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(run->exitSnapshots, 1);
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(awake.calls, (QList<bool>{true, false}));

  // The script took the "dist" folder over the installation once the program had gone.
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
  program.end();
  ASSERT_TRUE(settle([&] { return readFile(install + "/started.txt").count('\n') >= 2; }, 15000));
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "new code");
  EXPECT_FALSE(QFile::exists(install + "/dist"));
}

TEST_F(UpdateAttemptTest, PackagesThatFailTheirChecksAreNeverApplied) {
  const QByteArray good = buildZip({ZipEntry::program("Velquor", markerProgram("1.3.13"))});
  QByteArray tampered = good;
  tampered[tampered.size() / 3] = char(tampered[tampered.size() / 3] ^ 1);
  const QByteArray escaping =
      buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n"), {"../../outside.txt", "x"}});
  const QByteArray programless = buildZip({{"readme.txt", "no program"}});
  const TestKeys stranger;
  const struct {
    const char* name;
    QByteArray served;
    QByteArray signedBytes;
    qint64 size;
    bool unsigned_ = false;
    bool wrongKey = false;
    const char* says;
  } cases[] = {
      {"tampered", tampered, good, good.size(), false, false, "更新包签名校验失败"},
      {"truncated", good.left(good.size() - 100), good, good.size(), false, false, "更新包大小不符"},
      {"unsigned", good, good, good.size(), true, false,
       "此版本的发布中没有更新包的签名（Velquor-1.3.13.zip.sig）"},
      {"wrongly signed", good, good, good.size(), false, true, "更新包签名校验失败"},
      {"wrong length", good, good, good.size() + 7, false, false, "更新包大小不符"},
      {"path-escaping", escaping, escaping, escaping.size(), false, false,
       "更新包中有条目的路径越出解压文件夹"},
      {"program-less", programless, programless, programless.size(), false, false,
       "更新包内容不完整（未找到 Velquor）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInfo info = publish(c.served, c.signedBytes, c.size);
    if (c.unsigned_) info.signatureUrl.clear();
    if (c.wrongKey)
      feed.answer("/v.zip.sig",
                  {200, stranger.signRelease("1.3.13", "Velquor-1.3.13.zip", c.signedBytes)});
    KeepAwake::enable();
    auto run = attempt(info);
    ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
    ASSERT_TRUE(run->failure.has_value());
    EXPECT_TRUE(run->failure->text.startsWith(QString::fromUtf8(c.says)))
        << run->failure->text.toStdString();
    EXPECT_FALSE(run->failure->cancelled);
    EXPECT_FALSE(run->ready);
    clock.advance(5000);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(run->exitSnapshots, 0);
    KeepAwake::disable();
  }
  // Each attempt had a folder of its own, none got as far as the script, and the installation
  // and everything beside it are as they were.
  EXPECT_EQ(updateFolders().size(), std::size(cases));
  for (const QString& f : updateFolders()) {
    EXPECT_FALSE(QFile::exists(QDir(temp).filePath(f + "/apply_update.sh"))) << f.toStdString();
  }
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("outside.txt")));
  EXPECT_FALSE(QFile::exists(QDir(temp).filePath("outside.txt")));
  EXPECT_EQ(KeepAwake::count(), 0);
}

// Whoever controls the plain-HTTP feed can name any release and serve any package the project
// ever signed. The signature binds the package to its release: an earlier signed package served
// as the newer one is refused, and only the package signed for this very release is applied.
TEST_F(UpdateAttemptTest, APackageIsAppliedOnlyAsTheReleaseItWasSignedFor) {
  const QByteArray older = buildZip({ZipEntry::program("Velquor", markerProgram("1.3.11"))});
  const struct {
    const char* name;
    QByteArray signature;
    bool applied;
  } cases[] = {
      {"signed as 1.3.11, served as 1.3.13",
       keys.signRelease("1.3.11", "Velquor-1.3.13.zip", older), false},
      {"signed as Velquor-1.3.11.zip", keys.signRelease("1.3.13", "Velquor-1.3.11.zip", older),
       false},
      {"signed over the package alone", keys.sign(older), false},
      {"signed for this release", keys.signRelease("1.3.13", "Velquor-1.3.13.zip", older), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInfo info = publish(older, older, older.size());
    feed.answer("/v.zip.sig", {200, c.signature});
    auto run = attempt(info);
    ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
    EXPECT_EQ(run->ready, c.applied);
    if (!c.applied) {
      ASSERT_TRUE(run->failure.has_value());
      EXPECT_TRUE(run->failure->text.contains("更新包签名校验失败"))
          << run->failure->text.toStdString();
    }
    clock.advance(1000);
  }
  EXPECT_EQ(ended, 1);
}

// The feed names the size of the package; a server that sends more (or a signature of more than
// a few kilobytes) is stopped there instead of filling the disk.
TEST_F(UpdateAttemptTest, NoMoreIsDownloadedThanTheFeedStates) {
  const QByteArray good = buildZip({ZipEntry::program("Velquor", markerProgram("1.3.13"))});
  const QByteArray big = noise(400 * 1024);
  const struct {
    const char* name;
    FeedServer::Answer package;
    FeedServer::Answer signature;
    const char* file;
    qint64 most;
  } cases[] = {
      {"a package longer than stated", {200, good + big}, {}, "update.zip", good.size()},
      {"the same without a stated length", {200, good + big, false}, {}, "update.zip",
       good.size()},
      {"a signature of 400 KB", {200, good}, {200, big, false}, "update.zip.sig", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInfo info = publish(good, good, good.size());
    feed.answer("/v.zip", c.package);
    if (!c.signature.body.isEmpty()) feed.answer("/v.zip.sig", c.signature);
    const QStringList before = updateFolders();
    auto run = attempt(info);
    ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
    ASSERT_TRUE(run->failure.has_value());
    EXPECT_TRUE(run->failure->text.contains("下载失败：服务器发送的数据超过")) << run->failure->text.toStdString();
    QString folder;
    for (const QString& f : updateFolders())
      if (!before.contains(f)) folder = f;
    const QFileInfo file(QDir(temp).filePath(folder + "/" + c.file));
    EXPECT_LE(file.size(), c.most);
    EXPECT_FALSE(QFile::exists(QDir(temp).filePath(folder + "/apply_update.sh")));
  }
}

// A release whose package cannot be proven (no signature) or bounded (no size, or more than any
// package of this program) is refused before its package is fetched at all: a size of 0 would
// otherwise let the server send up to the ceiling.
TEST_F(UpdateAttemptTest, AReleaseThatCannotBeProvenOrBoundedIsRefusedBeforeItsPackageIsFetched) {
  const QByteArray good = buildZip({ZipEntry::program("Velquor", noise(64 * 1024))});
  const struct {
    const char* name;
    bool signature;
    qint64 size;
    const char* says;
  } cases[] = {
      {"unsigned", false, good.size(),
       "此版本的发布中没有更新包的签名（Velquor-1.3.13.zip.sig），无法确认更新包来自本软件的发布方，"
       "未安装"},
      {"no size stated", true, 0, "此版本的发布信息没有给出更新包的大小，无法确认下载完整，未安装"},
      {"more than any package", true, UpdateService::kPackageCeiling + 1,
       "更新包过大（1024 MB，上限 1024 MB），未安装"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInfo info = publish(good, good, c.size);
    if (!c.signature) info.signatureUrl.clear();
    auto run = attempt(info);
    ASSERT_TRUE(drive(clock, [&] { return run->failure.has_value(); }));
    EXPECT_EQ(run->failure->text, QString::fromUtf8(c.says));
    EXPECT_TRUE(feed.requests.isEmpty()) << feed.requests.join(' ').toStdString();
  }
}

// "取消下载" after the download, while the package unpacks: the script is never written, the
// program does not end.
TEST_F(UpdateAttemptTest, CancellingWhileThePackageUnpacksStopsTheUpdate) {
  const QByteArray zip = buildZip({ZipEntry::program("Velquor", markerProgram("1.3.13")),
                                   {"data/libapp.so", "new code"}});
  // The click comes as the stage changes to unpacking.
  auto run = attempt(publish(zip, zip, zip.size()), "正在解压更新包…");
  ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
  ASSERT_TRUE(run->failure.has_value());
  EXPECT_TRUE(run->failure->cancelled);
  EXPECT_FALSE(run->ready);
  clock.advance(5000);
  EXPECT_EQ(ended, 0);
  ASSERT_EQ(updateFolders().size(), 1);
  EXPECT_FALSE(QFile::exists(QDir(temp).filePath(updateFolders()[0] + "/apply_update.sh")));
  program.end();
  settle([] { return false; }, 300);
  EXPECT_EQ(readFile(install + "/data/libapp.so"), "old code");
}

// A payload whose data folder is a link would make the copy fail halfway: refused before the
// program ends.
TEST_F(UpdateAttemptTest, APayloadWhoseDataIsALinkIsRefusedBeforeTheProgramEnds) {
  const QByteArray zip = buildZip({ZipEntry::program("Velquor", markerProgram("1.3.13")),
                                   {"lib/libapp.so", "new code"}, ZipEntry::symlink("data", "lib")});
  auto run = attempt(publish(zip, zip, zip.size()));
  ASSERT_TRUE(drive(clock, [&] { return run->ready || run->failure; }));
  ASSERT_TRUE(run->failure.has_value());
  EXPECT_TRUE(run->failure->text.contains("更新包中的 data 不是文件夹"))
      << run->failure->text.toStdString();
  clock.advance(5000);
  EXPECT_EQ(ended, 0);
}

TEST_F(UpdateAttemptTest, ACancelledDownloadStopsBeforeAnythingIsChecked) {
  const QByteArray zip = buildZip({ZipEntry::program("Velquor", noise(600 * 1024))});
  auto run = attempt(publish(zip, zip, zip.size()));
  ASSERT_TRUE(drive(clock, [&] { return pausing(); }));
  run->cancel = true;
  ASSERT_TRUE(drive(clock, [&] { return run->failure.has_value(); }));
  EXPECT_TRUE(run->failure->cancelled);
  EXPECT_EQ(feed.requests, QStringList{"/v.zip"});  // the signature was never fetched
  EXPECT_TRUE(run->stages.isEmpty());
}

}  // namespace
