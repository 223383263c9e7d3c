// The package checks on real files: its length and Ed25519 signature against a key pair of the
// test's own, and unpacking real zip files, entries that would leave the folder refused before
// anything is written.
#include "update/update_package.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/update_packages.h"
#include "util/app_error.h"

namespace {

QString messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const AppError& e) {
    return e.message();
  }
  return {};
}

class UpdatePackage : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QString package(const QByteArray& bytes) {
    const QString p = path("update.zip");
    EXPECT_TRUE(writeFile(p, bytes));
    return p;
  }
  // Every file, folder and link under `root`, relative, sorted.
  static QStringList tree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
  }

  QTemporaryDir dir;
  TestKeys keys;
};

// The release as the feed names it.
UpdateInfo release(qint64 size, const QString& version = "1.3.13",
                   const QString& name = "Velquor-1.3.13.zip") {
  return UpdateInfo{version, "", name, "http://127.0.0.1/p.zip", size, "http://127.0.0.1/p.sig"};
}

TEST_F(UpdatePackage, OnlyTheReleasesOwnPackageOfTheStatedLengthPasses) {
  const QByteArray zip = buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n")});
  const QString p = package(zip);
  const QByteArray signature = keys.signRelease("1.3.13", "Velquor-1.3.13.zip", zip);
  EXPECT_EQ(messageOf([&] { verifyPackage(p, release(zip.size()), signature, keys.publicKey); }),
            "");
  // No size from the feed: the length test is skipped, the signature still counts.
  EXPECT_EQ(messageOf([&] { verifyPackage(p, release(0), signature, keys.publicKey); }), "");

  QByteArray tampered = zip;
  tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
  const TestKeys stranger;
  const struct {
    const char* name;
    QByteArray bytes;
    UpdateInfo info;
    QByteArray signature;
    QByteArray key;
    const char* says;
  } refused[] = {
      {"tampered", tampered, release(zip.size()), signature, keys.publicKey, "更新包签名校验失败"},
      {"truncated", zip.left(zip.size() - 20), release(zip.size() - 20), signature,
       keys.publicKey, "更新包签名校验失败"},
      {"signed by another key", zip, release(zip.size()),
       stranger.signRelease("1.3.13", "Velquor-1.3.13.zip", zip), keys.publicKey,
       "更新包签名校验失败"},
      {"checked with another key", zip, release(zip.size()), signature, stranger.publicKey,
       "更新包签名校验失败"},
      // An earlier release's package, served as the newer one: its signature names its own
      // version, or (signed over the package alone) none at all.
      {"signed as an earlier version", zip, release(zip.size()),
       keys.signRelease("1.3.11", "Velquor-1.3.13.zip", zip), keys.publicKey,
       "更新包签名校验失败"},
      {"signed without a version", zip, release(zip.size()), keys.sign(zip), keys.publicKey,
       "更新包签名校验失败"},
      {"signed under another file name", zip, release(zip.size()),
       keys.signRelease("1.3.13", "Velquor-1.3.11.zip", zip), keys.publicKey,
       "更新包签名校验失败"},
      {"a release that is not newer", zip, release(zip.size(), "1.3.12", "Velquor-1.3.12.zip"),
       keys.signRelease("1.3.12", "Velquor-1.3.12.zip", zip), keys.publicKey,
       "更新包的版本 v1.3.12 不比当前版本 v1.3.12 新"},
      {"wrong length", zip, release(zip.size() + 1), signature, keys.publicKey, "更新包大小不符"},
      {"empty signature", zip, release(zip.size()), QByteArray(), keys.publicKey,
       "更新包的签名文件格式不正确"},
      {"signature as text", zip, release(zip.size()), signature.toHex(), keys.publicKey,
       "更新包的签名文件格式不正确"},
      {"no key", zip, release(zip.size()), signature, QByteArray(), "程序内置的发布公钥无效"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const QString q = package(c.bytes);
    const QString message = messageOf([&] { verifyPackage(q, c.info, c.signature, c.key); });
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.says))) << message.toStdString();
    EXPECT_TRUE(message.endsWith("未安装") || message.contains("无法验证"))
        << message.toStdString();
  }
}

TEST_F(UpdatePackage, TheBuiltInKeyIsThe32ByteReleaseKey) {
  EXPECT_EQ(releasePublicKey().size(), 32);
  EXPECT_NE(releasePublicKey(), QByteArray(32, '\0'));
}

