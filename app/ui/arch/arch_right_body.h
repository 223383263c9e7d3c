// The right side panel of the architecture module: the card of the current selection with the
// commands that apply to it (text, label, drawing order, polyline or curve, alignment and
// distribution, deletion), the layer list and the document's statistics.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "arch/arch_models.h"
#include "ui/shell/shell_widgets.h"

class AppController;
class QVBoxLayout;

namespace ui {

class ColorDot;
class HeaderAction;
class MiniButton;
class PanelCard;
class PanelIconButton;
class WrappedLabel;

// Which card the selection gives: one id is looked up as a shape, then a connector, then an ink
// stroke; two or more ids give the multiple-selection card; none, or one that names nothing, the
// empty card.
enum class ArchSelectionCard { shape, connector, stroke, empty, multiple };
ArchSelectionCard archSelectionCard(const ArchDoc& doc, const QStringList& selection);

// The texts of a shape's card: "服务器 · S3"; "尺寸 176 × 88 px" or "3 个折点 · 箭头"; and
// "文字：A / B", empty when the shape has no text.
struct ArchShapeCardTexts {
  QString title;
  QString detail;
  QString text;
};
ArchShapeCardTexts archShapeCardTexts(const ArchShape& shape);
// "标签：" and the label, or "（无标签）" in its place.
QString archConnectorLabelLine(const ArchConnector& connector);
// "元件 12 · 连线 9 · 墨迹 0".
QString archStatsLine(const ArchDoc& doc);

// The title line of a card: an optional kind icon in a colour of its own, then the text.
class CardTitle : public QWidget {
  Q_OBJECT

