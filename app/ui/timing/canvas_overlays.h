// The elements laid over the timing canvas: the view's title, the legend column of the circular
// view, the edit tools, the statistics button and the preview of the other view, each a widget
// of its own in the canvas area, placed by the area's size and the current view.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

#include "model/models.h"
#include "theme/tokens.h"
#include "ui/shell/shell_widgets.h"

class AppController;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace ui {

// --- Pictures
// -------------------------------------------------------------------------------------

// One sample line of the dependency legend, drawn across a w × 16 area.
class _SamplePainter {
 public:
  _SamplePainter(QColor color, bool dashed, bool arrow, bool glow)
      : color_(color), dashed_(dashed), arrow_(arrow), glow_(glow) {}
  void paint(QPainter& painter, QSizeF size) const;

 private:
  QColor color_;
  bool dashed_, arrow_, glow_;
};

// The bar view in miniature: one thin bar per action in document order, a base line and the
// cycle's first and last time below it.
class _MiniBarPainter {
 public:
  _MiniBarPainter(const Project& project, const Tokens& tokens)
      : project_(project), tokens_(tokens) {}
  void paint(QPainter& painter, QSizeF size) const;

 private:
  const Project& project_;
  const Tokens& tokens_;
};

// The circular view in miniature: one ring per action in document order on a disc, the marker of
// 0° and the cycle's "360°".
class _MiniCircularPainter {
 public:
  _MiniCircularPainter(const Project& project, const Tokens& tokens)
      : project_(project), tokens_(tokens) {}
  void paint(QPainter& painter, QSizeF size) const;

 private:
  const Project& project_;
  const Tokens& tokens_;
};

// --- Elements
// -------------------------------------------------------------------------------------

// The view's name with the reading hint of the bar and circular views, in at most two lines.
class _Title : public QWidget {
 public:
  explicit _Title(QWidget* parent = nullptr);
  void setMode(ViewMode mode);
  ViewMode mode() const { return mode_; }
  // The whole text as laid out: the name, and for bar and circular two spaces and the hint.
  QString text() const;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ViewMode mode_ = ViewMode::bar;
};

// A framed box: inner margin 10, corner radius 10, the card colour at 96 % and a 1-px border in
// `border` (the fine border colour without one). Its content goes into column().
class _Card : public QWidget {
 public:
  explicit _Card(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                 std::optional<ColorRole> border = std::nullopt);
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<ColorRole> border_;
  QVBoxLayout* column_;
};

// Every action of the chart with its lane, its angles within the cycle and its duration.
class _CircularLegend : public _Card {
 public:
  _CircularLegend(const AppController& controller, QWidget* parent = nullptr);
  // The two lines of the action at `index` in document order.
  static QString firstLine(const Project& project, qsizetype index);
  static QString secondLine(const Project& project, qsizetype index);
  // Takes the height the current actions need.
  void refresh();

 private:
  const AppController& controller_;
  QWidget* body_;
};

// The details of the primary selected action, or the hint to select one.
class _SelectedActionCard : public _Card {
 public:
  _SelectedActionCard(const AppController& controller, QWidget* parent = nullptr);
  static QString hintText();  // "未选中动作\n点击画布或左侧列表选择"
  // "Δ = 0.467 s · 层 L2 · 槽 1 · ST1"
  static QString deltaLine(const Project& project, const Action& action);
  void refresh();

