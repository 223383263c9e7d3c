// What the architecture module's two side panels are built from: their constant tables (polar
// angles, grid sizes, the pen palette, the shape kinds with their tiles and insert sizes), a
// layout that wraps its items over rows, and the small painted controls both panels share.
#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "arch/arch_models.h"
#include "geom/size.h"
#include "ui/shell/shell_widgets.h"

class QVBoxLayout;

namespace ui {

// --- Tables ------------------------------------------------------------------------------------

// The polar angle choices in degrees: 5, 10, 15, 22.5, 30, 45.
const QList<double>& archPolarChoices();
// The grid size choices in world units: 10, 20, 40, 80.
const QList<double>& archGridChoices();
// The eight pen colours, also the choices of the layer colour dialog.
const QList<ArchColor>& archPenPalette();
// The ten basic kinds of the shape library, then the six IT kinds, in tile order.
const QList<ArchShapeType>& archBasicTiles();
const QList<ArchShapeType>& archItTiles();
// The label of a kind's library tile; empty for the kinds without a tile.
QString archTileLabel(ArchShapeType type);
// The width × height a library insertion gives the kind; nothing for the kinds without a tile.
std::optional<geom::Size> archInsertSize(ArchShapeType type);
// A polar chip's label: the angle and "°", whole angles without decimals ("15°", "22.5°").
QString archPolarChipLabel(double degrees);
// A grid chip's label: the size as a whole number without unit ("20").
QString archGridChipLabel(double size);

// --- Painting ----------------------------------------------------------------------------------

// Draws the kind's icon filling `box` in `color`: the kind's own outline (the same one the canvas
// draws) for the closed shapes and the devices, a text field, an arrow, a polyline, a squiggle
// or a puzzle piece for the others.
void paintArchKindIcon(QPainter& painter, const QRectF& box, ArchShapeType type,
                       const QColor& color);
// The panels' glyphs on the 24 × 24 grid (eyes, padlocks, alignment marks), then the
// workspace's. Returns false and draws nothing for a name none of them knows.
bool paintArchPanelGlyph(QPainter& painter, const QRectF& box, const QString& name,
                         const QColor& color);

// --- Layout ------------------------------------------------------------------------------------

// Lays its items out left to right and starts a new row where the next one no longer fits. With
// a uniform width every row holds as many columns as fit at that width and the items share the
// row's width equally; otherwise each item keeps its own width.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 6);
  ~WrapLayout() override;

  // 0: items keep their own widths.
  void setUniformWidth(int minimumItemWidth) { uniform_ = minimumItemWidth; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (only measures when `apply` is false); the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
  int uniform_ = 0;
};

// --- Controls ----------------------------------------------------------------------------------

// What every control of the panels shares: a tap runs its action guarded, so an error is shown
// instead of unwinding into Qt; the action is a copy, since the refresh it causes hands the
// control a new one while this one still runs. No keyboard focus: the keys stay with the
// workspace's shortcuts.
class PanelButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PanelButton(QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

 private:
  std::function<void()> onTap_;
};

// A few lines of text wrapped to the width it is given, at most `maxLines` of them with an
// ellipsis where it is cut.
class WrappedLabel : public QWidget {
  Q_OBJECT

 public:
  WrappedLabel(const QString& text, double px, ColorRole role, int maxLines = 99,
               QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  // The lines as laid out at the present width.
  QStringList lines() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }
  QSize minimumSizeHint() const override { return {20, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  ColorRole role_;
  int maxLines_;
};

// A row with its label on the left and a switch on the right; a tap anywhere on the row asks for
// the opposite value.
class SwitchRow : public PanelButton {
  Q_OBJECT

 public:
  explicit SwitchRow(const QString& label, QWidget* parent = nullptr);
  bool value() const { return value_; }
  void setValue(bool value, std::function<void(bool)> setter);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {60, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool value_ = false;
};

// A small choice chip, tinted and framed in the accent colour while selected.
class ChoiceChip : public PanelButton {
  Q_OBJECT

 public:
  explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};

// A bordered card on the card colour, as wide as its column; its children go into column().
class PanelCard : public QWidget {
  Q_OBJECT

 public:
  explicit PanelCard(QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
};

// A small framed text button; a danger button takes the danger colour for its text and frame.
class MiniButton : public PanelButton {
  Q_OBJECT

 public:
  MiniButton(const QString& label, bool danger, QWidget* parent = nullptr);
  bool danger() const { return danger_; }
  void setLabel(const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool danger_;
};

// A small square button showing one glyph in a theme colour, with a tooltip.
class PanelIconButton : public PanelButton {
  Q_OBJECT

 public:
  PanelIconButton(int side, double glyphPx, QWidget* parent = nullptr);
  const QString& glyph() const { return glyph_; }
  ColorRole colorRole() const { return role_; }
  void setLook(const QString& glyph, ColorRole role, const QString& tooltip);
  // A frame in the strong border colour around the glyph.
  void setFramed(bool framed);
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  ColorRole role_ = &Tokens::textMuted;
  int side_;
  double glyphPx_;
  bool framed_ = false;
};

// A shape-library tile: the kind's icon above its label.
class LibraryTile : public PanelButton {
  Q_OBJECT

 public:
  LibraryTile(ArchShapeType kind, QWidget* parent = nullptr);
  ArchShapeType kind() const { return kind_; }
  QSize sizeHint() const override { return {60, 58}; }
  QSize minimumSizeHint() const override { return {40, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ArchShapeType kind_;
};

// A round colour swatch; the chosen one is ringed in the accent colour with a thicker border.
class ColorDot : public PanelButton {
  Q_OBJECT

 public:
  ColorDot(ArchColor color, int diameter, QWidget* parent = nullptr);
  ArchColor color() const { return color_; }
  bool ringed() const { return ringed_; }
  void setColor(ArchColor color);
  void setRinged(bool ringed);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ArchColor color_;
  int diameter_;
  bool ringed_ = false;
};

// A full-width text button with a glyph before its label, both in the danger colour.
class DangerTextButton : public PanelButton {
  Q_OBJECT

 public:
  DangerTextButton(const QString& glyph, const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
};

// The section heading both panels share: one line with an ellipsis, semi-bold, in the secondary
// text colour, with a little air above it.
TextLine* _sec(const QString& text, QWidget* parent = nullptr);

}  // namespace ui
