// File names made from a document name (suggested save names, export names).
#pragma once

#include <QString>

// The name with every path separator and every character that a file name cannot hold on
// Windows or elsewhere removed (< > : " / \ | ? * and control codes), blanks trimmed, and a
// device name such as CON or LPT1 followed by "_". A name that keeps nothing but dots gives
// "未命名". The document's own name is never changed; only file names are made with this.
QString safeFileName(const QString& name);
