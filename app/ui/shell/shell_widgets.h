// Small painted widgets of the home screen and the brand menu: a line of text in a theme colour,
// icon buttons, the filled and the plain text button, and the glyphs they draw.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "theme/tokens.h"

class QPainter;

namespace ui {

// A colour slot of the theme, read at paint time so that a theme switch needs only a repaint.
using ColorRole = quint32 Tokens::*;

// The screens' font family list at a size in logical pixels (half pixels allowed).
QFont shellFont(double px, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);
// The colour with its alpha replaced by `opacity`.
QColor withOpacity(quint32 argb, double opacity);

// The wash the pointer puts over a small button: its colour at 16 % while pressed and at 8 %
// while hovered, transparent otherwise.
QColor pointerWash(quint32 argb, bool hovered, bool pressed);
// That wash filled as a rounded rectangle, only while there is one.
void paintPointerWash(QPainter& painter, const QRectF& box, double radius, quint32 argb,
                      bool hovered, bool pressed);

// Draws the glyph `name` (Material icon names) filling `box` on a 24 × 24 grid: the shell's own
// glyphs and those of the shared set; "update" is the update glyph. Returns false and draws
// nothing for a name neither knows.
bool paintShellGlyph(QPainter& painter, const QRectF& box, const QString& name,
                     const QColor& color);

// One line of text in a theme colour, cut with an ellipsis when it does not fit.
class TextLine : public QWidget {
  Q_OBJECT

 public:
  TextLine(const QString& text, double px, QFont::Weight weight, ColorRole role,
           QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setLetterSpacing(double spacing);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  ColorRole role_;
};

// A square button showing a glyph, with rounded corners and a tooltip.
class GlyphButton : public QAbstractButton {
  Q_OBJECT

 public:
  GlyphButton(const QString& glyph, const QString& tooltip, int side, double glyphPx,
              ColorRole glyphRole, QWidget* parent = nullptr);
  const QString& glyph() const { return glyph_; }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  int side_;
  double glyphPx_;
  ColorRole glyphRole_;
};

// A filled button with a glyph before its label.
class FilledButton : public QAbstractButton {
  Q_OBJECT

 public:
  FilledButton(const QString& glyph, const QString& label, ColorRole fill, QSize minimum,
               QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  ColorRole fill_;
  QSize minimum_;
};

// A button that is only its text.
class PlainTextButton : public QAbstractButton {
  Q_OBJECT

 public:
  PlainTextButton(const QString& label, double px, ColorRole role, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font_;
  ColorRole role_;
};

}  // namespace ui
