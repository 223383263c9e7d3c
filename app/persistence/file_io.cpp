// Whole-file reads and replace-in-one-step writes, see file_io.h.
#include "persistence/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/app_error.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fileio {

namespace {

void (*afterReplaceHook)(const QString&) = nullptr;

const QString kTempSuffix = QStringLiteral(".zqv-tmp");
constexpr int kTempDigits = 8;

bool diskFull(int err) {
#ifdef EDQUOT
  if (err == EDQUOT) return true;
#endif
  return err == ENOSPC;
}

// The system's reason, in our words where we have them.
QString reasonFor(int err, const QString& systemText) {
  if (diskFull(err) || systemText == QString::fromLocal8Bit(std::strerror(ENOSPC)))
    return QStringLiteral("磁盘空间不足");
  // The system's own words name the cause too where the number was lost on the way.
  const auto says = [&systemText](int code) {
    return systemText == QString::fromLocal8Bit(std::strerror(code));
  };
  if (err == EACCES || err == EPERM || says(EACCES) || says(EPERM))
    return QStringLiteral("没有写入权限");
  if (err == EROFS || says(EROFS)) return QStringLiteral("磁盘或文件夹是只读的");
  return systemText;
}

[[noreturn]] void refuse(const QString& path, const QString& why) {
  throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), why));
}

// Saving through a link replaces the file it names and keeps the link, as a direct write would.
QString followLinks(const QString& path) {
  QFileInfo info(path);
  for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
    info.setFile(info.symLinkTarget());
  }
  return info.isSymLink() ? path : info.filePath();
}

void removeLeftovers(const QString& target) {
  const QFileInfo info(target);
  QDir folder = info.absoluteDir();
  const QString name = info.fileName();
  const QStringList candidates =
      folder.entryList({QStringLiteral("*") + kTempSuffix}, QDir::Files | QDir::Hidden);
  for (const QString& candidate : candidates) {
    if (isTempFileOf(candidate, name)) folder.remove(candidate);
  }
}

bool syncToDisk(int handle) {
#ifdef Q_OS_WIN
  return _commit(handle) == 0;
#else
  return ::fsync(handle) == 0;
#endif
}

}  // namespace

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

void setAfterReplaceHook(void (*hook)(const QString& path)) { afterReplaceHook = hook; }

QString tempFileFor(const QString& path) {
  const quint32 n = QRandomGenerator::global()->generate();
  return path + QLatin1Char('.') + QStringLiteral("%1").arg(n, kTempDigits, 16, QLatin1Char('0')) +
         kTempSuffix;
}

