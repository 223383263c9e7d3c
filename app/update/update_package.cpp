// Verifying and unpacking the update package, see update_package.h. Signatures are checked with
// libsodium, zip files read with libarchive; the files are written by us, so every path that
// reaches the disk is one we built from a checked entry name.
#include "update/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

#include "util/app_error.h"

#ifndef VELQUOR_RELEASE_PUBLIC_KEY
#error "VELQUOR_RELEASE_PUBLIC_KEY names the release key; the build sets it"
#endif

QByteArray releasePublicKey() {
  return QByteArray::fromHex(QByteArrayLiteral(VELQUOR_RELEASE_PUBLIC_KEY));
}

QString programFileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("Velquor.exe");
#else
  return QStringLiteral("Velquor");
#endif
}

// --- Verification -----------------------------------------------------------------------------

QByteArray releaseManifest(const QString& version, const QString& fileName, qint64 length,
                           const QByteArray& sha256) {
  return QByteArrayLiteral("Velquor release\nversion ") + version.toUtf8() +
         QByteArrayLiteral("\nfile ") + fileName.toUtf8() + QByteArrayLiteral("\nsize ") +
         QByteArray::number(length) + QByteArrayLiteral("\nsha256 ") + sha256.toHex() +
         QByteArrayLiteral("\n");
}

void verifyPackage(const QString& packagePath, const UpdateInfo& release,
                   const QByteArray& signature, const QByteArray& publicKey) {
  if (!isNewerVersion(release.version)) {
    throw AppError(QStringLiteral("更新包的版本 v%1 不比当前版本 v%2 新，未安装")
                       .arg(release.version, kAppVersion));
  }
  QFile file(packagePath);
  if (!file.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("无法读取更新包 %1：%2").arg(packagePath, file.errorString()));
  const qint64 length = file.size();
  const qint64 expectedSize = release.size;
  if (expectedSize > 0 && length != expectedSize) {
    throw AppError(QStringLiteral("更新包大小不符（发布信息为 %1 字节，下载得到 %2 字节），"
                                  "可能下载不完整或已被替换，未安装")
                       .arg(expectedSize)
                       .arg(length));
  }
  if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
    throw AppError(QStringLiteral("程序内置的发布公钥无效，无法验证更新包"));
  if (signature.size() != crypto_sign_BYTES) {
    throw AppError(
        QStringLiteral("更新包的签名文件格式不正确（应为 %1 字节，实为 %2 字节），未安装")
            .arg(crypto_sign_BYTES)
            .arg(signature.size()));
  }
  if (sodium_init() < 0) throw AppError(QStringLiteral("无法初始化签名校验，未安装"));

  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file) || file.pos() != length)
    throw AppError(QStringLiteral("无法读取更新包 %1：%2").arg(packagePath, file.errorString()));
  const QByteArray manifest =
      releaseManifest(release.version, release.assetName, length, hash.result());
  const int verdict = crypto_sign_verify_detached(
      reinterpret_cast<const unsigned char*>(signature.constData()),
      reinterpret_cast<const unsigned char*>(manifest.constData()),
      static_cast<unsigned long long>(manifest.size()),
      reinterpret_cast<const unsigned char*>(publicKey.constData()));
  if (verdict != 0) {
    throw AppError(QStringLiteral(
        "更新包签名校验失败：它不是本软件发布方为 v%1 签名的安装包，或已被篡改，未安装")
                       .arg(release.version));
  }
}

qint64 unpackLimit(qint64 packageSize) {
  constexpr qint64 kCeiling = qint64(1) << 30;
  return std::clamp<qint64>(packageSize, 0, kCeiling / 20) * 20;
}

// --- Unpacking --------------------------------------------------------------------------------

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveDeleter>;

[[noreturn]] void unreadable(archive* a) {
  const char* why = archive_error_string(a);
  throw AppError(QStringLiteral("解压失败：") +
                 (why ? QString::fromUtf8(why) : QStringLiteral("无法读取更新包")));
}

Archive openPackage(const QString& path) {
  Archive a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) !=
      ARCHIVE_OK) {
    unreadable(a.get());
  }
  return a;
}

QString entryName(archive_entry* e) {
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return QString::fromUtf8(utf8);
  const char* raw = archive_entry_pathname(e);
  return raw ? QString::fromLocal8Bit(raw) : QString();
}

QString linkTarget(archive_entry* e) {
  if (const char* utf8 = archive_entry_symlink_utf8(e)) return QString::fromUtf8(utf8);
  const char* raw = archive_entry_symlink(e);
  return raw ? QString::fromLocal8Bit(raw) : QString();
}