 private:
  const AppController& controller_;
  QWidget* body_;
};

// One sample line, 16 high, in a colour slot of the theme.
class _SampleLine : public QWidget {
 public:
  _SampleLine(ColorRole color, bool dashed, bool arrow, bool glow, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRole color_;
  bool dashed_, arrow_, glow_;
};

// The line styles of the dependency types and of the critical path.
class _DepTypeLegend : public _Card {
 public:
  explicit _DepTypeLegend(QWidget* parent = nullptr);
};

// The tile that opens the cycle statistics.
class _StatsButton : public QAbstractButton {
 public:
  _StatsButton(AppController& controller, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Seven tiles for editing the selected action, in a column or a row. All are always enabled; those
// that need a selection do nothing without one.
class _EditTools : public QWidget {
 public:
  static constexpr int kTileWidth = 40;
  static constexpr int kTileHeight = 34;
  static constexpr int kGap = 5;
  static constexpr int kPadding = 6;

  _EditTools(AppController& controller, bool vertical, QWidget* parent = nullptr);
  bool vertical() const { return vertical_; }
  // The tile labelled `label` ("添加" … "对齐"), or null.
  QAbstractButton* tile(const QString& label) const;
  const QList<QAbstractButton*>& tiles() const { return tiles_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void run(int index);

  AppController& controller_;
  bool vertical_;
  QList<QAbstractButton*> tiles_;
};

// A card 150 wide with a header and the other view in miniature; a click switches to that view.
class PreviewCard : public _Card {
 public:
  static constexpr int kWidth = 150;

  ViewMode target() const { return target_; }

 protected:
  PreviewCard(AppController& controller, ViewMode target, QWidget* parent);
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AppController& controller_;
  ViewMode target_;
};

class _BarPreviewCard : public PreviewCard {
 public:
  static constexpr int kPictureHeight = 84;
  explicit _BarPreviewCard(AppController& controller, QWidget* parent = nullptr)
      : PreviewCard(controller, ViewMode::bar, parent) {}
};

class _CircularPreviewCard : public PreviewCard {
 public:
  static constexpr int kPictureHeight = 112;
  explicit _CircularPreviewCard(AppController& controller, QWidget* parent = nullptr)
      : PreviewCard(controller, ViewMode::circular, parent) {}
};

// --- The overlays
// ---------------------------------------------------------------------------------

// Lays the elements over the canvas area `area`, each a child widget of it placed by the area's
// size, so that the canvas keeps every click that lands beside them. The elements follow the
// controller on every notification; `leftInset` and `rightInset` are the widths the side-panel
// rails take at the area's edges.
class CanvasOverlays : public QObject {
 public:
  // Space between the elements and the area's edges (after the insets).
  static constexpr int kMargin = 18;
  static constexpr int kLegendWidth = 268;
  // The smallest areas that show the legend column, the bar view's tools, the statistics button
  // and the preview.
  static constexpr QSize kLegendMin{1180, 760};
  static constexpr int kBarToolsMinWidth = 700;
  static constexpr QSize kStatsMin{820, 700};
  static constexpr QSize kPreviewMin{720, 560};

  // `flagA` and `flagB` are handed in by the main screen (always true) and read by nothing.
  CanvasOverlays(AppController& controller, int leftInset, int rightInset, bool flagA, bool flagB,
                 QWidget* area);

  void setInsets(int leftInset, int rightInset);
  int leftInset() const { return leftInset_; }
  int rightInset() const { return rightInset_; }
  // Whether the elements may show at all (the timing-chart module is open).
  void setShown(bool shown);
  bool shown() const { return shown_; }
  // Contents from the controller, then the places; runs on every notification.
  void refresh();
  // The places for the area's size and the current view.
  void arrange();

  _Title* title() const { return title_; }
  QScrollArea* legendColumn() const { return legendColumn_; }
  _CircularLegend* legend() const { return legend_; }
  _SelectedActionCard* selectedCard() const { return selected_; }
  _DepTypeLegend* depLegend() const { return depLegend_; }
  _StatsButton* statsButton() const { return stats_; }
  _EditTools* barTools() const { return barTools_; }
  _EditTools* circularTools() const { return circularTools_; }
  _BarPreviewCard* barPreview() const { return barPreview_; }
  _CircularPreviewCard* circularPreview() const { return circularPreview_; }
  // Every element, in stacking order from the bottom.
  QList<QWidget*> elements() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppController& controller_;
  QWidget* area_;
  int leftInset_;
  int rightInset_;
  bool flags_[2];
  bool shown_ = true;
  _Title* title_;
  QScrollArea* legendColumn_;
  _CircularLegend* legend_;
  _SelectedActionCard* selected_;
  _DepTypeLegend* depLegend_;
  _StatsButton* stats_;
  _EditTools* barTools_;
  _BarPreviewCard* barPreview_;
  _CircularPreviewCard* circularPreview_;
  _EditTools* circularTools_;
};

}  // namespace ui
