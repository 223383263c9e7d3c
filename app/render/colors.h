// Colours of the documents and the colour sets (quint32 ARGB) as Qt colours, for every painter
// and widget.
#pragma once

#include <QColor>

inline QColor toQColor(quint32 argb) {
  return QColor::fromRgba(argb);  // QRgb is AARRGGBB, the same layout
}