// The parts of a path, either separator; "." and empty parts dropped.
QStringList parts(const QString& path) {
  QStringList out;
  for (const QString& p : QString(path)
                              .replace(QLatin1Char('\\'), QLatin1Char('/'))
                              .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (p != QLatin1String(".")) out.append(p);
  }
  return out;
}

bool absolute(const QString& path) {
  return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
         (path.size() >= 2 && path[1] == QLatin1Char(':'));  // a drive, "C:"
}

// The entry's path inside the folder, or nothing when it would leave it.
std::optional<QStringList> insidePath(const QString& name) {
  if (absolute(name)) return std::nullopt;
  QStringList p = parts(name);
  for (const QString& part : p) {
    if (part == QLatin1String("..") || part.contains(QLatin1Char(':'))) return std::nullopt;
  }
  return p;
}

// Where a link at `at` pointing to `target` leads, in the folder's own terms, or nothing when it
// is absolute or climbs with "..". A link only ever names something beside it or below, so a
// chain of them can never climb either, once no target passes through another link (checked
// when every entry is known, see checkedEntries).
std::optional<QStringList> linkDestination(const QStringList& at, const QString& target) {
  if (target.isEmpty() || absolute(target)) return std::nullopt;
  QStringList where = at.mid(0, at.size() - 1);
  for (const QString& part : parts(target)) {
    if (part == QLatin1String("..") || part.contains(QLatin1Char(':'))) return std::nullopt;
    where.append(part);
  }
  return where;
}

struct Entry {
  QStringList path;
  mode_t type;
  QString target;             // of a link
  QStringList destination;    // where a link leads
  bool executable;
};

QString megabytesText(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

[[noreturn]] void tooLarge(qint64 limit) {
  throw AppError(
      QStringLiteral("更新包解压后超过 %1 MB（更新包大小的 20 倍，至多 1024 MB），可能是恶意构造的"
                     "压缩包，已拒绝安装")
          .arg(megabytesText(limit)));
}

QString refused(const QString& what, const QString& name) {
  return QStringLiteral("更新包中%1，已拒绝安装：%2").arg(what, name);
}

// Reads every header and refuses the package before anything is written.
QList<Entry> checkedEntries(const QString& packagePath, qint64 limit) {
  Archive a = openPackage(packagePath);
  QList<Entry> entries;
  QSet<QString> links;
  qint64 stated = 0;
  archive_entry* e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) unreadable(a.get());
    const QString name = entryName(e);
    const std::optional<QStringList> path = insidePath(name);
    if (!path) throw AppError(refused(QStringLiteral("有条目的路径越出解压文件夹"), name));
    const mode_t type = archive_entry_filetype(e);
    Entry entry{*path, type, QString(), {}, (archive_entry_perm(e) & 0111) != 0};
    if (archive_entry_hardlink(e) != nullptr ||
        (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)) {
      throw AppError(refused(QStringLiteral("有无法识别的条目"), name));
    }
    if (type == AE_IFREG && archive_entry_size_is_set(e)) {
      const qint64 size = archive_entry_size(e);
      if (size > limit || (stated += std::max<qint64>(size, 0)) > limit) tooLarge(limit);
    }
    if (type == AE_IFLNK) {
#ifdef Q_OS_WIN
      throw AppError(refused(QStringLiteral("有 Windows 上无法建立的链接"), name));
#endif
      entry.target = linkTarget(e);
      const std::optional<QStringList> destination = linkDestination(*path, entry.target);
      if (!destination)
        throw AppError(refused(QStringLiteral("有链接指向解压文件夹之外"), name));
      entry.destination = *destination;
      links.insert(path->join(QLatin1Char('/')));
    }
    if (!path->isEmpty()) entries.append(entry);
    if (archive_read_data_skip(a.get()) != ARCHIVE_OK) unreadable(a.get());
  }
  const auto throughLink = [&](const QStringList& path, qsizetype upTo) {
    for (qsizetype n = 1; n <= upTo; ++n) {
      if (links.contains(path.mid(0, n).join(QLatin1Char('/')))) return true;
    }
    return false;
  };
  // A file written through a link would land wherever the link points at writing time, which a
  // link written through another link can move out of the folder: no entry may pass one.
  for (const Entry& entry : entries) {
    if (throughLink(entry.path, entry.path.size() - 1))
      throw AppError(refused(QStringLiteral("有条目经由链接写入"), entry.path.join('/')));
  }
  // Nor may a link lead through another one: each alone names a place beside it or below, but
  // followed one after the other they could climb ("L1" -> ".", "L2" -> "L1/..").
  for (const Entry& entry : entries) {
    if (entry.type == AE_IFLNK && throughLink(entry.destination, entry.destination.size() - 1))
      throw AppError(refused(QStringLiteral("有链接经由另一个链接指向别处"), entry.path.join('/')));
  }
  return entries;
}

