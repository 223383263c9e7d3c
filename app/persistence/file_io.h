// Whole-file reads and writes. Writes go through a temporary file that replaces the target in
// one step, so after a crash or a full disk the file on disk is the old one or the new one.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace fileio {

// Throws AppError (Chinese message with the path) when the file cannot be written.
void writeWhole(const QString& path, const QByteArray& bytes);
// The whole content, or nothing when the file is missing or unreadable.
std::optional<QByteArray> readWhole(const QString& path);
// Creates the folder and its missing parents; throws AppError when that fails.
void makeFolder(const QString& path);
// The folder part of a path ("" for a bare name).
QString folderOf(const QString& path);
// The part after the last "\" or "/" (the whole text when it holds neither).
QString baseName(const QString& path);

}  // namespace fileio
