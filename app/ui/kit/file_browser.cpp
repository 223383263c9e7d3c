// The file chooser's rules without any widget, see file_browser.h.
#include "ui/kit/file_browser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "persistence/file_io.h"
#include "util/app_error.h"

namespace ui {

namespace {

namespace fs = std::filesystem;

// The file holds one folder path as UTF-8 text with the system's separators. writeLastDir() stores
// it and readLastDir() takes it back, so both must keep to the same form.
const QString kLastDirFile = QStringLiteral("last_dir.txt");
// A path of the longest kind any system allows, in UTF-8, is far shorter.
constexpr qint64 kMaxLastDirBytes = 256 * 1024;

// Paths cross into std::filesystem in the system's own encoding, so a file name that is not valid
// UTF-8 on Linux neither throws nor comes back altered.
fs::path toFs(const QString& path) {
#ifdef Q_OS_WIN
  return fs::path(path.toStdWString());
#else
  return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFs(const fs::path& path) {
#ifdef Q_OS_WIN
  // Windows hands back backslashes; they become "/" here so that FolderEntry::path has one form on
  // every system.
  return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// False alike for empty text, a missing path and a plain file, so startFolder() can walk through
// its fallbacks with this one test.
bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// A folder path in one spelling: absolute, "/" separators, no "." or "..".
QString normalFolder(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

}  // namespace

const QStringList& knownSuffixes() {
  // The order matters because _ensureSuffix() stops at the first match. With ".json" in front,
  // "plan.seq.json" saved as ".png" would become "plan.seq.png" instead of "plan.png".
  static const QStringList suffixes = {QStringLiteral(".arch.json"), QStringLiteral(".zqv.json"),
                                       QStringLiteral(".seq.json"),  QStringLiteral(".json"),
                                       QStringLiteral(".svg"),       QStringLiteral(".png"),
                                       QStringLiteral(".dxf"),       QStringLiteral(".drawio")};
  return suffixes;
}

// Only the endings in knownSuffixes() are ever cut off. With ".png" requested, "plan.svg" becomes
// "plan.png" in save mode and stays "plan.svg" in open mode, while "plan.txt" becomes
// "plan.txt.png" in both.
QString _ensureSuffix(const QString& name, const QString& suffix, bool save) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QString();
  // The lower-case copy serves the comparison only; the returned text is cut from the name as
  // typed, so its own capitals survive.
  const QString lower = trimmed.toLower();
  for (const QString& known : knownSuffixes()) {
    if (!lower.endsWith(known)) continue;
    if (known == suffix || !save) return trimmed;
    // "Plan.SVG" has 8 characters and ".svg" has 4, so the first 4, "Plan", are kept and the
    // requested suffix follows.
    return trimmed.left(trimmed.size() - known.size()) + suffix;
  }
  return trimmed + suffix;
}

bool listsFile(const QString& path, const QString& suffix) {
  const QString lowerPath = path.toLower();
  const QString lowerSuffix = suffix.toLower();
  // The test is for "json" anywhere in the suffix, so ".seq.json" also offers "old.json" and
  // "x.arch.json". Other suffixes must match the end of the path in full.
  if (lowerSuffix.contains(QStringLiteral("json")))
    return lowerPath.endsWith(QStringLiteral(".json"));
  return lowerPath.endsWith(lowerSuffix);
}

FolderListing listFolder(const QString& dir, const QString& suffix) {
  FolderListing listing;
  // Entries gathered before the failure are dropped, so a listing carries either entries or an
  // error and never a partial folder beside a message.
  const auto fail = [&listing](const std::error_code& ec) {
    listing.entries.clear();
    listing.error = QStringLiteral("无法读取目录：") + QString::fromLocal8Bit(ec.message().c_str());
    return listing;
  };

  std::error_code ec;
  // The overloads that take an error code report a missing or forbidden folder through `ec`
  // instead of throwing.
  fs::directory_iterator it(toFs(dir), ec);
  if (ec) return fail(ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(ec);
    const fs::directory_entry& entry = *it;
    const QString path = fromFs(entry.path());
    std::error_code probe;  // an entry that cannot be examined is left out, not fatal
    // The test follows symbolic links, so a link to a folder is listed as a folder and can be
    // opened like one.
    if (entry.is_directory(probe)) {
      listing.entries.append({path, fileio::baseName(path), true});
    } else if (entry.is_regular_file(probe) && listsFile(path, suffix)) {
      listing.entries.append({path, fileio::baseName(path), false});
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop finishes without
  // entering its body again. Without this test a folder that broke off halfway would pass as
  // completely read.
  if (ec) return fail(ec);

  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              // When just one of the two is a folder, it goes first: the result is true exactly
              // when that one is `a`.
              if (a.isFolder != b.isFolder) return a.isFolder;
              const QString la = a.path.toLower(), lb = b.path.toLower();
              // Names that differ only in case (possible on Linux) keep a fixed order.
              return la != lb ? la < lb : a.path < b.path;
            });
  return listing;
}

QStringList windowsDesktopCandidates(const QString& oneDrive, const QString& userProfile) {
  const QString desktop = QStringLiteral("Desktop");
  QStringList candidates;
  if (!oneDrive.isEmpty()) candidates << oneDrive + QLatin1Char('\\') + desktop;
  if (!userProfile.isEmpty()) {
    candidates << userProfile + QLatin1Char('\\') + desktop;
    candidates << userProfile + QStringLiteral("\\OneDrive\\") + desktop;
  }
  return candidates;
}

ChooserPlaces systemPlaces() {
  ChooserPlaces places;
#ifdef Q_OS_WIN
  // An unset variable reads as empty text, which startFolder() and windowsDesktopCandidates() both
  // take as "unknown".
  places.profile = qEnvironmentVariable("USERPROFILE");
  places.desktopCandidates =
      windowsDesktopCandidates(qEnvironmentVariable("OneDrive"), places.profile);
#else
  // The XDG desktop folder (QStandardPaths reads user-dirs.dirs); the home folder takes the
  // profile's place.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty()) places.desktopCandidates << desktop;
  places.profile = qEnvironmentVariable("HOME");
#endif
  places.current = QDir::currentPath();
  return places;
}

std::optional<QString> findDesktop(const QStringList& candidates) {
  for (const QString& candidate : candidates) {
    if (isFolder(candidate)) return normalFolder(candidate);
  }
  return std::nullopt;
}

QStringList fileRoots() {
  QStringList roots;
#ifdef Q_OS_WIN
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const QString root = QLatin1Char(letter) + QStringLiteral(":/");
    if (QFileInfo(root).isDir()) roots << root;
  }
#else
  roots << QStringLiteral("/");
  const QString home = normalFolder(QDir::homePath());
  // A home folder that is "/" itself would otherwise be offered twice.
  if (home != QLatin1String("/") && isFolder(home)) roots << home;
#endif
  return roots;
}

// Each step runs only if the one before left no existing folder. The result is always in
// normalFolder()'s spelling, absolute and without "..", so the dialog can compare and climb from
// it.
QString startFolder(const std::optional<QString>& initialPath, const QString& appDir,
                    const ChooserPlaces& places) {
  QString candidate;
  if (initialPath && !initialPath->isEmpty()) {
    const QFileInfo info(*initialPath);
    // Only an existing file is reduced to its folder. A path that does not exist stays as it is,
    // fails the next test and leaves the choice to the remembered folder.
    candidate = info.isFile() ? info.absolutePath() : *initialPath;
  }
  if (!isFolder(candidate)) candidate = readLastDir(appDir);
  if (!isFolder(candidate)) {
    if (const auto desktop = findDesktop(places.desktopCandidates)) {
      candidate = *desktop;
    } else {
      candidate = places.profile.isEmpty() ? places.current : places.profile;
    }
  }
  // The profile path was taken without a check, so a variable that names no folder is caught here.
  if (!isFolder(candidate)) candidate = places.current;
  return normalFolder(candidate);
}

QString initialName(const std::optional<QString>& defaultName,
                    const std::optional<QString>& initialPath, const QString& suffix) {
  // A given but empty name wins too, so a caller can ask for a blank field.
  if (defaultName) return *defaultName;
  if (initialPath && !initialPath->isEmpty()) return fileio::baseName(*initialPath);
  return QStringLiteral("未命名设计") + suffix;
}

QString fileBrowserTitle(bool save, const QString& suffix) {
  return (save ? QStringLiteral("保存 ") : QStringLiteral("打开 ")) + suffix +
         QStringLiteral(" 文件");
}

QString parentFolder(const QString& dir) {
  const QString clean = QDir::cleanPath(dir);
  // The argument comes back unchanged, not its cleaned form, because goUp() recognises a root by
  // comparing the two texts.
  if (QDir(clean).isRoot()) return dir;
  const QString parent = QFileInfo(clean).path();
  return parent.isEmpty() || parent == clean ? dir : parent;
}

QString joinPath(const QString& dir, const QString& name) {
  QString folder = dir;
  if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
    folder += QLatin1Char('/');
  return QDir::toNativeSeparators(folder + name);
}

bool asksBeforeReplacing(bool save, const QString& suffix, const QString& path) {
  if (!save || suffix.toLower().endsWith(QStringLiteral(".json"))) return false;
  // A folder of that name does not count, nor does a path that does not exist yet.
  return QFileInfo(path).isFile();
}

QString readLastDir(const QString& appDir) {
  if (appDir.isEmpty()) return QString();
  std::optional<QByteArray> bytes;
  try {
    bytes = fileio::readWhole(QDir(appDir).filePath(kLastDirFile), kMaxLastDirBytes);
  } catch (const fileio::FileTooLarge&) {
    // No folder's path is this long: the file is not ours, and the chooser starts elsewhere.
    return QString();
  }
  if (!bytes) return QString();
  const QString dir = QString::fromUtf8(*bytes).trimmed();
  // A folder deleted since the last choice, or on a drive now absent, counts as no memory at all.
  return isFolder(dir) ? dir : QString();
}

void writeLastDir(const QString& appDir, const QString& dir) {
  if (appDir.isEmpty()) return;
  try {
    // On a first run the data folder may not exist yet, and the file can only be written inside
    // it.
    fileio::makeFolder(appDir);
    fileio::writeWhole(QDir(appDir).filePath(kLastDirFile), QDir::toNativeSeparators(dir).toUtf8());
  } catch (const AppError&) {
    // The chooser only loses its memory of the folder; nothing to tell the user.
  }
}

}  // namespace ui