void makeDir(const QString& path) {
  if (!QDir().mkpath(path)) throw AppError(QStringLiteral("解压失败：无法创建文件夹 ") + path);
}

// An earlier entry of the same name gives way, a link above all: writing through it would
// follow it.
void clearPlace(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || info.isFile()) QFile::remove(path);
}

}  // namespace

void unpackPackage(const QString& packagePath, const QString& targetDir) {
  const qint64 limit = unpackLimit(QFileInfo(packagePath).size());
  const QList<Entry> entries = checkedEntries(packagePath, limit);
  qint64 written = 0;
  makeDir(targetDir);
  const QDir root(targetDir);

  Archive a = openPackage(packagePath);
  archive_entry* e = nullptr;
  qsizetype next = 0;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) unreadable(a.get());
    const std::optional<QStringList> path = insidePath(entryName(e));
    if (!path || path->isEmpty()) continue;
    // The same archive read a second time: the entries come in the order checked.
    if (next >= entries.size() || entries[next].path != *path)
      throw AppError(QStringLiteral("解压失败：更新包在读取过程中发生了变化"));
    const Entry& entry = entries[next++];
    const QString target = root.filePath(path->join(QLatin1Char('/')));
    if (entry.type == AE_IFDIR) {
      makeDir(target);
      continue;
    }
    makeDir(QFileInfo(target).path());
    clearPlace(target);
    if (entry.type == AE_IFLNK) {
      if (!QFile::link(entry.target, target))
        throw AppError(QStringLiteral("解压失败：无法建立链接 ") + target);
      continue;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw AppError(QStringLiteral("解压失败：无法写入 %1：%2").arg(target, out.errorString()));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int d = archive_read_data_block(a.get(), &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d != ARCHIVE_OK && d != ARCHIVE_WARN) unreadable(a.get());
      // The stated lengths were checked, but a streamed entry states none and a crafted one may
      // state less than it holds: the bytes themselves are counted, holes included.
      const qint64 end = qint64(offset) + qint64(size);
      if (offset < 0 || end > limit || written + (end - out.pos()) > limit) {
        out.close();
        tooLarge(limit);
      }
      written += end - out.pos();
      // Sparse entries leave holes between blocks.
      if (out.pos() != offset && !out.seek(offset))
        throw AppError(QStringLiteral("解压失败：无法写入 ") + target);
      if (out.write(static_cast<const char*>(block), qint64(size)) != qint64(size))
        throw AppError(QStringLiteral("解压失败：无法写入 %1：%2").arg(target, out.errorString()));
    }
    if (!out.flush()) throw AppError(QStringLiteral("解压失败：无法写入 ") + target);
    out.close();
    if (entry.executable) {
      out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                         QFileDevice::ExeOther);
    }
  }
}

QString payloadFolder(const QString& appDir) {
  const QDir app(appDir);
  // A link of that name counts as found, so that it is refused below instead of passed over.
  const auto present = [](const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isFile();
  };
  QString payload;
  if (present(app.filePath(programFileName()))) {
    payload = app.path();
  } else if (const QString dist = app.filePath(QStringLiteral("dist"));
             !QFileInfo(dist).isSymLink() && present(QDir(dist).filePath(programFileName()))) {
    payload = dist;
  } else {
    throw AppError(QStringLiteral("更新包内容不完整（未找到 %1）").arg(programFileName()));
  }
  // The installer copies the payload over the installation, where the program is a file and
  // "data" a folder: a link in their place would end the copy halfway.
  const QFileInfo program(QDir(payload).filePath(programFileName()));
  if (program.isSymLink() || !program.isFile()) {
    throw AppError(
        QStringLiteral("更新包中的 %1 不是普通文件（是链接），已拒绝安装").arg(programFileName()));
  }
  const QFileInfo data(QDir(payload).filePath(QStringLiteral("data")));
  if ((data.exists() || data.isSymLink()) && (data.isSymLink() || !data.isDir()))
    throw AppError(QStringLiteral("更新包中的 data 不是文件夹（是链接或文件），已拒绝安装"));
  return payload;
}
