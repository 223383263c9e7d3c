// The design modules the program offers, in the order every screen lists them, and the tie
// between the controller's application mode and its module.
#pragma once

#include <QList>
#include <QString>

// The current module of the controller; home is the home screen, no module.
enum class AppMode { home, sequence, architecture };

struct ZqvModule {
  QString id;  // also the "moduleId" of recent entries
  QString title;
  QString shortTitle;
  // The glyph by its name in the Material icon set ("account_tree_outlined"); the screens map it
  // to a picture, so the core stays free of the GUI layer.
  QString icon;
  quint32 color;  // ARGB accent of the module's card, icon and badges
  QString extension;
  bool available;  // can be entered and its documents opened
  QString untitledName;
  QString tagline;
};

// The six modules: architecture, sequence, then the four not yet available.
const QList<ZqvModule>& allModules();
// The first module whose id equals the text exactly (case counts), or null.
const ZqvModule* moduleById(const QString& id);
// Null for home, else the module of the mode.
const ZqvModule* moduleOf(AppMode mode);
// "ZQV岚朴" at home, else "ZQV岚朴 · " + the module's title + "设计": the window-title prefix.
QString appModeLabel(AppMode mode);
