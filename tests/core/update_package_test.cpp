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

TEST_F(UpdatePackage, OnlyTheReleasesOwnPackageOfTheStatedLengthPasses) {
  const QByteArray zip = buildZip({ZipEntry::program("Velquor", "#!/bin/sh\n")});
  const QString p = package(zip);
  const QByteArray signature = keys.sign(zip);
  EXPECT_EQ(messageOf([&] { verifyPackage(p, zip.size(), signature, keys.publicKey); }), "");
  // No size from the feed: the length test is skipped, the signature still counts.
  EXPECT_EQ(messageOf([&] { verifyPackage(p, 0, signature, keys.publicKey); }), "");

  QByteArray tampered = zip;
  tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
  const TestKeys stranger;
  const struct {
    const char* name;
    QByteArray bytes;
    qint64 size;
    QByteArray signature;
    QByteArray key;
    const char* says;
  } refused[] = {
      {"tampered", tampered, zip.size(), signature, keys.publicKey, "更新包签名校验失败"},
      {"truncated", zip.left(zip.size() - 20), zip.size() - 20, signature, keys.publicKey,
       "更新包签名校验失败"},
      {"signed by another key", zip, zip.size(), stranger.sign(zip), keys.publicKey,
       "更新包签名校验失败"},
      {"checked with another key", zip, zip.size(), signature, stranger.publicKey,
       "更新包签名校验失败"},
      {"wrong length", zip, zip.size() + 1, signature, keys.publicKey, "更新包大小不符"},
      {"empty signature", zip, zip.size(), QByteArray(), keys.publicKey,
       "更新包的签名文件格式不正确"},
      {"signature as text", zip, zip.size(), signature.toHex(), keys.publicKey,
       "更新包的签名文件格式不正确"},
      {"no key", zip, zip.size(), signature, QByteArray(), "程序内置的发布公钥无效"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const QString q = package(c.bytes);
    const QString message = messageOf([&] { verifyPackage(q, c.size, c.signature, c.key); });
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
  // "l" points at the folder itself; "l/m" written through it would be a link "m" at the top
  // pointing one level above the folder.
  const QString p =
      package(buildZip({ZipEntry::symlink("x/l", ".."), ZipEntry::symlink("x/l/m", ".."),
                        ZipEntry::program("Velquor", "#!/bin/sh\n")}));
  const QString app = path("app");
  EXPECT_EQ(messageOf([&] { unpackPackage(p, app); }),
            "更新包中有条目经由链接写入，已拒绝安装：x/l/m");
  EXPECT_TRUE(tree(app).isEmpty());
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
  QProcess sign;
  sign.start(script, {"sign", secret, p});
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  const QByteArray signature = readFile(p + ".sig");
  EXPECT_EQ(messageOf([&] { verifyPackage(p, zip.size(), signature, publicKey); }), "");
  EXPECT_NE(messageOf([&] { verifyPackage(p, zip.size(), signature, keys.publicKey); }), "");

  // A second pair over the first would orphan every installed copy.
  QProcess again;
  again.start(script, {"new", secret});
  ASSERT_TRUE(again.waitForFinished(20000));
  EXPECT_NE(again.exitCode(), 0);
}

}  // namespace
