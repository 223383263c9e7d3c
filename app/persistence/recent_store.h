// The list of recently opened and saved documents (recent.json in the data folder), and the
// library folders under the data folder.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "util/json_io.h"

struct RecentDoc {
  QString path;
  QString moduleId;
  QString name;
  qint64 atMs = 0;

  QDateTime at() const { return QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime(); }

  Json toJson() const;
  // Nothing for a value that is not an object or has an empty path or module id; throws
  // AppError for a member of the wrong kind.
  static std::optional<RecentDoc> fromJson(const Json& value);
  bool operator==(const RecentDoc&) const = default;
};

// Holds no state between calls and never reports an error.
class RecentStore {
 public:
  static constexpr int kMaxEntries = 15;

  // No list of 15 entries comes near this; a larger recent.json is not read.
  static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

  // Newest first. An entry that cannot be read is left out; the rest of the list stays. A file
  // larger than kMaxFileBytes gives no list, and `problem`, when given, says why.
  static QList<RecentDoc> load(QString* problem = nullptr);
  // The list held by the bytes of a recent.json, as load() reads it: newest first, nothing for
  // bytes that are no JSON array. Never throws.
  static QList<RecentDoc> parse(const QByteArray& bytes);
  static void remember(const QString& moduleId, const QString& path);
  static void remove(const QString& path);
  static void clear();

  static QString _file();
  static void _save(const QList<RecentDoc>& list);
};

struct AppPaths {
  static QString dataRoot();
  static QString libraryDir();
  static QString templatesDir();
  static QString imagesDir();
  static QString symbolsDir();
  // Creates the symbols, images and templates folders; the first error ends it silently.
  static void ensureLibrary();
};
