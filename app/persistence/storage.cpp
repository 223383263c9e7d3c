// Storage of documents, backups and the crash-recovery snapshot, see storage.h.
#include "persistence/storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "persistence/document_file.h"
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

// Whether checkRecovery takes the record as clean: only the JSON value true counts.
bool cleanIn(const Json& record) {
  const auto it = record.find("clean");
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> pathIn(const Json& record) {
  const auto it = record.find("projectPath");
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The file the user worked on while the record stood: the diagram's in the architecture module,
// else the timing chart's.
std::optional<QString> documentPathIn(const Json& record) {
  const auto module = record.find("module");
  if (module == record.end() || !module->is_string() ||
      module->get<std::string>() != "architecture")
    return pathIn(record);
  const auto it = record.find("archPath");
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QString digestOf(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// When the backup copy cannot be made (most often: room for the new document but not for a copy
// of the old one), the old file itself becomes the backup. A second name for the same file takes
// no room; where the file system has none, the file is renamed, and the new content takes its
// name right after. Throws AppError, failing the save, when neither works: the version before
// is never dropped without a word.
void keepOldAsBackup(const QString& path, const QString& copyError) {
  const QFileInfo info(path);
  const QString backup = path + QStringLiteral(".bak");
  const QString file = info.isSymLink() ? info.canonicalFilePath() : path;
  std::error_code ec;
  if (!file.isEmpty()) {
    const QString link = fileio::tempFileFor(backup);
    std::filesystem::create_hard_link(fileio::nativePath(file), fileio::nativePath(link), ec);
    if (!ec) {
      std::filesystem::rename(fileio::nativePath(link), fileio::nativePath(backup), ec);
      if (!ec) return;
      std::error_code ignored;
      std::filesystem::remove(fileio::nativePath(link), ignored);
    }
    // Renaming a link would keep the link, not the version it names.
    if (!info.isSymLink()) {
      std::filesystem::rename(fileio::nativePath(path), fileio::nativePath(backup), ec);
      if (!ec) return;
    }
  }
  throw AppError(QStringLiteral("无法保存 %1：上一版本无法留作备份，文件未改动（%2）")
                     .arg(QDir::toNativeSeparators(path), copyError));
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
  offeredPath_.reset();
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

bool Storage::backupExisting(const QString& path) {
  QString why;
  return backupCopy(path, why);
}

bool Storage::backupCopy(const QString& path, QString& why) {
  if (!QFileInfo(path).isFile()) return true;
  // Through a whole-file write, so an older .bak is replaced and never left half written.
  try {
    auto bytes = fileio::readWhole(path);
    if (!bytes) {
      why = QStringLiteral("无法读取 %1").arg(QDir::toNativeSeparators(path));
      return false;
    }
    fileio::writeWhole(path + QStringLiteral(".bak"), *bytes);
    return true;
  } catch (const AppError& e) {
    why = e.message();
    return false;
  }
}

void Storage::writeDocument(const QString& path, const QByteArray& bytes) {
  // The backup is taken only once the new content is safely beside the file: a save that fails
  // on a full disk must not have turned the backup of the version before into a copy of the
  // file that is still there.
  fileio::writeWhole(path, bytes, [this, &path, &bytes] {
    QString why;
    if (!backupCopy(path, why)) keepOldAsBackup(path, why);
    noteSaving(path, bytes);
  });
}

void Storage::noteSaving(const QString& path, const QByteArray& bytes) {
  // The snapshot after this save comes only after the document is replaced. A run ending in
  // between would leave the last tick's record, whose snapshot is older than the document: the
  // record learns what the document will hold, so that recovery can tell.
  if (!ready_) return;
  std::optional<Json> record = readSession();
  if (!record || cleanIn(*record) || documentPathIn(*record) != path) return;
  (*record)["savedDigest"] = digestOf(bytes).toStdString();
  try {
    writeSession(*record);
  } catch (const AppError&) {
    // Without the note the prompt still says that the document is newer than the snapshot.
  }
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
  try {
    auto bytes = fileio::readWhole(sessionFile, kMaxSessionRecordBytes);
    if (!bytes) return std::nullopt;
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
  const bool oldClean = !old || cleanIn(*old);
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
  const SessionPlace document{place.architecture,
                              place.architecture ? place.archPath : std::nullopt, false};
  const bool samePath = old && pathIn(*old) == projectPath && placeOf(*old) == document;

  // A kill may land between any two writes. The record that stands while the snapshot is
  // replaced must hold for the old and the new snapshot alike: "not clean" when either holds
  // unsaved work, and a document path only when both belong to that document; else recovery could
  // hand one document's content to another document's path, now or after a later kill.
  const QByteArray snapshot = project.encode(true).toUtf8();
  if (!samePath || (!clean && oldClean)) {
    Json first =
        recordOf(samePath ? projectPath : std::nullopt, clean && oldClean,
                 samePath ? place
                          : SessionPlace{old && placeOf(*old).architecture && place.architecture,
                                         std::nullopt, false});
    // The old snapshot holds nothing unsaved, and may be older than its document (a run that
    // ended between a save and the snapshot after it). Should this run end before the new
    // snapshot takes its place, the record says which content is the new one, so that the old
    // one is not offered as unsaved work.
    if (!clean && oldClean) first["pendingSnapshot"] = digestOf(snapshot).toStdString();
    writeSession(first);
  }
  fileio::writeWhole(currentFile, snapshot);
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

void Storage::sweepAfterRecovery() {
  if (!ready_) return;
  if (offeredPath_) fileio::removeLeftoversOf(*offeredPath_);
  fileio::removeLeftoversOf(currentFile);
  fileio::removeLeftoversOf(sessionFile);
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
  if (const auto it = record.find("savedDigest"); it != record.end() && it->is_string()) {
    out.savedDigest = QString::fromStdString(it->get<std::string>());
  }
  return out;
}

std::optional<RecoveryInfo> Storage::checkRecovery() {
  init();
  offeredPath_.reset();
  if (!QFileInfo::exists(currentFile) || !QFileInfo::exists(sessionFile)) return std::nullopt;
  const auto bytes = fileio::readWhole(sessionFile, kMaxSessionRecordBytes);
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
  // The record was written for a new snapshot that never replaced the old, saved one.
  try {
    const Json raw = json::parse(bytes->toStdString());
    const auto pending = raw.find("pendingSnapshot");
    if (pending != raw.end() && pending->is_string() &&
        QString::fromStdString(pending->get<std::string>()) != digestOf(*snapshot)) {
      return std::nullopt;
    }
  } catch (const AppError&) {
  }
  // The run ended after a save had replaced the document and before the snapshot after it: the
  // document is newer than the snapshot, which restoring would put over it.
  const std::optional<QString>& documentPath =
      record->architecture ? record->archPath : record->projectPath;
  if (record->savedDigest && documentPath) {
    try {
      const auto document = fileio::readWhole(*documentPath, kMaxDocumentBytes);
      if (document && digestOf(*document) == *record->savedDigest) return std::nullopt;
    } catch (const AppError&) {
    }
  }
  info.snapshotText = QString::fromUtf8(*snapshot);
  info.projectPath = record->projectPath;
  info.architecture = record->architecture;
  info.archPath = record->archPath;
  info.closedNormally = record->closedNormally;
  if (info.architecture) {
    // The backup on offer is the diagram's: the timing chart was not what the user worked on.
    if (info.archPath) {
      info.backupPath = *info.archPath + QStringLiteral(".bak");
      try {
        if (auto backup = fileio::readWhole(*info.backupPath, kMaxDocumentBytes)) {
          ArchDoc::decode(backup->toStdString());
          info.backupText = QString::fromUtf8(*backup);
        }
      } catch (const AppError&) {
        // A backup that does not decode, or larger than any document that opens, is not offered.
      }
    }
  } else if (info.projectPath) {
    info.backupPath = *info.projectPath + QStringLiteral(".bak");
    try {
      if (auto backup = fileio::readWhole(*info.backupPath, kMaxDocumentBytes)) {
        Project::decode(backup->toStdString());
        info.backupText = QString::fromUtf8(*backup);
      }
    } catch (const AppError&) {
      // A backup that does not decode, or larger than any document that opens, is not offered.
    }
    const QFileInfo document(*info.projectPath);
    if (document.isFile()) info.documentTime = document.lastModified();
  }
  info.updatedAt = record->updatedAt.value_or(QDateTime::currentDateTime());
  recoveryPending_ = true;
  offeredPath_ = info.projectPath;
  return info;
}
