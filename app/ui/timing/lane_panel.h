// The lane panel, the left side panel of the timing chart: the document-settings entry, the new
// and delete commands, one row per drawn lane with its actions, the station and phase-zone
// entries, the view-mode buttons, the display options, the station loads and the tips.
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/models.h"
#include "ui/shell/shell_widgets.h"

class AppController;
class QFontMetricsF;
class QVBoxLayout;

namespace ui {

class SidePanel;

// The tooltip of the entries the read-only flowchart view disables.
extern const QString kFlowReadOnlyTip;

// `text` cut to `width` as QFontMetricsF::elidedText cuts it, measuring no more of it than could
// show: the panel's texts are names, which may run to millions of characters.
QString elideLong(const QFontMetricsF& metrics, const QString& text, double width);

// A command beside a section label ("新建", "删除"): a glyph and its label on a fill. While
// disabled it is drawn at 40 % opacity and ignores taps.
class HeaderAction : public QAbstractButton {
  Q_OBJECT

 public:
  explicit HeaderAction(QWidget* parent = nullptr);
  // A null `content` role draws the glyph and label in white.
  void setLook(const QString& glyph, const QString& label, ColorRole fill, ColorRole content);
  const QString& glyph() const { return glyph_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  ColorRole fill_ = &Tokens::accent;
  ColorRole content_ = nullptr;
  std::function<void()> onTap_;
};

// An entry to a dialog: a card-coloured row with a glyph, the label, an optional count in a chip
// and a chevron. Disabled it is faint, deaf to taps and explains why in its tooltip.
class EditEntry : public QAbstractButton {
  Q_OBJECT