bool isTempFileOf(const QString& fileName, const QString& targetName) {
  const qsizetype expected = targetName.size() + 1 + kTempDigits + kTempSuffix.size();
  if (fileName.size() != expected || !fileName.startsWith(targetName) ||
      fileName.at(targetName.size()) != QLatin1Char('.') || !fileName.endsWith(kTempSuffix)) {
    return false;
  }
  for (qsizetype i = targetName.size() + 1; i < targetName.size() + 1 + kTempDigits; ++i) {
    const char16_t c = fileName.at(i).unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

void writeWhole(const QString& path, const QByteArray& bytes,
                const std::function<void()>& beforeReplace) {
  const QString target = followLinks(path);
  const QFileInfo targetInfo(target);
  if (targetInfo.isDir()) refuse(path, QStringLiteral("同名的文件夹已存在"));
  // A file marked read-only is not replaced behind its owner's back.
  if (targetInfo.exists() && !targetInfo.isWritable()) refuse(path, QStringLiteral("文件是只读的"));
  // Interrupted writes of this file left these; removing them first also gives a full disk back
  // the room they took.
  removeLeftovers(target);

  QFile temp;
  for (int attempt = 0; attempt < 16 && !temp.isOpen(); ++attempt) {
    temp.setFileName(tempFileFor(target));
    errno = 0;
    if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    // Taken before the check below, whose own call to the system sets errno again.
    const int err = errno;
    const QString systemText = temp.errorString();
    if (!QFileInfo::exists(temp.fileName())) refuse(path, reasonFor(err, systemText));
  }
  if (!temp.isOpen()) refuse(path, QStringLiteral("无法创建临时文件"));
  const auto abandon = [&temp, &path](const QString& why) {
    temp.close();
    temp.remove();
    refuse(path, why);
  };
  if (targetInfo.exists()) temp.setPermissions(targetInfo.permissions());

  // A write that only partly fits goes on with the rest, so the system says why the rest did not
  // fit instead of the short count passing as an unknown error.
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    errno = 0;
    const qint64 n = temp.write(data, left);
    if (n < 0) abandon(reasonFor(errno, temp.errorString()));
    if (n == 0) abandon(QStringLiteral("磁盘空间不足"));
    data += n;
    left -= n;
  }
  errno = 0;
  if (!syncToDisk(temp.handle())) {
    abandon(reasonFor(errno, QString::fromLocal8Bit(std::strerror(errno))));
  }
  temp.close();
  if (temp.error() != QFileDevice::NoError) abandon(reasonFor(0, temp.errorString()));

  if (beforeReplace) {
    try {
      beforeReplace();
    } catch (...) {
      temp.remove();
      throw;
    }
  }
  std::error_code ec;
  std::filesystem::rename(nativePath(temp.fileName()), nativePath(target), ec);
  if (ec) {
    temp.remove();
    refuse(path, reasonFor(ec.value(), QString::fromLocal8Bit(ec.message().c_str())));
  }
  if (afterReplaceHook) afterReplaceHook(target);
}

QByteArray withoutUtf8Bom(const QByteArray& bytes) {
  return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

QString megabytesText(qint64 bytes) {
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) +
         QStringLiteral(" MB");
}

std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  const auto tooLarge = [&](const QString& size) {
    throw FileTooLarge(QStringLiteral("文件 %1 太大（%2），超过了 %3 的上限")
                           .arg(QDir::toNativeSeparators(path), size, megabytesText(maxBytes)));
  };
  // Measured first, so that a huge file is refused without a byte of it read.
  if (info.size() > maxBytes) tooLarge(megabytesText(info.size()));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Read to one byte past the limit at most: a file that has grown since it was measured, or one
  // that tells no size, is still refused without being read whole.
  QByteArray bytes = file.read(std::min(info.size(), maxBytes) + 1);
  while (file.error() == QFileDevice::NoError && bytes.size() <= maxBytes) {
    const QByteArray more = file.read(std::min<qint64>(1 << 20, maxBytes + 1 - bytes.size()));
    if (more.isEmpty()) break;
    bytes += more;
  }
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  if (bytes.size() > maxBytes) tooLarge(QStringLiteral("大于 ") + megabytesText(maxBytes));
  return bytes;
}

void removeLeftoversOf(const QString& path) {
  if (path.isEmpty()) return;
  const QString target = followLinks(path);
  removeLeftovers(target);
  removeLeftovers(path + QStringLiteral(".bak"));
}

void makeFolder(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  if (QDir().mkpath(path)) return;
  // Say what stands in the way where we can tell: most often a file of the folder's name.
  QString blocker = path;
  while (!blocker.isEmpty() && !QFileInfo::exists(blocker)) {
    const QString up = folderOf(blocker);
    if (up == blocker) break;
    blocker = up;
  }
  const QFileInfo info(blocker);
  const QString shown = QDir::toNativeSeparators(path);
  if (info.exists() && !info.isDir()) {
    throw AppError(QStringLiteral("无法创建文件夹 %1：%2 是一个文件")
                       .arg(shown, QDir::toNativeSeparators(blocker)));
  }
  throw AppError(QStringLiteral("无法创建文件夹 %1").arg(shown));
}

QString folderOf(const QString& path) {
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return cut < 0 ? QString() : path.left(cut == 0 ? 1 : cut);
}

QString baseName(const QString& path) {
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace fileio
