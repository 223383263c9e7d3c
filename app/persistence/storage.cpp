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

void Storage::writeDocument(const QString& path, const QByteArray& bytes) {
  // The backup is taken only once the new content is safely beside the file: a save that fails
  // on a full disk must not have turned the backup of the version before into a copy of the
  // file that is still there.
  fileio::writeWhole(path, bytes, [this, &path] { backupExisting(path); });
}

QString Storage::saveProject(const QString& path, const Project& project, QString* snapshotError) {
  fileio::makeFolder(fileio::folderOf(path));
  writeDocument(path, project.encode(false).toUtf8());
  // The document is saved; the snapshot only protects later work and is no part of the save.
  try {
    writeAutosave(project, true, path);
  } catch (const AppError& e) {
    if (snapshotError) *snapshotError = e.message();
  }
  return path;
}

QString sessionTimestamp(const QDateTime& t) {
  // Qt keeps milliseconds only, so the optional microsecond digits never appear.
  return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void Storage::writeSession(const Json& record) {
  fileio::writeWhole(sessionFile, QByteArray::fromStdString(json::encodeCompact(record)));
}

std::optional<Json> Storage::readSession() const {
  auto bytes = fileio::readWhole(sessionFile);
  if (!bytes) return std::nullopt;
  try {
    Json record = json::parse(bytes->toStdString());
    if (record.is_object()) return record;
  } catch (const AppError&) {
  }
  return std::nullopt;
}

void Storage::writeAutosave(const Project& project, bool clean,
                            const std::optional<QString>& projectPath, const SessionPlace& place) {
  init();
  const QString now = sessionTimestamp(QDateTime::currentDateTime());
  const auto recordOf = [&now](const std::optional<QString>& path, bool isClean,
                               const SessionPlace& where) {
    Json record = Json::object();
    record["projectPath"] = path ? Json(path->toStdString()) : Json();
    record["clean"] = isClean;
    record["updatedAt"] = now.toStdString();
    if (where.architecture) {
      record["module"] = "architecture";
      record["archPath"] = where.archPath ? Json(where.archPath->toStdString()) : Json();
    }
    if (where.closedNormally && !isClean) record["closedNormally"] = true;
    return record;
  };

  // What the record on disk says now, read as checkRecovery reads it: no record, or any "clean"
  // but the JSON value true, offers the snapshot.
  const std::optional<Json> old = readSession();
  const bool oldClean = !old || (old->contains("clean") && (*old)["clean"].is_boolean() &&
                                 (*old)["clean"].get<bool>());
  const auto pathOf = [](const Json& record) -> std::optional<QString> {
    const auto it = record.find("projectPath");
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  // The record's document is the timing chart's path together with the module and diagram path.
  const auto placeOf = [](const Json& record) {
    SessionPlace where;
    const auto module = record.find("module");
    where.architecture = module != record.end() && module->is_string() &&
                         module->get<std::string>() == "architecture";
    if (where.architecture) {
      const auto arch = record.find("archPath");
      if (arch != record.end() && arch->is_string())
        where.archPath = QString::fromStdString(arch->get<std::string>());
    }
    return where;
  };
  const SessionPlace document{place.architecture, place.architecture ? place.archPath : std::nullopt,
                              false};
  const bool samePath = old && pathOf(*old) == projectPath && placeOf(*old) == document;

  // A kill may land between any two writes. The record that stands while the snapshot is
  // replaced must hold for the old and the new snapshot alike: "not clean" when either holds
  // unsaved work, and a document path only when both belong to that document; else recovery could
  // hand one document's content to another document's path, now or after a later kill.
  if (!samePath || (!clean && oldClean)) {
    writeSession(
        recordOf(samePath ? projectPath : std::nullopt, clean && oldClean,
                 samePath ? place
                          : SessionPlace{old && placeOf(*old).architecture && place.architecture,
                                         std::nullopt, false}));
  }
  fileio::writeWhole(currentFile, project.encode(true).toUtf8());
  writeSession(recordOf(projectPath, clean, place));
}

void Storage::markClean() {
  init();
  Json record = readSession().value_or(Json::object());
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

std::optional<SessionRecord> parseSessionRecord(const QByteArray& bytes) {
  Json record;
  try {
    record = json::parse(bytes.toStdString());
  } catch (const AppError&) {
    return std::nullopt;
  }
  if (!record.is_object()) return std::nullopt;
  SessionRecord out;
  // Only the JSON value true counts as clean; the text "true" does not.
  if (auto it = record.find("clean"); it != record.end() && it->is_boolean() && it->get<bool>()) {
    out.clean = true;
    return out;
  }
  out.projectPath = json::optString(record, "projectPath", "会话记录");
  // Written only for the architecture module and for unsaved work left at a normal exit; a value
  // of another kind counts as absent, as in records of older versions.
  if (auto it = record.find("module"); it != record.end() && it->is_string())
    out.architecture = it->get<std::string>() == "architecture";
  if (auto it = record.find("archPath"); out.architecture && it != record.end() && it->is_string())
    out.archPath = QString::fromStdString(it->get<std::string>());
  if (auto it = record.find("closedNormally"); it != record.end() && it->is_boolean())
    out.closedNormally = it->get<bool>();
  if (const auto stamp = json::optString(record, "updatedAt", "会话记录")) {
    const QDateTime when = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
    if (when.isValid()) out.updatedAt = when;
  }
  return out;
}

std::optional<RecoveryInfo> Storage::checkRecovery() {
  init();
  if (!QFileInfo::exists(currentFile) || !QFileInfo::exists(sessionFile)) return std::nullopt;
  const auto bytes = fileio::readWhole(sessionFile);
  if (!bytes) return std::nullopt;
  // A record whose path or time has the wrong kind fails the check, but only once the snapshot
  // has proved worth offering: a snapshot that does not decode offers nothing either way.
  std::optional<SessionRecord> record;
  std::optional<AppError> recordError;
  try {
    record = parseSessionRecord(*bytes);
  } catch (const AppError& e) {
    recordError = e;
  }
  if (!recordError && (!record || record->clean)) return std::nullopt;
  RecoveryInfo info;
  auto snapshot = fileio::readWhole(currentFile);
  if (!snapshot) return std::nullopt;
  try {
    Project::decode(snapshot->toStdString());
  } catch (const AppError&) {
    return std::nullopt;
  }
  if (recordError) throw *recordError;
  info.snapshotText = QString::fromUtf8(*snapshot);
  info.projectPath = record->projectPath;
  info.architecture = record->architecture;
  info.archPath = record->archPath;
  info.closedNormally = record->closedNormally;
  if (info.architecture) {
    // The backup on offer is the diagram's: the timing chart was not what the user worked on.
    if (info.archPath) {
      info.backupPath = *info.archPath + QStringLiteral(".bak");
      if (auto backup = fileio::readWhole(*info.backupPath)) {
        try {
          ArchDoc::decode(backup->toStdString());
          info.backupText = QString::fromUtf8(*backup);
        } catch (const AppError&) {
        }
      }
    }
  } else if (info.projectPath) {
    info.backupPath = *info.projectPath + QStringLiteral(".bak");
    if (auto backup = fileio::readWhole(*info.backupPath)) {
      try {
        Project::decode(backup->toStdString());
        info.backupText = QString::fromUtf8(*backup);
      } catch (const AppError&) {
      }
    }
  }
  info.updatedAt = record->updatedAt.value_or(QDateTime::currentDateTime());
  recoveryPending_ = true;
  return info;
}
