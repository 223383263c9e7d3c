// Storage of documents, backups and the crash-recovery snapshot, see storage.h.
#include "persistence/storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "persistence/file_io.h"
#include "util/app_error.h"
#include "util/json_io.h"

namespace {

QString join(const QString& a, const QString& b) { return QDir(a).filePath(b); }

// Copies a folder tree; the first error ends the copy and is passed on.
void copyDir(const QString& source, const QString& target) {
  fileio::makeFolder(target);
  QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString entry = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    const QString dest = target + entry.mid(source.size());
    if (info.isDir()) {
      fileio::makeFolder(dest);
    } else if (info.isFile()) {
      fileio::makeFolder(QFileInfo(dest).absolutePath());
      auto bytes = fileio::readWhole(entry);
      if (!bytes) throw AppError(QStringLiteral("无法读取文件 %1").arg(entry));
      fileio::writeWhole(dest, *bytes);
    }
  }
}

}  // namespace

Storage& Storage::instance() {
  static Storage storage;
  return storage;
}

QString Storage::baseFolder() {
  for (const char* var : {"APPDATA", "LOCALAPPDATA"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
#ifndef Q_OS_WIN
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (!xdg.isEmpty()) return xdg;
  const QString home = QDir::homePath();
  if (!home.isEmpty() && QFileInfo(home).isDir()) return join(home, QStringLiteral(".local/share"));
#endif
  return QDir::tempPath();
}

void Storage::resetForTests() {
  ready_ = false;
  recoveryPending_ = false;
  appDir.clear();
  autosaveDir.clear();
  currentFile.clear();
  sessionFile.clear();
}

void Storage::init() {
  if (ready_) return;
  const QString base = baseFolder();
  const QString app = join(base, QStringLiteral("ZQV"));
  const QString autosave = join(app, QStringLiteral("autosave"));
  const QString legacy = join(base, QStringLiteral("Orbaline"));
  const QString legacyAutosave = join(legacy, QStringLiteral("autosave"));
  if (QFileInfo(legacy).exists() && !QFileInfo(autosave).exists() &&
      QFileInfo(legacyAutosave).exists()) {
    try {
      copyDir(legacyAutosave, autosave);
    } catch (const AppError&) {
      // An incomplete copy of old snapshots is not worth refusing to start over.
    }
  }
  fileio::makeFolder(autosave);
  appDir = app;
  autosaveDir = autosave;
  currentFile = join(autosave, QStringLiteral("current.seq.json"));
  sessionFile = join(autosave, QStringLiteral("session.json"));
  ready_ = true;
}

void Storage::backupExisting(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  // Through a whole-file write, so an older .bak is replaced and never left half written.
  auto bytes = fileio::readWhole(path);
  if (!bytes) return;
  try {
    fileio::writeWhole(path + QStringLiteral(".bak"), *bytes);
  } catch (const AppError&) {
    // A backup never fails a save.
  }
}

QString Storage::saveProject(const QString& path, const Project& project) {
  init();
  backupExisting(path);
  fileio::makeFolder(fileio::folderOf(path));
  fileio::writeWhole(path, project.encode(false).toUtf8());
  writeAutosave(project, true, path);
  return path;
}

QString sessionTimestamp(const QDateTime& t) {
  // Qt keeps milliseconds only, so the optional microsecond digits never appear.
  return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void Storage::writeSession(const Json& record) {
  fileio::writeWhole(sessionFile, QByteArray::fromStdString(json::encodeCompact(record)));
}

void Storage::writeAutosave(const Project& project, bool clean,
                            const std::optional<QString>& projectPath) {
  init();
  fileio::writeWhole(currentFile, project.encode(true).toUtf8());
  Json record = Json::object();
  record["projectPath"] = projectPath ? Json(projectPath->toStdString()) : Json();
  record["clean"] = clean;
  record["updatedAt"] = sessionTimestamp(QDateTime::currentDateTime()).toStdString();
  writeSession(record);
}

void Storage::markClean() {
  init();
  Json record = Json::object();
  if (auto bytes = fileio::readWhole(sessionFile)) {
    try {
      Json old = json::parse(bytes->toStdString());
      if (old.is_object()) record = std::move(old);
    } catch (const AppError&) {
    }
  }
  if (!record.contains("projectPath")) record["projectPath"] = nullptr;
  record["clean"] = true;
  record["updatedAt"] = sessionTimestamp(QDateTime::currentDateTime()).toStdString();
  writeSession(record);
}

void Storage::clearRecovery() {
  init();
  recoveryPending_ = false;
  if (QFileInfo::exists(currentFile)) QFile::remove(currentFile);
  markClean();
}

std::optional<RecoveryInfo> Storage::checkRecovery() {
  init();
  if (!QFileInfo::exists(currentFile) || !QFileInfo::exists(sessionFile)) return std::nullopt;
  Json record;
  try {
    auto bytes = fileio::readWhole(sessionFile);
    if (!bytes) return std::nullopt;
    record = json::parse(bytes->toStdString());
  } catch (const AppError&) {
    return std::nullopt;
  }
  if (!record.is_object()) return std::nullopt;
  // Only the JSON value true counts as clean; the text "true" does not.
  if (auto it = record.find("clean"); it != record.end() && it->is_boolean() && it->get<bool>()) {
    return std::nullopt;
  }
  RecoveryInfo info;
  auto snapshot = fileio::readWhole(currentFile);
  if (!snapshot) return std::nullopt;
  try {
    Project::decode(snapshot->toStdString());
  } catch (const AppError&) {
    return std::nullopt;
  }
  info.snapshotText = QString::fromUtf8(*snapshot);
  info.projectPath = json::optString(record, "projectPath", "会话记录");
  if (info.projectPath) {
    info.backupPath = *info.projectPath + QStringLiteral(".bak");
    if (auto backup = fileio::readWhole(*info.backupPath)) {
      try {
        Project::decode(backup->toStdString());
        info.backupText = QString::fromUtf8(*backup);
      } catch (const AppError&) {
      }
    }
  }
  const auto stamp = json::optString(record, "updatedAt", "会话记录");
  QDateTime when;
  if (stamp) when = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
  info.updatedAt = when.isValid() ? when : QDateTime::currentDateTime();
  recoveryPending_ = true;
  return info;
}