TEST_F(UpdatePackage, UnpacksFilesFoldersLinksAndTheExecuteBit) {
  const QString p = package(buildZip({
      ZipEntry::dir("dist/"),
      ZipEntry::program("dist/Velquor", "#!/bin/sh\necho new\n"),
      {"dist/data/libapp.so", "code"},
      {"dist/文档/说明.txt", "中文名"},
      ZipEntry::dir("dist/empty/"),
      ZipEntry::symlink("dist/data/libapp.so.1", "libapp.so"),
      {"./dist/./readme.txt", "dots"},
  }));
  const QString app = path("app");
  unpackPackage(p, app);
  EXPECT_EQ(tree(app), (QStringList{"dist", "dist/Velquor", "dist/data", "dist/data/libapp.so",
                                    "dist/data/libapp.so.1", "dist/empty", "dist/readme.txt",
                                    "dist/文档", "dist/文档/说明.txt"}));
  EXPECT_EQ(readFile(app + "/dist/文档/说明.txt"), "中文名");
  EXPECT_TRUE(QFileInfo(app + "/dist/Velquor").isExecutable());
  EXPECT_FALSE(QFileInfo(app + "/dist/data/libapp.so").isExecutable());
  EXPECT_EQ(QFileInfo(app + "/dist/data/libapp.so.1").symLinkTarget(),
            QFileInfo(app + "/dist/data/libapp.so").absoluteFilePath());
  EXPECT_EQ(payloadFolder(app), QDir(app).filePath("dist"));
}

TEST_F(UpdatePackage, EntriesThatWouldLeaveTheFolderAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    ZipEntry entry;
    const char* says;
  } cases[] = {
      {"parent", {"../evil.txt", "x"}, "更新包中有条目的路径越出解压文件夹"},
      {"deeper parent", {"a/b/../../../evil.txt", "x"}, "更新包中有条目的路径越出解压文件夹"},
      {"backslash parent", {"a\\..\\..\\evil.txt", "x"}, "更新包中有条目的路径越出解压文件夹"},
      {"absolute", {"/tmp/evil.txt", "x"}, "更新包中有条目的路径越出解压文件夹"},
      {"drive", {"C:/evil.txt", "x"}, "更新包中有条目的路径越出解压文件夹"},
      {"link up", ZipEntry::symlink("up", "../.."), "更新包中有链接指向解压文件夹之外"},
      {"link out", ZipEntry::symlink("etc", "/etc"), "更新包中有链接指向解压文件夹之外"},
      {"link climbing", ZipEntry::symlink("a/b", "../../x"), "更新包中有链接指向解压文件夹之外"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The program comes first: nothing of it may reach the disk either.
    const QString p = package(buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n"), c.entry}));
    const QString app = path(QString("app-") + c.name);
    const QString message = messageOf([&] { unpackPackage(p, app); });
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.says))) << message.toStdString();
    // The reader hands names over with "/" only.
    EXPECT_TRUE(message.endsWith(QString(c.entry.path).replace('\\', '/')))
        << message.toStdString();
    EXPECT_TRUE(tree(app).isEmpty());
  }
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("evil.txt")));
}

TEST_F(UpdatePackage, NothingIsWrittenThroughALinkEvenOneThatPointsInside) {
  // "l" points at its own folder; "l/m" written through it would land as "x/m", where no entry
  // of the package says it goes.
  const QString p =
      package(buildZip({ZipEntry::symlink("x/l", "."), ZipEntry::symlink("x/l/m", "y"),
                        ZipEntry::program("Velquor", "#!/bin/sh\n")}));
  const QString app = path("app");
  EXPECT_EQ(messageOf([&] { unpackPackage(p, app); }),
            "更新包中有条目经由链接写入，已拒绝安装：x/l/m");
  EXPECT_TRUE(tree(app).isEmpty());
}

