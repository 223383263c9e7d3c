// Whole-file reads and replace-in-one-step writes, see file_io.h.
#include "persistence/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "util/app_error.h"

namespace fileio {

void writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    const QString why = file.errorString();
    file.cancelWriting();
    throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(path, why));
  }
}

std::optional<QByteArray> readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

void makeFolder(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw AppError(QStringLiteral("无法创建文件夹 %1").arg(path));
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