 public:
  explicit CardTitle(QWidget* parent = nullptr);
  void setContent(const QString& text, std::optional<ArchShapeType> icon = {},
                  ArchColor iconColor = 0);
  const QString& text() const { return text_; }
  std::optional<ArchShapeType> icon() const { return icon_; }
  ArchColor iconColor() const { return iconColor_; }
  QSize sizeHint() const override { return {200, 22}; }
  QSize minimumSizeHint() const override { return {40, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<ArchShapeType> icon_;
  ArchColor iconColor_ = 0;
};

// What one layer's row shows.
struct ArchLayerRowContent {
  ArchLayer layer;
  bool active = false;
  bool deletable = false;
  bool operator==(const ArchLayerRowContent&) const = default;
};

// One layer of the list: the visibility and lock buttons, the colour swatch, the name and, while
// the document has more than one layer, the delete cross. A tap on the row activates the layer,
// a double tap renames it. Filled in place, so a row may be tapped while the notification it
// causes refills it.
class ArchLayerRow : public QWidget {
  Q_OBJECT

 public:
  explicit ArchLayerRow(QWidget* parent = nullptr);
  const ArchLayerRowContent& content() const { return content_; }
  void setContent(const ArchLayerRowContent& content);

  PanelIconButton* visibilityButton() const { return eye_; }
  PanelIconButton* lockButton() const { return lock_; }
  ColorDot* swatch() const { return swatch_; }
  PanelIconButton* deleteButton() const { return delete_; }
  // Where the name is drawn, in the row's coordinates.
  QRect nameRect() const;
  QSize sizeHint() const override { return {200, 34}; }

 signals:
  void tapped(const QString& layerId);
  void doubleTapped(const QString& layerId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ArchLayerRowContent content_;
  PanelIconButton* eye_;
  PanelIconButton* lock_;
  ColorDot* swatch_;
  PanelIconButton* delete_;
  bool pressed_ = false;
};

// The column of layer rows. It is as tall as every row together, but holds row widgets only for
// the rows in and near the part its scrolling panel shows, and fills them again as the panel
// scrolls: a document may give each of thousands of shapes a layer of its own.
class ArchLayerList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 34;
  static constexpr int kSpacing = 4;
  static constexpr int kPitch = kRowHeight + kSpacing;
  // Rows made beyond each end of the part shown (all of them while nothing is shown).
  static constexpr qsizetype kSpare = 24;

  // `make` gives a new row; `fill` shows the layer at an index in a row.
  ArchLayerList(std::function<ArchLayerRow*()> make,
                std::function<void(ArchLayerRow*, qsizetype)> fill, QWidget* parent = nullptr);

  // The number of layers; then every row made is filled again.
  void setCount(qsizetype count);
  qsizetype count() const { return count_; }
  // The index of the layer the first made row shows, and the made rows in order.
  qsizetype firstRow() const { return first_; }
  const QList<ArchLayerRow*>& rows() const { return rows_; }
  // The part of the list that its ancestors leave in sight, in its own coordinates.
  QRect shownPart() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void watchAncestors();
  // Makes, fills and places the rows the shown part asks for; with `refill` also the ones that
  // already showed their layer.
  void place(bool refill);

  std::function<ArchLayerRow*()> make_;
  std::function<void(ArchLayerRow*, qsizetype)> fill_;
  qsizetype count_ = 0;
  qsizetype first_ = 0;
  QList<ArchLayerRow*> rows_;
  QList<ArchLayerRow*> spare_;  // made, hidden, for later
  QList<QPointer<QWidget>> watched_;
};

// The right panel's body: a column without scrolling of its own. It keeps nothing of the
// document: every refresh reads the controller afresh, shows the selection's card with the values
// it was built from and refills the layer rows in place, making or retiring rows only when the
// number of layers changes.
class ArchRightBody : public QWidget {
  Q_OBJECT

 public:
  explicit ArchRightBody(AppController& controller, QWidget* parent = nullptr);

  AppController& controller() const { return controller_; }
  void refresh();

  // --- The pieces.
  // A bordered card of full width holding `children`.
  PanelCard* _card(const QList<QWidget*>& children);
  // A small text button; with `danger` its text and frame take the danger colour.
  MiniButton* _mini(const QString& label, std::function<void()> onTap, bool danger = false);
  // An icon button whose tap aligns or distributes the selection.
  PanelIconButton* _alignBtn(const QString& glyph, const QString& tooltip, ArchAlign align);
  // Fills `into` (a new row when null) with the layer.
  ArchLayerRow* _layerRow(const ArchLayer& layer, ArchLayerRow* into = nullptr);
  // A small icon button of a layer row.
  static void _layerMiniIcon(PanelIconButton* button, const QString& glyph, ColorRole color,
                             std::function<void()> onTap, const QString& tooltip);

  // --- The actions; each works on the value the panel was built with.
  void _editText(const ArchShape& shape);
  void _editConnLabel(const ArchConnector& connector);
  void _togglePolyCurve(const ArchShape& shape);
  void _renameLayer(const ArchLayer& layer);
  void _pickLayerColor(const ArchLayer& layer);

  // --- What is shown, for the tests and the screenshots.
  ArchSelectionCard shownCard() const { return shown_; }
  PanelCard* card(ArchSelectionCard which) const;
  CardTitle* shapeTitle() const { return shapeTitle_; }
  TextLine* shapeDetail() const { return shapeDetail_; }
  WrappedLabel* shapeText() const { return shapeText_; }
  MiniButton* editTextButton() const { return editText_; }
  MiniButton* raiseButton() const { return raise_; }
  MiniButton* lowerButton() const { return lower_; }
  MiniButton* polyCurveButton() const { return polyCurve_; }
  MiniButton* shapeDeleteButton() const { return shapeDelete_; }
  CardTitle* connectorTitle() const { return connTitle_; }
  WrappedLabel* connectorLabel() const { return connLabel_; }
  MiniButton* editLabelButton() const { return editLabel_; }
  MiniButton* connectorDeleteButton() const { return connDelete_; }
  CardTitle* strokeTitle() const { return strokeTitle_; }
  WrappedLabel* strokeDetail() const { return strokeDetail_; }
  MiniButton* strokeDeleteButton() const { return strokeDelete_; }
  MiniButton* selectAllButton() const { return emptySelectAll_; }
  CardTitle* multipleTitle() const { return multiTitle_; }
  MiniButton* multipleSelectAllButton() const { return multiSelectAll_; }
  MiniButton* deselectButton() const { return deselect_; }
  const QList<PanelIconButton*>& alignButtons() const { return alignButtons_; }
  MiniButton* multipleDeleteButton() const { return multiDelete_; }
  HeaderAction* newLayerButton() const { return newLayer_; }
  // The rows made for the layers in and near sight; the first shows layer layerList()->firstRow().
  const QList<ArchLayerRow*>& layerRows() const;
  ArchLayerList* layerList() const { return layerList_; }
  TextLine* statsLine() const { return stats_; }

 private:
  void showShape(const ArchShape& shape);
  void showConnector(const ArchConnector& connector);
  void showStroke(const ArchStroke& stroke);
  void showLayers(const ArchDoc& doc);
  QWidget* buttonRow(const QList<QWidget*>& buttons);

  AppController& controller_;
  ArchSelectionCard shown_ = ArchSelectionCard::empty;
  PanelCard* shapeCard_ = nullptr;
  PanelCard* connCard_ = nullptr;
  PanelCard* strokeCard_ = nullptr;
  PanelCard* emptyCard_ = nullptr;
  PanelCard* multiCard_ = nullptr;
  CardTitle* shapeTitle_ = nullptr;
  TextLine* shapeDetail_ = nullptr;
  WrappedLabel* shapeText_ = nullptr;
  MiniButton* editText_ = nullptr;
  MiniButton* raise_ = nullptr;
  MiniButton* lower_ = nullptr;
  MiniButton* polyCurve_ = nullptr;
  MiniButton* shapeDelete_ = nullptr;
  CardTitle* connTitle_ = nullptr;
  WrappedLabel* connLabel_ = nullptr;
  MiniButton* editLabel_ = nullptr;
  MiniButton* connDelete_ = nullptr;
  CardTitle* strokeTitle_ = nullptr;
  WrappedLabel* strokeDetail_ = nullptr;
  MiniButton* strokeDelete_ = nullptr;
  MiniButton* emptySelectAll_ = nullptr;
  CardTitle* multiTitle_ = nullptr;
  MiniButton* multiSelectAll_ = nullptr;
  MiniButton* deselect_ = nullptr;
  QList<PanelIconButton*> alignButtons_;
  MiniButton* multiDelete_ = nullptr;
  HeaderAction* newLayer_ = nullptr;
  ArchLayerList* layerList_ = nullptr;
  TextLine* stats_ = nullptr;
};

}  // namespace ui