// Links that each stay inside when read alone can still lead out together: "L1" names its own
// folder, so "L1/.." is the folder above. Every link target is refused that climbs, is absolute
// or passes through another link of the package, wherever that link comes in the archive.
TEST_F(UpdatePackage, LinkChainsThatCouldLeadOutAreRefused) {
  const struct {
    const char* name;
    QList<ZipEntry> links;
    const char* refusedLink;
  } cases[] = {
      {"self, then its parent",
       {ZipEntry::symlink("L1", "."), ZipEntry::symlink("L2", "L1/..")},
       "L2"},
      {"a parent that stays inside", {ZipEntry::dir("a/"), ZipEntry::symlink("a/b", "../c")}, "a/b"},
      {"through a link declared later",
       {ZipEntry::symlink("L2", "L1/x"), ZipEntry::symlink("L1", "sub")},
       "L2"},
      {"through a link in a folder",
       {ZipEntry::symlink("d/L1", "."), ZipEntry::symlink("d/L2", "L1/L1/f")},
       "d/L2"},
      {"dots in between", {ZipEntry::symlink("up", "a/./../../x")}, "up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<ZipEntry> entries{ZipEntry::program("Velquor", "#!/bin/sh\n")};
    entries += c.links;
    const QString p = package(buildZip(entries));
    const QString app = path(QString("app-") + c.name);
    const QString message = messageOf([&] { unpackPackage(p, app); });
    EXPECT_TRUE(message.startsWith("更新包中有链接")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromUtf8(c.refusedLink))) << message.toStdString();
    EXPECT_TRUE(tree(app).isEmpty());
  }
  // Links that name a neighbour or something below stay allowed.
  const QString app = path("app-fine");
  unpackPackage(package(buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n"),
                                  {"lib/libx.so.1.2", "code"},
                                  ZipEntry::symlink("lib/libx.so.1", "libx.so.1.2"),
                                  ZipEntry::symlink("libx", "lib/libx.so.1.2")})),
                app);
  EXPECT_EQ(readFile(app + "/libx"), "code");
}

// The installer copies the payload over the installation: its program must be a file of its own
// and its data a real folder, or the copy would replace a folder by a link halfway through.
TEST_F(UpdatePackage, AProgramOrDataFolderThatIsALinkIsRefused) {
  const QByteArray program = "#!/bin/sh\n";
  const struct {
    const char* name;
    QList<ZipEntry> entries;
    const char* says;  // nullptr: accepted
  } cases[] = {
      {"data is a link inside",
       {ZipEntry::program("Velquor", program), {"lib/libapp.so", "x"},
        ZipEntry::symlink("data", "lib")},
       "更新包中的 data 不是文件夹"},
      {"dist/data links to its folder",
       {ZipEntry::program("dist/Velquor", program), ZipEntry::symlink("dist/data", ".")},
       "更新包中的 data 不是文件夹"},
      {"data is a file", {ZipEntry::program("Velquor", program), {"data", "x"}},
       "更新包中的 data 不是文件夹"},
      {"the program is a link",
       {ZipEntry::program("bin/Velquor", program), ZipEntry::symlink("Velquor", "bin/Velquor")},
       "更新包中的 Velquor 不是普通文件"},
      {"a real data folder", {ZipEntry::program("Velquor", program), {"data/libapp.so", "x"}},
       nullptr},
      {"no data folder at all", {ZipEntry::program("Velquor", program)}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString app = path(QString("app-") + c.name);
    unpackPackage(package(buildZip(c.entries)), app);
    const QString message = messageOf([&] { (void)payloadFolder(app); });
    if (!c.says) {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.says))) << message.toStdString();
    EXPECT_TRUE(message.endsWith("已拒绝安装")) << message.toStdString();
  }
}

