// Making a document name safe to use as (the start of) a file name, see file_names.h.
#include "model/file_names.h"

#include <QStringList>
#include <algorithm>

namespace {

// Turns a document name into one fit for a file name, and a diagram's path into a plain name.
// safeFileName filters through isForbidden, trims, then handles names whose characters are allowed
// but which still cannot serve. archDocumentName works separately and does no such filtering.
bool isForbidden(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x20 || u == 0x7F) return true;
  switch (u) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
      return true;
    default:
      return false;
  }
}

// Windows opens a device instead of a file for these names, whatever extension follows.
bool isDeviceName(const QString& name) {
  static const QStringList kDevices = {
      QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
      QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
      QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
      QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
      QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
      QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
      QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
      QStringLiteral("LPT9")};
  // Only the part before the first dot counts, so "con.tar.gz" is tested as "con".
  const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
  return kDevices.contains(stem, Qt::CaseInsensitive);
}

}  // namespace

QString safeFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    if (!isForbidden(c)) out.append(c);
  }
  // Trimmed after the filter, since a removed character can expose a blank: "/ a" leaves " a".
  out = out.trimmed();
  // "." and ".." would name folders, not files.
  bool onlyDots = true;
  // An empty name skips the loop and takes the placeholder too.
  for (QChar c : out) onlyDots = onlyDots && c == QLatin1Char('.');
  if (onlyDots) return QStringLiteral("未命名");
  if (isDeviceName(out)) {
    const qsizetype dot = out.indexOf(QLatin1Char('.'));
    // Placed before the first dot so that the stem itself changes: "con.txt" becomes "con_.txt".
    out.insert(dot < 0 ? out.size() : dot, QLatin1Char('_'));
  }
  return out;
}

QString archDocumentName(const std::optional<QString>& archPath) {
  const QString fallback = QStringLiteral("架构图");
  if (!archPath) return fallback;
  const qsizetype cut = std::max(archPath->lastIndexOf(u'/'), archPath->lastIndexOf(u'\\'));
  QString name = archPath->mid(cut + 1);
  const QString suffix = QStringLiteral(".arch.json");
  // Tested first, as cutting at the last dot would leave "a.arch" from "a.arch.json".
  if (name.endsWith(suffix, Qt::CaseInsensitive)) {
    name.chop(suffix.size());
  } else if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) {
    name.truncate(dot);
  }
  return name.trimmed().isEmpty() ? fallback : name;
}
