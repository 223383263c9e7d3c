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

bool architectureIn(const Json& entry) {
  const auto module = entry.find("module");
  return module != entry.end() && module->is_string() &&
         module->get<std::string>() == "architecture";
}

// What a description says of its snapshot, without the moment it was written.
Json withoutTime(Json entry) {
  entry.erase("updatedAt");
  return entry;
}

// A record with no description of a snapshot worth offering: what a missing or damaged record
// means to the recovery test.
Json nothingToOffer() {
  Json entry = Json::object();
  entry["clean"] = true;
  return entry;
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
  std::lock_guard guard(lock_);
  ready_ = false;
  recoveryPending_ = false;
  restoreNotShown_ = false;
  offeredPath_.reset();
  offeredArchPath_.reset();
  appDir.clear();
  autosaveDir.clear();
  currentFile.clear();
  sessionFile.clear();
  std::lock_guard encoded(encodedLock_);
  encodedProject_.reset();
  encodedBytes_.clear();
}

void Storage::init() {
  std::lock_guard guard(lock_);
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

void Storage::direct() {
  if (!inOrder_) ++epoch_;
}

bool Storage::inOrder(quint64 epoch, const std::function<void()>& write) {
  std::lock_guard guard(lock_);
  if (epoch != epoch_.load()) return false;
  inOrder_ = true;
  try {
    write();
  } catch (...) {
    inOrder_ = false;
    throw;
  }
  inOrder_ = false;
  return true;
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

void Storage::writeDocument(const QString& path, const QByteArray& bytes, bool diagram) {
  std::lock_guard guard(lock_);
  direct();
  // The backup is taken only once the new content is safely beside the file: a save that fails
  // on a full disk must not have turned the backup of the version before into a copy of the
  // file that is still there.
  fileio::writeWhole(path, bytes, [this, &path, &bytes, diagram] {
    QString why;
    if (!backupCopy(path, why)) keepOldAsBackup(path, why);
    noteSaving(path, bytes, diagram);
  });
}

void Storage::noteSaving(const QString& path, const QByteArray& bytes, bool diagram) {
  // The snapshot after this save comes only after the document is replaced. A run ending in
  // between would leave a record whose unsaved work the document now holds, newer: the record
  // learns what the document will hold, so that recovery can tell. The saved content is the work
  // of this moment, newer than every snapshot written before it, of the document saved again or
  // of a document that had no file before this first save; work of another file, or of the other
  // module, is not in it.
  if (!ready_) return;
  std::optional<Json> record = readSession();
  if (!record) return;
  Json saved = Json::object();
  saved["path"] = path.toStdString();
  saved["digest"] = digestOf(bytes).toStdString();
  bool noted = false;
  const auto note = [&](Json& entry) {
    if (!entry.is_object() || cleanIn(entry) || architectureIn(entry) != diagram) return;
    const auto file = entry.find(diagram ? "archPath" : "projectPath");
    const bool untitled = file == entry.end() || !file->is_string();
    if (!untitled && QString::fromStdString(file->get<std::string>()) != path) return;
    entry["savedTo"] = saved;
    noted = true;
  };
  note(*record);
  if (auto previous = record->find("previous"); previous != record->end()) note(*previous);
  if (!noted) return;
  try {
    writeSession(*record);
  } catch (const AppError&) {
    // Without the note the prompt still says that the document is newer than the snapshot.
  }
}

QString Storage::saveProject(const QString& path, const Project& project, QString* snapshotError) {
  std::lock_guard guard(lock_);
  direct();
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

Json Storage::describedSnapshot(const std::optional<Json>& record) const {
  if (!record) return nothingToOffer();
  Json entry = *record;
  const auto previous = record->find("previous");
  const auto snapshot = record->find("snapshot");
  entry.erase("previous");
  entry.erase("snapshot");
  if (previous == record->end() || snapshot == record->end() || !snapshot->is_string())
    return entry;
  // The record was written for a snapshot that was to replace the one it also describes: the
  // digest tells which of the two is on disk.
  std::optional<QByteArray> onDisk;
  try {
    onDisk = fileio::readWhole(currentFile);
  } catch (const AppError&) {
  }
  if (onDisk && digestOf(*onDisk).toStdString() == snapshot->get<std::string>()) return entry;
  return previous->is_object() ? *previous : nothingToOffer();
}

QByteArray Storage::snapshotBytes(const Project& project) {
  {
    std::lock_guard guard(encodedLock_);
    // The comparison costs little: an unchanged document shares every part with the value it
    // was encoded from.
    if (reusesEncoded_.load() && encodedProject_ && *encodedProject_ == project)
      return encodedBytes_;
  }
  QByteArray bytes = project.encode(true).toUtf8();
  std::lock_guard guard(encodedLock_);
  encodedProject_ = project;
  encodedBytes_ = bytes;
  return bytes;
}

void Storage::writeAutosave(const Project& project, bool clean,
                            const std::optional<QString>& projectPath, const SessionPlace& place) {
  std::lock_guard guard(lock_);
  direct();
  init();
  writeSnapshot(snapshotBytes(project), clean, projectPath, place);
}

void Storage::writeSnapshot(const QByteArray& bytes, bool clean,
                            const std::optional<QString>& projectPath, const SessionPlace& place) {
  Json next = Json::object();
  next["projectPath"] = projectPath ? Json(projectPath->toStdString()) : Json();
  next["clean"] = clean;
  next["updatedAt"] = sessionTimestamp(QDateTime::currentDateTime()).toStdString();
  if (place.architecture) {
    next["module"] = "architecture";
    next["archPath"] = place.archPath ? Json(place.archPath->toStdString()) : Json();
  }
  if (place.closedNormally && !clean) next["closedNormally"] = true;
  if (restoreNotShown_ && !clean) next["restoreNotShown"] = true;

  // A kill may land between any two writes. While the snapshot is replaced, the record on disk
  // must describe whichever of the old and the new snapshot is there. When the new snapshot's
  // description is the old one's (the usual tick: more unsaved work of the same document), the
  // record in place already does; otherwise a record describing both stands meanwhile, and the
  // new snapshot's digest tells them apart.
  const Json old = describedSnapshot(readSession());
  if (withoutTime(old) != withoutTime(next)) {
    Json both = next;
    both["snapshot"] = digestOf(bytes).toStdString();
    both["previous"] = old;
    writeSession(both);
  }
  fileio::writeWhole(currentFile, bytes);
  writeSession(next);
}

void Storage::markClean() {
  std::lock_guard guard(lock_);
  direct();
  init();
  Json record = readSession().value_or(Json::object());
  // Clean describes whatever snapshot is on disk: the description of another is no longer needed.
  record.erase("previous");
  record.erase("snapshot");
  if (!record.contains("projectPath")) record["projectPath"] = nullptr;
  record["clean"] = true;
  record["updatedAt"] = sessionTimestamp(QDateTime::currentDateTime()).toStdString();
  writeSession(record);
}

void Storage::restoreStarted() {
  std::lock_guard guard(lock_);
  restoreNotShown_ = true;
  if (!ready_) return;
  std::optional<Json> record = readSession();
  if (!record) return;
  const auto mark = [](Json& entry) {
    if (entry.is_object() && !cleanIn(entry)) entry["restoreNotShown"] = true;
  };
  mark(*record);
  if (auto previous = record->find("previous"); previous != record->end()) mark(*previous);
  try {
    writeSession(*record);
  } catch (const AppError&) {
    // Without the mark a hang is offered as before; the restore itself goes on.
  }
}

void Storage::restoreShown() {
  std::lock_guard guard(lock_);
  if (!restoreNotShown_.exchange(false) || !ready_) return;
  std::optional<Json> record = readSession();
  if (!record) return;
  bool marked = record->erase("restoreNotShown") > 0;
  if (auto previous = record->find("previous");
      previous != record->end() && previous->is_object()) {
    marked = previous->erase("restoreNotShown") > 0 || marked;
  }
  if (!marked) return;
  try {
    writeSession(*record);
  } catch (const AppError&) {
    // The next snapshot writes a record without the mark.
  }
}

void Storage::sweepAfterRecovery() {
  std::lock_guard guard(lock_);
  if (!ready_) return;
  if (offeredPath_) fileio::removeLeftoversOf(*offeredPath_);
  if (offeredArchPath_) fileio::removeLeftoversOf(*offeredArchPath_);
  fileio::removeLeftoversOf(currentFile);
  fileio::removeLeftoversOf(sessionFile);
}

void Storage::clearRecovery() {
  std::lock_guard guard(lock_);
  direct();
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
  return parseSessionEntry(record);
}

std::optional<SessionRecord> parseSessionEntry(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  SessionRecord out;
  // Only the JSON value true counts as clean; the text "true" does not.
  if (cleanIn(record)) {
    out.clean = true;
    return out;
  }
  out.projectPath = json::optString(record, "projectPath", "会话记录");
  // Written only for the architecture module, for unsaved work left at a normal exit and for a
  // restore not yet shown; a value of another kind counts as absent, as in older records.
  out.architecture = architectureIn(record);
  if (auto it = record.find("archPath"); out.architecture && it != record.end() && it->is_string())
    out.archPath = QString::fromStdString(it->get<std::string>());
  if (auto it = record.find("closedNormally"); it != record.end() && it->is_boolean())
    out.closedNormally = it->get<bool>();
  if (auto it = record.find("restoreNotShown"); it != record.end() && it->is_boolean())
    out.restoreNotShown = it->get<bool>();
  if (const auto stamp = json::optString(record, "updatedAt", "会话记录")) {
    const QDateTime when = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
    if (when.isValid()) out.updatedAt = when;
  }
  if (const auto it = record.find("savedTo"); it != record.end() && it->is_object()) {
    const auto path = it->find("path");
    const auto digest = it->find("digest");
    if (path != it->end() && path->is_string() && digest != it->end() && digest->is_string()) {
      out.savedTo = SavedTo{QString::fromStdString(path->get<std::string>()),
                            QString::fromStdString(digest->get<std::string>())};
    }
  }
  return out;
}

namespace {

// The text of a backup and when its document was written, as the prompt shows them.
template <typename Decode>
std::optional<QString> decodableBackup(const QString& backupPath, Decode decode) {
  try {
    if (auto backup = fileio::readWhole(backupPath, kMaxDocumentBytes)) {
      const QByteArray text = fileio::withoutUtf8Bom(*backup);
      decode(text.toStdString());
      return QString::fromUtf8(text);
    }
  } catch (const AppError&) {
    // A backup that does not decode, or larger than any document that opens, is not offered.
  }
  return std::nullopt;
}

}  // namespace

std::optional<RecoveryInfo> Storage::checkRecovery() {
  std::lock_guard guard(lock_);
  init();
  recoveryPending_ = false;
  offeredPath_.reset();
  offeredArchPath_.reset();
  if (!QFileInfo::exists(currentFile) || !QFileInfo::exists(sessionFile)) return std::nullopt;
  const auto bytes = fileio::readWhole(sessionFile, kMaxSessionRecordBytes);
  if (!bytes) return std::nullopt;
  // The description of the snapshot on disk: the record itself, or while the record was written
  // for a snapshot that never took the old one's place, the old one's.
  std::optional<Json> raw;
  try {
    raw = json::parse(bytes->toStdString());
  } catch (const AppError&) {
    return std::nullopt;
  }
  if (!raw->is_object()) return std::nullopt;
  const Json entry = describedSnapshot(raw);
  // A record whose path or time has the wrong kind fails the check, but only once the snapshot
  // has proved worth offering: a snapshot that does not decode offers nothing either way.
  std::optional<SessionRecord> record;
  std::optional<AppError> recordError;
  try {
    record = parseSessionEntry(entry);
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
  // The run ended after a save had put the work of this snapshot (or newer) in a document and
  // before the snapshot after it: the document is newer than the snapshot, which restoring would
  // put over it.
  if (record->savedTo) {
    try {
      const auto document = fileio::readWhole(record->savedTo->path, kMaxDocumentBytes);
      if (document && digestOf(*document) == record->savedTo->digest) return std::nullopt;
    } catch (const AppError&) {
    }
  }
  info.snapshotText = QString::fromUtf8(*snapshot);
  info.projectPath = record->projectPath;
  info.architecture = record->architecture;
  info.archPath = record->archPath;
  info.closedNormally = record->closedNormally;
  info.restoreNotShown = record->restoreNotShown;
  // The document the user worked on: the diagram in the architecture module, else the chart.
  const std::optional<QString>& document = info.architecture ? info.archPath : info.projectPath;
  if (document) {
    info.backupPath = *document + QStringLiteral(".bak");
    info.backupText =
        info.architecture
            ? decodableBackup(*info.backupPath, [](const std::string& t) { ArchDoc::decode(t); })
            : decodableBackup(*info.backupPath, [](const std::string& t) { Project::decode(t); });
    const QFileInfo file(*document);
    if (file.isFile()) info.documentTime = file.lastModified();
  }
  info.updatedAt = record->updatedAt.value_or(QDateTime::currentDateTime());
  recoveryPending_ = true;
  offeredPath_ = info.projectPath;
  offeredArchPath_ = info.archPath;
  return info;
}
