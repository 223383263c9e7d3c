// Recent documents and library folders, see recent_store.h.
#include "persistence/recent_store.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "util/app_error.h"

Json RecentDoc::toJson() const {
  Json j = Json::object();
  j["path"] = path.toStdString();
  j["moduleId"] = moduleId.toStdString();
  j["name"] = name.toStdString();
  j["at"] = static_cast<std::int64_t>(atMs);
  return j;
}

// Path and module id are required, while a missing name falls back to the last part of the path
// ("D:/a/b.json" gives "b.json") and a missing time to 0, which sorts the entry last.
std::optional<RecentDoc> RecentDoc::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  RecentDoc d;
  d.path = json::string(value, "path", QString(), "最近文档");
  d.moduleId = json::string(value, "moduleId", QString(), "最近文档");
  if (d.path.isEmpty() || d.moduleId.isEmpty()) return std::nullopt;
  d.name = json::string(value, "name", fileio::baseName(d.path), "最近文档");
  d.atMs = json::integer(value, "at", 0, "最近文档");
  return d;
}

// Storage::init returns at once after its first success, but until then it can throw AppError, so
// load and _save call this inside their try blocks.
QString RecentStore::_file() {
  Storage::instance().init();
  return QDir(Storage::instance().appDir).filePath(QStringLiteral("recent.json"));
}

QList<RecentDoc> RecentStore::load(QString* problem) {
  try {
    const auto bytes = fileio::readWhole(_file(), kMaxFileBytes);
    return bytes ? parse(*bytes) : QList<RecentDoc>();
  } catch (const fileio::FileTooLarge& e) {
    // The next remember writes a fresh list in its place.
    if (problem) *problem = QStringLiteral("最近文档列表无法读取：") + e.message();
    return {};
  } catch (const AppError&) {
    return {};  // no data folder: no list, as when the file is missing
  }
}

QList<RecentDoc> RecentStore::parse(const QByteArray& bytes) {
  QList<RecentDoc> list;
  try {
    const Json arr = json::parse(bytes.toStdString());
    if (!arr.is_array()) return list;
    for (const auto& e : arr) {
      // One damaged entry costs that entry only, not the user's whole history.
      try {
        // An entry dropped here is gone from the file too after the next remember or remove, since
        // both write back what load returned.
        if (auto d = RecentDoc::fromJson(e)) list.append(*d);
      } catch (const AppError&) {
      }
    }
  } catch (const AppError&) {
    return {};
  }
  // Stable, so entries with the same millisecond keep their order in the file, where remember puts
  // the newest first.
  std::stable_sort(list.begin(), list.end(),
                   [](const RecentDoc& a, const RecentDoc& b) { return a.atMs > b.atMs; });
  return list;
}

void RecentStore::_save(const QList<RecentDoc>& list) {
  try {
    Storage::instance().init();
    // Once init has succeeded it no longer creates folders, so a data folder deleted during the
    // run is made again here.
    fileio::makeFolder(Storage::instance().appDir);
    Json arr = Json::array();
    for (const auto& d : list) arr.push_back(d.toJson());
    // writeWhole replaces the file in one step, so a failure swallowed below leaves the earlier
    // list in place.
    fileio::writeWhole(_file(), QByteArray::fromStdString(json::encodeCompact(arr)));
  } catch (const AppError&) {
  }
}

void RecentStore::remember(const QString& moduleId, const QString& path) {
  if (path.isEmpty() || moduleId.isEmpty()) return;
  QList<RecentDoc> list = load();
  // Paths are compared as exact text: the same file spelled with other separators or letter case
  // gets an entry of its own.
  list.removeIf([&path](const RecentDoc& d) { return d.path == path; });
  list.prepend({path, moduleId, fileio::baseName(path), QDateTime::currentMSecsSinceEpoch()});
  while (list.size() > kMaxEntries) list.removeLast();
  // With 15 entries stored, a new path makes 16 and the oldest is dropped; a known path only moves
  // to the front.
  _save(list);
}

void RecentStore::remove(const QString& path) {
  QList<RecentDoc> list = load();
  list.removeIf([&path](const RecentDoc& d) { return d.path == path; });
  _save(list);
}

// Leaves a file holding an empty array instead of deleting it.
void RecentStore::clear() { _save({}); }

QString AppPaths::dataRoot() {
  Storage::instance().init();
  return Storage::instance().appDir;
}
QString AppPaths::libraryDir() { return QDir(dataRoot()).filePath(QStringLiteral("library")); }
QString AppPaths::templatesDir() {
  return QDir(libraryDir()).filePath(QStringLiteral("templates"));
}
QString AppPaths::imagesDir() { return QDir(libraryDir()).filePath(QStringLiteral("images")); }
QString AppPaths::symbolsDir() { return QDir(libraryDir()).filePath(QStringLiteral("symbols")); }

void AppPaths::ensureLibrary() {
  try {
    // All three paths are worked out before the first folder is made, and makeFolder creates the
    // missing library folder above them.
    for (const QString& dir : {symbolsDir(), imagesDir(), templatesDir()}) fileio::makeFolder(dir);
  } catch (const AppError&) {
  }
}