 public:
  explicit EditEntry(QWidget* parent = nullptr);
  void setLook(const QString& glyph, const QString& label, std::optional<qsizetype> badge);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  const QString& glyph() const { return glyph_; }
  std::optional<qsizetype> badge() const { return badge_; }
  QSize sizeHint() const override { return {200, 40}; }
  QSize minimumSizeHint() const override { return {80, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  std::optional<qsizetype> badge_;
  std::function<void()> onTap_;
};

// One of the two view-mode buttons, 44 px high; accent-coloured while its view is shown.
class ModeButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ModeButton(QWidget* parent = nullptr);
  bool active() const { return active_; }
  void setActive(bool active);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  QSize sizeHint() const override { return {120, 44}; }
  QSize minimumSizeHint() const override { return {40, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
  std::function<void()> onTap_;
};

// A display option: a 16 × 16 box, ticked while the option is on, before its label. A tap
// asks for the opposite value.
class OptionRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit OptionRow(QWidget* parent = nullptr);
  bool value() const { return value_; }
  // The label, the value shown and what a tap calls with the negated value.
  void setOption(const QString& label, bool value, std::function<void(bool)> setter);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {40, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool value_ = false;
  std::function<void(bool)> setter_;
};

// The slot count of a lane, "<n> 槽", in accent for a lane of several slots, faint for one.
class SlotChip : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 34;
  static constexpr int kHeight = 16;

  explicit SlotChip(QWidget* parent = nullptr);
  qint64 lane() const { return lane_; }
  qint64 slotCount() const { return slots_; }
  void setLane(qint64 lane, qint64 slotCount);
  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 lane_ = 0;
  qint64 slots_ = 1;
};

// The edit and delete buttons of a row: a glyph in a 28 × 24 outlined box.
class RowIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Kind { edit, remove };
  RowIconButton(Kind kind, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  // The edit glyph turns accent-coloured on the selected row.
  void setHighlighted(bool highlighted);
  bool highlighted() const { return highlighted_; }
  QSize sizeHint() const override { return {28, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  bool highlighted_ = false;
};

// What one lane's row shows, worked out from the document by the panel's row builders.
struct LaneRowContent {
  enum class Kind { emptyLane, action, lane };
  Kind kind = Kind::emptyLane;
  int badge = 0;           // the lane's position among the drawn lanes, plus one
  quint32 badgeColor = 0;  // the (lead) action's colour
  QString title;           // the action's name, or every action of the lane
  int titleMaxLines = 1;
  QString detail;       // the line below the title
  QString rightTop;     // the angle range or the lane number
  QString rightBottom;  // the duration or the number of actions
  bool selected = false;
  QString actionId;        // the action (the lead action of a lane) taps and edits act on
  bool editable = false;   // the edit button works and a double tap edits
  bool deletable = false;  // the delete button is shown

  bool operator==(const LaneRowContent&) const = default;
};

// One lane of the panel: an empty lane, a lane with one action or a lane with several. Filled in
// place by the builders, so that a row may be tapped while the notification it causes refills it.
class LanePanelRow : public QWidget {
  Q_OBJECT

 public:
  // Takes `chip`, the lane's slot chip.
  explicit LanePanelRow(SlotChip* chip, QWidget* parent = nullptr);
  ~LanePanelRow() override;

  const LaneRowContent& content() const { return content_; }
  void setContent(const LaneRowContent& content);
  bool selected() const { return content_.selected; }
  SlotChip* chip() const { return chip_; }
  RowIconButton* editButton() const { return edit_; }
  RowIconButton* deleteButton() const { return delete_; }
  // The title as laid out at the row's present width.
  QStringList titleLines() const;
  // Where the chip sits in the row at that width.
  QRect chipRectAt(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A tap on the row, with Ctrl or Shift held for `toggle`.
  void tapped(const QString& actionId, bool toggle);
  void doubleTapped(const QString& actionId);
  void editTapped(const QString& actionId);
  void deleteTapped(const QString& actionId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Geometry;
  // Where everything goes at a width; worked out once per content and width, since the layout,
  // the buttons and the paint all ask for it. The column's layout asks for a few widths in turn
  // (with and without the scroll bar, before and after the window settles), so the last few are
  // kept: a lane's title wraps the names of all its actions.
  const Geometry& geometry(int width) const;
  Geometry geometryFor(int width) const;
  void placeButtons();
  friend class EmptyLaneRun;  // which draws its rows through one such row

  LaneRowContent content_;
  SlotChip* chip_;
  RowIconButton* edit_;
  RowIconButton* delete_;
  bool pressed_ = false;
  static constexpr int kKeptWidths = 4;
  mutable std::unique_ptr<Geometry> geometry_[kKeptWidths];
  mutable int geometryWidth_[kKeptWidths] = {-1, -1, -1, -1};
  mutable int geometryNext_ = 0;  // the entry the next width replaces
  // The unbroken widths of the title and of the wider right-hand text; negative until measured.
  mutable double naturalTitleWidth_ = -1;
  mutable double titleStartWidth_ = -1;  // of the first code units of a long title
  mutable double naturalRightWidth_ = -1;
};

// A long run of consecutive empty lanes, drawn as the empty-lane rows it stands for (one above
// the other, `spacing` apart) by one widget: a document that keeps thousands of empty lanes would
// otherwise cost a row of widgets each. It paints only the rows in view, through a row of its own
// that is never shown, and its slot chips show their tooltips and take taps as the chips of the
// rows do.
class EmptyLaneRun : public QWidget {
  Q_OBJECT

 public:
  explicit EmptyLaneRun(int spacing, QWidget* parent = nullptr);
  ~EmptyLaneRun() override;

  // The lanes from `firstLane` on, the first at render position `firstPosition`, each with its
  // slot count.
  void setLanes(int firstPosition, qint64 firstLane, std::vector<qint64> slotCounts);
  int firstPosition() const { return firstPosition_; }
  qint64 firstLane() const { return firstLane_; }
  int count() const { return static_cast<int>(slots_.size()); }
  // The content of the row at `index` within the run, as _emptyLaneRow fills it.
  LaneRowContent contentAt(int index) const;
  // Where the row at `index` and its chip lie, at the run's present width.
  QRect rowRect(int index) const;
  QRect chipRect(int index) const;
  // The chip's tooltip, as SlotChip gives it.
  QString chipToolTip(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A tap on the chip of `lane`, whose top-left corner lies at `corner` in window coordinates.
  void chipTapped(qint64 lane, QPoint corner);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int rowHeight() const;
  // The row whose chip holds the point, or -1.
  int chipAt(QPoint point) const;
  // The template row filled for the row at `index` and sized to the run's width.
  LanePanelRow& rowFor(int index) const;
  void setHovered(int index);

  int spacing_;
  int firstPosition_ = 0;
  qint64 firstLane_ = 0;
  std::vector<qint64> slots_;
  LanePanelRow* row_;  // never shown
  int pressed_ = -1;
  int hovered_ = -1;
};

// One station's load: "<id>  <name>" and "<total>° · <percent>%" above a progress bar.
class StationLoadRow : public QWidget {
  Q_OBJECT

 public:
  explicit StationLoadRow(QWidget* parent = nullptr);
  void setLoad(const QString& label, const QString& value, double fraction);
  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  // The bar's part, 0 to 1.
  double fraction() const { return fraction_; }
  QSize sizeHint() const override { return {200, 30}; }
  QSize minimumSizeHint() const override { return {40, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QString value_;
  double fraction_ = 0;
};

// The box of operating tips: a heading and three lines, wrapped to the box's width.
class TipBox : public QWidget {
  Q_OBJECT

 public:
  explicit TipBox(QWidget* parent = nullptr);
  void setLines(const QStringList& lines);
  const QStringList& lines() const { return lines_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
};

// The panel's content in a column that scrolls vertically. It keeps nothing of the document:
// every refresh reads the controller afresh and refills its widgets in place, making or
// retiring rows only when the number of lanes or stations changes. In the architecture module
// the column stays empty.
class LanePanel : public QWidget {
  Q_OBJECT

 public:
  // With a frame, the panel fills the frame's body.
  explicit LanePanel(AppController& controller, SidePanel* frame = nullptr);

  AppController& controller() const { return controller_; }
  // Shows the controller's present state.
  void refresh();

  // --- The pieces, each made when `into` is null and otherwise refilled in place.
  // The entry rows; a tap runs `onTap` while enabled.
  EditEntry* _editEntry(bool enabled, const QString& glyph, const QString& label,
                        std::function<void()> onTap, std::optional<qsizetype> badge = {},
                        EditEntry* into = nullptr);
  HeaderAction* _headerAction(bool enabled, const QString& glyph, const QString& label,
                              ColorRole fill, ColorRole content, std::function<void()> onTap,
                              HeaderAction* into = nullptr);
  ModeButton* _modeButton(const QString& label, ViewMode mode, ModeButton* into = nullptr);
  SlotChip* _laneSlotChip(qint64 lane, SlotChip* into = nullptr);
  // The row of a lane without actions at render position `position`.
  LanePanelRow* _emptyLaneRow(int position, qint64 lane, LanePanelRow* into = nullptr);
  // The row of a lane whose only action is `action`.
  LanePanelRow* _actionRow(const Action& action, int position, bool bar,
                           LanePanelRow* into = nullptr);
  // The row of a lane with two or more actions, given in start order.
  LanePanelRow* _laneRow(const QList<const Action*>& actions, int position, bool bar,
                         LanePanelRow* into = nullptr);
  // Brings the lane rows up to date with the document; the rows in order.
  QList<LanePanelRow*> _laneRows(bool bar);
  // The four option rows of the current view.
  QList<OptionRow*> _displayOptions(bool bar);
  // One load row per station, in the stations' order.
  QList<StationLoadRow*> _stationLoads();

  // The parts, for the tests.
  QWidget* content() const { return content_; }
  EditEntry* settingsEntry() const { return settingsEntry_; }
  EditEntry* stationsEntry() const { return stationsEntry_; }
  EditEntry* zonesEntry() const { return zonesEntry_; }
  HeaderAction* newButton() const { return newButton_; }
  HeaderAction* deleteButton() const { return deleteButton_; }
  ModeButton* barButton() const { return barButton_; }
  ModeButton* circularButton() const { return circularButton_; }
  // The rows of the lanes that have rows of their own: all but those of long runs of empty lanes,
  // which are in emptyLaneRuns.
  QList<LanePanelRow*> laneRows() const { return rows_; }
  QList<EmptyLaneRun*> emptyLaneRuns() const { return runs_; }
  QList<OptionRow*> optionRows() const { return options_; }
  QList<StationLoadRow*> loadRows() const { return loads_; }
  TipBox* tipBox() const { return tip_; }

 private:
  bool flow() const;
  LanePanelRow* newRow(qint64 lane);
  void onRowTapped(const QString& id, bool toggle);
  void editAction(const QString& id);
  void openLaneSlotMenu(SlotChip* chip);
  // _laneRow with its title given.
  LanePanelRow* laneRow(const QList<const Action*>& actions, const QString& title, int position,
                        bool bar, LanePanelRow* into);
  // The title of a lane row for actions of the document, all of one lane, in start order.
  QString laneTitle(const QList<const Action*>& actions);

  AppController& controller_;
  QWidget* content_ = nullptr;
  EditEntry* settingsEntry_ = nullptr;
  HeaderAction* newButton_ = nullptr;
  HeaderAction* deleteButton_ = nullptr;
  QVBoxLayout* rowsColumn_ = nullptr;
  QList<LanePanelRow*> rows_;
  QList<EmptyLaneRun*> runs_;
  EditEntry* stationsEntry_ = nullptr;
  EditEntry* zonesEntry_ = nullptr;
  ModeButton* barButton_ = nullptr;
  ModeButton* circularButton_ = nullptr;
  QList<OptionRow*> options_;
  QVBoxLayout* loadsColumn_ = nullptr;
  QList<StationLoadRow*> loads_;
  TipBox* tip_ = nullptr;
  ActionList titledActions_;  // the actions the kept lane titles were joined from
  QHash<qint64, std::pair<QList<const Action*>, QString>> laneTitles_;  // by lane
};

}  // namespace ui
