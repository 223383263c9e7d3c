// The application theme built from a colour set: palette, fonts and the style sheet the
// widgets share, and the way screens reach the current set.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include "render/colors.h"
#include "theme/tokens.h"

class QWidget;

// Carries one colour set inside the application theme.
struct TokensTheme {
  Tokens tokens;

  // Animated theme changes never blend two sets: this set up to half way, the other from then on.
  const TokensTheme& lerp(const TokensTheme& other, double t) const {
    return t < 0.5 ? *this : other;
  }
};

struct AppTheme {
  Brightness brightness = Brightness::light;
  QPalette palette;
  QFont font;       // body text: 12 px
  QFont smallFont;  // small text: 11 px, drawn in textMuted
  QString styleSheet;
  TokensTheme extension;
};

// The family list every screen text uses.
QStringList appFontFamilies();

AppTheme buildTheme(const Tokens& tokens);

// Installs the theme on the application (palette, font, style sheet) and makes its set the
// one that `tok` answers.
void applyTheme(const AppTheme& theme);

// The colour set of the theme in force for a widget (the application's when none is given).
const Tokens& tok(const QWidget* context = nullptr);
