// What every dialog shares (the scale of the large ones, the common frame, buttons and title) and
// the small dialogs opened from several screens: message, text edit, document type and the
// lane-slot menu. Screens open them through the free functions, which go through dialogHost().
#pragma once

#include <QDialog>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <optional>

#include "modules/module_registry.h"
#include "ui/kit/dialog_host.h"

class AppController;
struct Action;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {

// --- Scale of the large dialogs --------------------------------------------------------------

// The factor by which the large dialogs grow on a window of this logical size: the smaller of the
// two ratios to 1920 × 1080, kept within 1.0 to 1.75; 1 for an empty or negative size.
double dialogScale(QSizeF windowSize);
// The factor for the main window in which `context` lies (1 without one); a dialog above a dialog
// scales with the main window too.
double dialogScale(const QWidget* context);

// A box that shows `child` laid out at width × height and, on a window that scales the dialogs,
// drawn uniformly enlarged, texts included. Takes `child`; the box has no parent.
QWidget* scaledDialogBox(const QWidget* context, QWidget* child, int width, int height);

// The frame of the large dialogs: modal over the window of `context`, on the dialog background,
// holding a scaled box of the design size.
class ScaledDialog : public QDialog {
 public:
  ScaledDialog(QWidget* context, const QString& title);

 protected:
  // Lays `content` out at its design size inside the scaled box.
  void setContent(QWidget* content, int designWidth, int designHeight);

 private:
  const QWidget* context_;
};

// --- Shared widgets in the program's look -----------------------------------------------------

// A colour for a style sheet, its alpha multiplied by `opacity`.
QString cssColor(quint32 argb, double opacity = 1.0);
// The screens' font family list at a size in logical pixels (half pixels allowed).
QFont pixelFont(double px, QFont::Weight weight = QFont::Normal);

QLabel* dialogTitleLabel(const QString& text, QWidget* parent = nullptr);   // bold, 15 px
QPushButton* textButton(const QString& text, QWidget* parent = nullptr);    // flat, accent text
QPushButton* filledButton(const QString& text, QWidget* parent = nullptr);  // accent fill

// --- The small dialogs -----------------------------------------------------------------------

// A message box: the title, the message and one "确定" button that closes it.
class MessageDialog : public QDialog {
 public:
  MessageDialog(QWidget* context, const QString& title, const QString& message);
};

// A question: its title, its text, "取消" and the emphasised button of the question.
class QuestionDialog : public QDialog {
 public:
  QuestionDialog(QWidget* context, const Question& question);
};

// The multi-line text prompt. Enter starts a new line; "确定" accepts the whole text untrimmed.
class TextEditDialog : public QDialog {
 public:
  TextEditDialog(QWidget* context, const QString& initial, const QString& title);
  // The text when "确定" closed the dialog; nothing otherwise.
  std::optional<QString> result() const { return result_; }
  QPlainTextEdit* field() const { return field_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fitHeight();

  QPlainTextEdit* field_;
  std::optional<QString> result_;
};

// The choice of the kind of document to open, one row per module in registry order; a row of a
// module that is not available is drawn faded and does not react.
class DocumentTypeDialog : public QDialog {
 public:
  explicit DocumentTypeDialog(QWidget* context, const QList<ZqvModule>& modules = allModules());
  std::optional<ZqvModule> result() const { return result_; }
  // The row of module i, for the tests that tap it.
  QWidget* row(qsizetype i) const;

 private:
  QList<QWidget*> rows_;
  std::optional<ZqvModule> result_;
};

// The second line of a module's row: "文档后缀 " and the extension, with " · 未开放" for a module
// that is not available.
QString documentTypeLine(const ZqvModule& module);

// The rows of the lane-slot menu below its header, for k = 1 to 5.
struct LaneSlotItem {
  QString mark;   // "✓" for the current count, else empty
  QString text;   // "3 槽", with "（当前）" for the current count
  QString value;  // "3"
};
extern const QString kLaneSlotMenuHeader;  // "泳道槽位数（并列动作数）"
QList<LaneSlotItem> laneSlotMenuItems(qint64 currentSlots);
// The slot count of a menu value; 1 for a value that is not an integer.
qint64 laneSlotsFromValue(const QString& value);

// The lane-slot popup: a disabled header and the five counts. After it closes, value() is the
// chosen item's value, or nothing when it was dismissed.
class LaneSlotMenu : public QMenu {
 public:
  LaneSlotMenu(QWidget* context, qint64 currentSlots);
  std::optional<QString> value() const { return value_; }

 private:
  std::optional<QString> value_;
};

// Where a popup opens for a point in window coordinates of `context`'s window.
QPoint popupPosition(const QWidget* context, QPoint windowPosition);

// The real host: QDialogs and QMenus, each run modally.
DialogHost& qtDialogHost();

// --- What the screens call -------------------------------------------------------------------

void showMessage(QWidget* context, const QString& title, const QString& message);
std::optional<QString> showTextEditDialog(QWidget* context, const QString& initial,
                                          const QString& title);
std::optional<ZqvModule> showDocumentTypeDialog(QWidget* context);
bool askQuestion(QWidget* context, const Question& question);
// Reads the lane's slot count, opens the menu and applies a choice through
// AppController::setLaneSlots; a dismissed menu changes nothing.
void showLaneSlotMenu(QWidget* context, AppController& controller, QPoint position, qint64 lane);
std::optional<QString> pickFile(QWidget* context, bool save, const QString& suffix,
                                const PickFileOptions& options = {});
// The timing chart's dialogs. Each edits a copy of what it shows and hands its result to the
// controller when confirmed; nothing comes back to the caller.
void showSettingsDialog(QWidget* context, AppController& controller);
void showStationDialog(QWidget* context, AppController& controller);
void showPhaseZoneDialog(QWidget* context, AppController& controller);
// The cycle statistics of the current chart; changes nothing.
void showCycleStatsDialog(QWidget* context, AppController& controller);
void showActionEditor(QWidget* context, AppController& controller, const Action& action);
void showDependencyEditor(QWidget* context, AppController& controller, const Action& action);
// The help centre (F1, the toolbar's help button, the home screen's "帮助中心").
void showHelpDialog(QWidget* context);

}  // namespace ui