// A small package that unpacks into a great deal: zeros compress a thousandfold. Unpacking stops
// at twenty times the package (and a fixed ceiling), whether the entries state their length or
// not, and whether one entry or many make up the total.
TEST_F(UpdatePackage, UnpackingStopsAtTwentyTimesThePackage) {
  const QByteArray zeros(24 * 1024 * 1024, '\0');
  QList<ZipEntry> many{ZipEntry::program("Velquor", "#!/bin/sh\n")};
  for (int i = 0; i < 24; ++i) many.append({QString("data/part%1.bin").arg(i), zeros.left(1 << 20)});
  ZipEntry streamed{"data/blob.bin", zeros};
  streamed.statesSize = false;
  const struct {
    const char* name;
    QList<ZipEntry> entries;
  } cases[] = {
      {"one entry stating its length",
       {ZipEntry::program("Velquor", "#!/bin/sh\n"), {"data/blob.bin", zeros}}},
      {"one entry leaving its length open", {ZipEntry::program("Velquor", "#!/bin/sh\n"), streamed}},
      {"many entries", many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray zip = buildZip(c.entries);
    ASSERT_LT(zip.size() * 20, zeros.size() / 4);
    const QString app = path(QString("app-") + c.name);
    const QString message = messageOf([&] { unpackPackage(package(zip), app); });
    EXPECT_TRUE(message.startsWith("更新包解压后超过")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("已拒绝安装")) << message.toStdString();
    qint64 written = 0;
    QDirIterator it(app, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) written += QFileInfo(it.next()).size();
    EXPECT_LE(written, zip.size() * 20);
  }
}

TEST_F(UpdatePackage, TheProgramIsLookedForAtTheRootThenInDist) {
  const struct {
    const char* name;
    QList<ZipEntry> entries;
    const char* payload;  // nullptr: refused
  } cases[] = {
      {"root", {ZipEntry::program("Velquor", "r"), {"data/x", "d"}}, ""},
      {"dist", {ZipEntry::program("dist/Velquor", "d"), {"dist/data/x", "d"}}, "dist"},
      {"both: the root wins",
       {ZipEntry::program("dist/Velquor", "d"), ZipEntry::program("Velquor", "r")},
       ""},
      {"none", {{"readme.txt", "no program"}, ZipEntry::dir("dist/")}, nullptr},
      {"deeper only", {ZipEntry::program("pkg/dist/Velquor", "x")}, nullptr},
      {"a folder of that name", {ZipEntry::dir("Velquor/")}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString app = path(QString("app-") + c.name);
    unpackPackage(package(buildZip(c.entries)), app);
    if (c.payload) {
      EXPECT_EQ(payloadFolder(app), QDir::cleanPath(QDir(app).filePath(c.payload)));
    } else {
      EXPECT_EQ(messageOf([&] { (void)payloadFolder(app); }), "更新包内容不完整（未找到 Velquor）");
    }
  }
}

TEST_F(UpdatePackage, AFileThatIsNoZipFailsToUnpackWithAChineseLead) {
  const QString message =
      messageOf([&] { unpackPackage(package("this is no zip file"), path("app")); });
  EXPECT_TRUE(message.startsWith("解压失败：")) << message.toStdString();
}

// The release tooling signs with openssl; its signatures must pass our check.
TEST_F(UpdatePackage, ThePackagesSignedWithTheReleaseScriptPass) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  const QString script = QStringLiteral(VELQUOR_SOURCE_DIR "/scripts/release-key");
  const QString secret = path("keys/secret.pem");
  QProcess make;
  make.start(script, {"new", secret});
  ASSERT_TRUE(make.waitForFinished(20000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  const QByteArray publicKey = QByteArray::fromHex(make.readAllStandardOutput().trimmed());
  ASSERT_EQ(publicKey.size(), 32);
  EXPECT_EQ(QFileInfo(secret).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

  const QByteArray zip = buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n")});
  const QString p = package(zip);
  // The package under its release name; the script signs it as the version it is given.
  const QString named = path("Velquor-1.3.13.zip");
  ASSERT_TRUE(QFile::rename(p, named));
  QProcess sign;
  sign.start(script, {"sign", secret, named, "v1.3.13"});
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  const QByteArray signature = readFile(named + ".sig");
  EXPECT_EQ(messageOf([&] { verifyPackage(named, release(zip.size()), signature, publicKey); }),
            "");
  EXPECT_NE(
      messageOf([&] { verifyPackage(named, release(zip.size()), signature, keys.publicKey); }), "");
  EXPECT_NE(messageOf([&] {
              verifyPackage(named, release(zip.size(), "1.3.14"), signature, publicKey);
            }),
            "");
  // Without the version the script signs nothing.
  QProcess versionless;
  versionless.start(script, {"sign", secret, named});
  ASSERT_TRUE(versionless.waitForFinished(20000));
  EXPECT_NE(versionless.exitCode(), 0);

  // A second pair over the first would orphan every installed copy.
  QProcess again;
  again.start(script, {"new", secret});
  ASSERT_TRUE(again.waitForFinished(20000));
  EXPECT_NE(again.exitCode(), 0);
}

}  // namespace
