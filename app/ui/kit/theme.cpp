// Application theme from a colour set, see theme.h.
#include "ui/kit/theme.h"

#include <QApplication>
#include <QColor>

namespace {

// Turns a colour set into a palette, two fonts and one shared style sheet, and keeps the set that
// widgets paint with. Building changes nothing global; only installing copies the set into static
// storage and hands the rest to Qt. Until the first install, lookups answer the light set, so
// widgets can ask for colours before any theme exists.
const Tokens* g_current = &lightTokens;
Tokens g_installed;

// Writes the alpha as 0 to 255, which Qt style sheets accept: opaque white becomes
// rgba(255,255,255,255).
QString css(quint32 argb) {
  const QColor c = toQColor(argb);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

}  // namespace

QStringList appFontFamilies() {
  // Where the Windows faces are missing (Linux), the CJK face the setup installs takes over
  // before the generic fallback, which may have no Chinese glyphs at all.
  return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Segoe UI"),
          QStringLiteral("sans-serif")};
}

AppTheme buildTheme(const Tokens& t) {
  AppTheme theme;
  theme.brightness = t.brightness;
  theme.extension = TokensTheme{t};

  QPalette p;
  const auto set = [&p](QPalette::ColorRole role, quint32 c) {
    p.setColor(QPalette::All, role, toQColor(c));
  };
  set(QPalette::Window, t.background);
  set(QPalette::WindowText, t.text);
  set(QPalette::Base, t.card);
  set(QPalette::AlternateBase, t.panel);
  set(QPalette::Text, t.text);
  set(QPalette::PlaceholderText, t.textFaint);
  set(QPalette::Button, t.panel);
  set(QPalette::ButtonText, t.text);
  set(QPalette::BrightText, t.danger);
  set(QPalette::Highlight, t.accent);
  set(QPalette::HighlightedText, t.onAccent);
  set(QPalette::ToolTipBase, t.dialog);
  set(QPalette::ToolTipText, t.text);
  set(QPalette::Link, t.accent);
  set(QPalette::LinkVisited, t.accent2);
  set(QPalette::Light, t.border);
  set(QPalette::Midlight, t.border);
  set(QPalette::Mid, t.borderStrong);
  set(QPalette::Dark, t.borderStrong);
  set(QPalette::Shadow, t.shadow);
  // `set` writes every colour group, Disabled included, so these three must come after it or they
  // would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, toQColor(t.textFaint));
  p.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(t.textFaint));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, toQColor(t.textFaint));
  theme.palette = p;

  theme.font.setFamilies(appFontFamilies());
  theme.font.setPixelSize(12);
  // Copied once the families are set, so both fonts share them and differ only in pixel size, 12
  // against 11.
  theme.smallFont = theme.font;
  theme.smallFont.setPixelSize(11);

  // The placeholders follow the argument order: %1 is `background`, %5 `selectedRow`, %9 `accent`.
  // A new colour must keep that order.
  theme.styleSheet =
      QStringLiteral(
          "QWidget#appRoot { background: %1; }"
          "QToolTip { background: %2; color: %3; border: 1px solid %4; }"
          "QMenu { background: %2; color: %3; border: 1px solid %4; }"
          "QMenu::item:selected { background: %5; }"
          "QMenu::item:disabled { color: %6; }"
          "QDialog { background: %2; color: %3; }"
          "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { background: %7; color: %3;"
          " border: 1px solid %8; border-radius: 6px; padding: 3px 6px; }"
          "QLineEdit:focus, QComboBox:focus { border-color: %9; }")
          .arg(css(t.background), css(t.dialog), css(t.text), css(t.borderStrong),
               css(t.selectedRow), css(t.textFaint), css(t.card), css(t.border), css(t.accent));
  return theme;
}

void applyTheme(const AppTheme& theme) {
  // The set is switched before Qt is told: setPalette sends PaletteChange, and widgets such as
  // PanelScrollArea answer it by reading `tok`. Copying also lets `theme` be a temporary.
  g_installed = theme.extension.tokens;
  g_current = &g_installed;
  // Without a QApplication only the colour set changes.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app->setStyleSheet(theme.styleSheet);
  }
}

// The widget is ignored. After an install the reference points at `g_installed`, whose contents
// the next install replaces in place.
const Tokens& tok(const QWidget*) { return *g_current; }
