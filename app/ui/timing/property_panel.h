// The body of the main screen's right panel while a timing chart is open: the selected action's
// header card, its six property rows, the two angle sliders, its incoming and outgoing
// dependencies and the shortcut card; while the architecture diagram is open, an empty scrolling
// body for its properties. The texts are pure functions of the document, so they are checked
// without any widget.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "model/models.h"
#include "ui/shell/shell_widgets.h"
#include "ui/shell/side_panels.h"

class AppController;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace ui {

// --- Texts ------------------------------------------------------------------------------------

extern const QString kNoSelectionHint;  // "未选中动作\n点击画布或左侧列表选择"
extern const QString kFlowReadOnlyNote;

// The header card's texts: the badge, the name, "<station id> · <driver> · 层 L<n>" and the chip,
// "跨圈" for an action that runs into the next cycle, else "选中".
struct SelectedHeaderTexts {
  QString id;
  QString name;
  QString line;
  QString chip;
  bool wraps = false;
};
SelectedHeaderTexts _selectedHeaderTexts(const Action& a);

// One property row: label on the left, value and the sub-line (may be empty) on the right.
struct PropertyField {
  QString label;
  QString value;
  QString sub;
  bool operator==(const PropertyField&) const = default;
};
// The six rows for the document's current view: times in the bar view, phases in the others.
QList<PropertyField> _propertyFields(const Project& p, const Action& a);

// "无输入", or "<n> 条（FS ×a · SS ×b · 其它 ×c）" with only the counts above zero.
QString _depSummary(const Action& a);

// The name of the first phase zone that holds the action's mid-angle, or "—".
QString _phaseZone(const Project& p, const Action& a);

// A dependency that some later action b has on the selected one.
struct OutgoingDep {
  QString successorId;
  Dependency dep;
};
// Every dependency on `a`, by action in document order and within one action in stored order.
QList<OutgoingDep> _outgoingDeps(const Project& p, const Action& a);

// A dependency row's text: "<from> → <to>  <TYPE>", with " +<offset>°" for SS alone.
QString _depRowText(const QString& from, const QString& to, const Dependency& dep);

// The two angle sliders outside the bar view: label, value text and thumb position in 0..1. The
// duration slider spans 0° to 180°; a longer action puts its thumb at the right end.
struct AngleSliderTexts {
  QString label;
  QString value;
  double position = 0;
};
enum class AngleSliderKind { start, duration };
AngleSliderTexts _angleSliderTexts(const Project& p, const Action& a, AngleSliderKind kind);
// What moving a slider to v (0..1) asks of the controller, before it limits and snaps it.
double _angleSliderRequest(AngleSliderKind kind, double v);

// --- Widgets ----------------------------------------------------------------------------------

// A continuous slider over 0..1 on QSlider's integer range 0..kSteps. Grabbing the thumb moves
// nothing until the pointer moves; a press on the track jumps there. Only the user's changes are
// reported (userMoved); values set from the document never are, nor does the wheel change it, so
// scrolling the panel over it leaves the action alone.
class AngleSlider : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kSteps = 10000;
  static constexpr double kThumbRadius = 7;
  static constexpr double kHaloRadius = 14;
  static constexpr double kTrackHeight = 4;

  explicit AngleSlider(QWidget* parent = nullptr);
  // Shows the stored position; ignored while the user holds the thumb.
  void showPosition(double position);
  double position() const { return static_cast<double>(value()) / kSteps; }
  // The thumb's centre for a position, in the slider's coordinates.
  double thumbX(double position) const;
  QSize sizeHint() const override { return {160, 28}; }
  QSize minimumSizeHint() const override { return {60, 28}; }

 signals:
  void userMoved(double position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int valueAt(double x) const;

  bool showing_ = false;
  double grabOffset_ = 0;
};

class SelectedHeaderCard;
class PropertyFieldRow;
class AngleSliderRow;
class DepRowWidget;
class NoteBox;
class HelpCard;
class AddDependencyButton;

// The right panel's body. It reads the controller on every refresh and updates its widgets in
// place, so a slider keeps its drag while each step changes the document.
class PropertyPanel : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyPanel(AppController& controller, QWidget* parent = nullptr);
  ~PropertyPanel() override;

  // Puts the panel into a side panel's body, filling it.
  void installInto(QWidget* body);
  void refresh();

  // What is shown now.
  bool showsHint() const;
  bool showsArchBody() const;
  // The architecture module's body area; its content is the architecture panel's own.
  QScrollArea* archScroll() const { return archScroll_; }

