// The file chooser's rules without any widget: the name's suffix, which entries a folder lists
// and in what order, where the chooser starts, and the remembered last folder.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ui {

// Completes the typed file name with the requested suffix (with its dot). Empty when the name is
// blank. A name that already ends in a suffix the program knows keeps it when it is the requested
// one (letter case included); a different known suffix is replaced in save mode and kept in open
// mode, so a listed legacy document opens under its own name.
QString _ensureSuffix(const QString& name, const QString& suffix, bool save);

// The suffixes _ensureSuffix recognises, in the order it tests them: longer endings before the
// ".json" they end in.
const QStringList& knownSuffixes();

// Whether a file of a folder listing is offered for the requested suffix: compared in lower case,
// and every JSON file for a JSON suffix, so older and hand-named documents stay reachable.
bool listsFile(const QString& path, const QString& suffix);

struct FolderEntry {
  QString path;  // full path, "/" separators
  QString name;  // last component
  bool isFolder = false;
};

struct FolderListing {
  QList<FolderEntry> entries;    // folders first, each group by lower-case path
  std::optional<QString> error;  // "无法读取目录：" and the reason, with no entries
};

// Lists a folder, not recursively: every sub-folder and the files listsFile keeps.
FolderListing listFolder(const QString& dir, const QString& suffix);

// The places the start folder falls back on, taken from the system by systemPlaces().
struct ChooserPlaces {
  QStringList desktopCandidates;  // tried in order; the first existing folder is the desktop
  QString profile;                // the user's profile folder; empty when unknown
  QString current;                // the process's working folder, the last resort
};
ChooserPlaces systemPlaces();

// The desktop candidates of a Windows machine from the values of OneDrive and USERPROFILE
// (empty when unset): OneDrive\Desktop, USERPROFILE\Desktop, USERPROFILE\OneDrive\Desktop.
QStringList windowsDesktopCandidates(const QString& oneDrive, const QString& userProfile);

// The first candidate that is an existing folder.
std::optional<QString> findDesktop(const QStringList& candidates);

// The roots offered beside the desktop: the existing drive roots A: to Z: on Windows, "/" and
// the home folder elsewhere. Probing 26 drives is slow on some machines, so the dialog asks once
// per opening.
QStringList fileRoots();

// The folder the chooser opens in: the folder of `initialPath` (or `initialPath` itself when it
// is no file), else the folder remembered in `appDir`, else the desktop, the profile folder and
// the working folder.
QString startFolder(const std::optional<QString>& initialPath, const QString& appDir,
                    const ChooserPlaces& places);

// The name field's first text: `defaultName` when given (even empty), else the last component
// of a non-empty `initialPath`, else "未命名设计" with the suffix.
QString initialName(const std::optional<QString>& defaultName,
                    const std::optional<QString>& initialPath, const QString& suffix);

// "保存 .png 文件" / "打开 .seq.json 文件".
QString fileBrowserTitle(bool save, const QString& suffix);

// The parent folder, or `dir` itself at a root.
QString parentFolder(const QString& dir);

// The chosen path in the system's own separators; no doubled separator at a root.
QString joinPath(const QString& dir, const QString& name);

// Whether confirming `path` must first ask before a file is replaced: only in save mode, only for
// an existing file and only for exports; a document save keeps the old file as its backup.
bool asksBeforeReplacing(bool save, const QString& suffix, const QString& path);

// last_dir.txt in the data folder `appDir`: the folder of the last confirmed choice. Reading gives
// the empty text for a missing, empty or unusable entry; writing creates the data folder when it
// is missing. Neither ever fails: the chooser works without the file.
QString readLastDir(const QString& appDir);
void writeLastDir(const QString& appDir, const QString& dir);

}  // namespace ui
