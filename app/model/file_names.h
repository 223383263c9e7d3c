// File names made from a document name (suggested save names, export names).
#pragma once

#include <QString>
#include <optional>

// The name with every path separator and every character that a file name cannot hold on
// Windows or elsewhere removed (< > : " / \ | ? * and control codes), blanks trimmed, and a
// device name such as CON or LPT1 followed by "_". A name that keeps nothing but dots gives
// "未命名". The document's own name is never changed; only file names are made with this.
QString safeFileName(const QString& name);

// The name an architecture diagram goes by, for the names its save and exports propose and for
// the footer of its picture: its file's name without the folder and without ".arch.json" (or
// without its last extension), or "架构图" for a diagram that has no file yet.
QString archDocumentName(const std::optional<QString>& archPath);
