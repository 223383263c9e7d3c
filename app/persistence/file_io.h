// Whole-file reads and writes. Writes go through a temporary file that replaces the target in
// one step, so after a crash or a full disk the file on disk is the old one or the new one.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "util/app_error.h"

namespace fileio {

// Replaces the whole file: the bytes go to a temporary file of our own beside the target (see
// tempFileFor), are flushed and synced to the disk, and the temporary file is renamed over the
// target; a link is followed to the file it names. On any failure the target is untouched, the
// temporary file is removed, and AppError says in Chinese which file and why ("磁盘空间不足"
// for a full disk). `beforeReplace` runs once the new content is safely on the disk, just before
// the rename; what it throws fails the write. Leftovers of earlier interrupted writes of the
// same file are removed first: they are the only files whose names tempFileFor can give.
void writeWhole(const QString& path, const QByteArray& bytes,
                const std::function<void()>& beforeReplace = {});
// The name of a temporary file for `path`: the target's name, a point, eight hexadecimal
// digits and ".zqv-tmp", in the target's folder.
QString tempFileFor(const QString& path);
// Tests stop a process at an exact point between two writes: the hook is called with the
// target's path each time a file has been replaced. Nothing else sets it.
void setAfterReplaceHook(void (*hook)(const QString& path));
// Whether `fileName` (a bare name) is one that tempFileFor gives for a file named `targetName`.
bool isTempFileOf(const QString& fileName, const QString& targetName);
// Thrown by readWhole for a file larger than the reader's limit; the message names the file, its
// size and the limit.
class FileTooLarge : public AppError {
 public:
  using AppError::AppError;
};
// No file the program reads by itself comes near this: a snapshot holds at most a timing chart
// and a diagram of the largest size that opens.
inline constexpr qint64 kMaxReadBytes = 512LL * 1024 * 1024;
// The whole content of a regular file, or nothing when the file is missing, unreadable or not a
// regular file (a device or a pipe would never end). A file larger than `maxBytes` is not read:
// FileTooLarge says so, with sizes in MB.
std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes = kMaxReadBytes);
// The bytes without a leading UTF-8 byte order mark, which editors on Windows often put before
// a text; nothing else of them changes.
QByteArray withoutUtf8Bom(const QByteArray& bytes);
// Sizes as the messages give them: "1536.0 MB".
QString megabytesText(qint64 bytes);
// Removes what interrupted writes of `path` and of its backup `path` + ".bak" left beside them.
void removeLeftoversOf(const QString& path);
// Creates the folder and its missing parents; throws AppError when that fails.
void makeFolder(const QString& path);
// The path as the system names it, for std::filesystem.
std::filesystem::path nativePath(const QString& path);
// The folder part of a path ("" for a bare name).
QString folderOf(const QString& path);
// The part after the last "\" or "/" (the whole text when it holds neither).
QString baseName(const QString& path);

}  // namespace fileio