  // The pieces, for the tests and the screenshots.
  SelectedHeaderCard* _selectedHeader() const { return header_; }
  NoteBox* readOnlyNote() const { return note_; }
  const QList<PropertyFieldRow*>& fieldRows() const { return fields_; }
  TextLine* angleSection() const { return angleLabel_; }
  AngleSlider* _slider(AngleSliderKind kind) const;
  AngleSliderRow* sliderRow(AngleSliderKind kind) const;
  TextLine* incomingLabel() const { return in_.label; }
  TextLine* outgoingLabel() const { return out_.label; }
  // The rows shown now, in order.
  QList<DepRowWidget*> depRows() const;
  QList<DepRowWidget*> outDepRows() const;
  DepRowWidget* _depRow(qsizetype i) const { return depRows().value(i); }
  DepRowWidget* _outDepRow(qsizetype i) const { return outDepRows().value(i); }
  TextLine* noIncomingText() const { return in_.empty; }
  TextLine* noOutgoingText() const { return out_.empty; }
  AddDependencyButton* addDependencyButton() const { return addDep_; }
  HelpCard* _helpCard() const { return help_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The scroll bars' colours for the theme in force.
  void restyle();
  // A titled list of dependency rows with its text for no rows.
  struct DepList {
    TextLine* label = nullptr;
    QVBoxLayout* box = nullptr;
    QList<DepRowWidget*> rows;
    TextLine* empty = nullptr;
  };
  struct DepRowContent {
    QString from;
    QString to;
    Dependency dep;
  };

  void showAction(const Action& a);
  DepList makeDepList(QWidget* content, QVBoxLayout* column, const QString& emptyText);
  // The title is completed with the number of rows and "）".
  void showDepList(DepList& list, const QString& title, const QList<DepRowContent>& rows);
  // Makes `rows` show `count` rows, reusing those it has; rows no longer needed are deleted once
  // control is back in the event loop, since the change may come from a click on one of them.
  void resizeRows(QList<DepRowWidget*>& rows, QVBoxLayout* box, qsizetype count);
  void addDependency();

  AppController& controller_;
  QStackedLayout* stack_;
  QWidget* hint_;
  QScrollArea* scroll_;
  QScrollArea* archScroll_;
  SelectedHeaderCard* header_;
  NoteBox* note_;
  QList<PropertyFieldRow*> fields_;
  QWidget* angleBox_;
  TextLine* angleLabel_;
  AngleSliderRow* startRow_;
  AngleSliderRow* durationRow_;
  DepList in_;
  AddDependencyButton* addDep_;
  DepList out_;
  HelpCard* help_;
  QString actionId_;  // the action shown
  QString dragId_;    // the action a held slider works on
  bool readOnly_ = false;
  bool styled_ = false;
  Brightness styledFor_ = Brightness::light;
};

// --- The pieces -------------------------------------------------------------------------------

// The card at the top: the action's colour badge with its id, its name, the station line and the
// chip.
class SelectedHeaderCard : public QWidget {
  Q_OBJECT

 public:
  explicit SelectedHeaderCard(QWidget* parent = nullptr);
  void setContent(const SelectedHeaderTexts& texts, quint32 color);
  const SelectedHeaderTexts& texts() const { return texts_; }
  QSize sizeHint() const override { return {200, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SelectedHeaderTexts texts_;
  quint32 color_ = 0;
};

// One row of times or phases; rows 1, 3 and 5 lie on a card tint.
class PropertyFieldRow : public QWidget {
  Q_OBJECT

 public:
  PropertyFieldRow(bool tinted, QWidget* parent = nullptr);
  void setField(const PropertyField& field);
  const PropertyField& field() const { return field_; }
  bool tinted() const { return tinted_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PropertyField field_;
  bool tinted_;
};

// A slider with its label and value text above it; dimmed to 45 % and inert while read-only.
class AngleSliderRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kReadOnlyOpacity = 0.45;

  explicit AngleSliderRow(QWidget* parent = nullptr);
  void setContent(const AngleSliderTexts& texts, bool readOnly);
  const AngleSliderTexts& texts() const { return texts_; }
  bool readOnly() const { return readOnly_; }
  AngleSlider* slider() const { return slider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AngleSliderTexts texts_;
  bool readOnly_ = false;
  AngleSlider* slider_;
};

// One incoming or outgoing dependency: the type's dot, the text and the remove cross, which
// removes the pair the row shows at the time of the tap; the cross is faint while it works, in the
// strong border colour and inert while read-only.
class DepRowWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DepRowWidget(QWidget* parent = nullptr);
  void setContent(const QString& from, const QString& to, const Dependency& dep, bool readOnly);
  const QString& text() const { return text_; }
  const QString& from() const { return from_; }
  const QString& to() const { return to_; }
  DepType type() const { return type_; }
  HeaderIcon* removeButton() const { return remove_; }
  QSize sizeHint() const override { return {200, 32}; }

 signals:
  void removeTapped(const QString& from, const QString& to);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QString from_;
  QString to_;
  DepType type_ = DepType::fs;
  HeaderIcon* remove_;
};

// "添加前置依赖" across the panel's width.
class AddDependencyButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit AddDependencyButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A box of wrapped text behind a glyph: the flowchart's read-only note.
class NoteBox : public QWidget {
  Q_OBJECT

 public:
  explicit NoteBox(const QString& text, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textBox(double width) const;
  QString text_;
};

// The shortcut card at the bottom.
class HelpCard : public QWidget {
  Q_OBJECT

 public:
  static const QString kTitle;        // "帮助 · 快捷键"
  static const QStringList& lines();  // the three shortcut lines
  explicit HelpCard(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 96}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
