// What the document dialogs are built from: section titles and notes, option cards, choice
// chips, row buttons, the marking of a field whose text cannot be used, and popup placement from
// inside an enlarged dialog.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "ui/kit/dialogs.h"
#include "util/app_error.h"

class QDialog;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace ui {

// The eight colours new actions and stations take in turn, and the choices of their dialogs.
const QList<quint32>& paletteColors();
// "#" and the six RGB hex digits in upper case: 0xFF4CC9F0 reads "#4CC9F0".
QString colorHexUpper(quint32 argb);

// Runs a button's or field's handler; whatever it throws is shown in a message box instead of
// unwinding into Qt.
template <typename F>
void guarded(QWidget* context, F&& action) {
  try {
    action();
  } catch (const AppError& e) {
    showMessage(context, QStringLiteral("错误"), e.message());
  } catch (const std::exception& e) {
    showMessage(context, QStringLiteral("错误"), QString::fromLocal8Bit(e.what()));
  }
}

struct DialogButtons {
  QPushButton* cancel;
  QPushButton* confirm;
};

// The closing pair of a dialog: "取消" rejects it, the filled confirm button (object name
// `confirmName`, for tests) runs `onConfirm` guarded. The caller places them.
template <typename F>
DialogButtons cancelConfirmButtons(QDialog* dialog, QWidget* parent, const QString& confirmText,
                                   const QString& confirmName, F onConfirm) {
  auto* cancel = textButton(QStringLiteral("取消"), parent);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* confirm = filledButton(confirmText, parent);
  confirm->setObjectName(confirmName);
  QObject::connect(confirm, &QPushButton::clicked, dialog,
                   [dialog, onConfirm] { guarded(dialog, onConfirm); });
  return {cancel, confirm};
}

// The head of a list dialog: its glyph in the accent colour beside the title and a note line.
QHBoxLayout* dialogHeader(QWidget* parent, const QString& glyph, const QString& title,
                          const QString& note);

// The look of the dialogs' text fields and drop-downs, a field marked invalid included; set on
// a dialog's content so that it holds with or without the application's theme.
QString formStyleSheet();

// The program's look for a dialog's own window (the dialog background and its texts), modal, in
// the frame every dialog shares.
void styleDialog(QDialog* dialog);
// Dresses a plain alert dialog (the editors of one action) on the dialog background, modal, and
// returns its column: the title, then the content `width` wide, then the buttons.
QVBoxLayout* alertColumn(QDialog* dialog, int width);
// The button row of an alert, right-aligned.
QHBoxLayout* alertButtons(std::initializer_list<QPushButton*> buttons);

QLabel* sectionTitle(const QString& text, QWidget* parent);  // 12 px, semi-bold
// A wrapped line in the faint text colour at `px` pixels.
QLabel* noteLabel(const QString& text, QWidget* parent, double px = 10.5);
// A field under its label (11 px, muted), 4 px apart.
QVBoxLayout* labelled(const QString& label, QWidget* field, QWidget* parent);
QFrame* divider(QWidget* parent);

// A pill that is either selected (accent tint and frame) or not. `toggle` chips show a tick while
// selected; the dialogs keep the state themselves and only read clicks.
QPushButton* choiceChip(const QString& text, QWidget* parent, bool toggle = false);
void setChipSelected(QPushButton* chip, bool selected);
// A framed button with a leading glyph ("添加工位").
QPushButton* outlinedButton(const QString& text, const QString& glyph, QWidget* parent);
// A small square button showing only a glyph, in `color` while enabled.
QToolButton* iconButton(const QString& glyph, const QString& toolTip, quint32 color,
                        QWidget* parent);
void setIconButtonColor(QToolButton* button, const QString& glyph, quint32 color);

// A field whose text cannot be used gets a danger frame and the reason as its tooltip; a null
// reason clears both. The "invalid" property tells the tests.
void setFieldProblem(QLineEdit* field, const std::optional<QString>& problem);
// A line in the danger colour under a field, hidden while there is nothing to say.
QLabel* hintLabel(QWidget* parent);
void showHint(QLabel* hint, const std::optional<QString>& text);

// A drop-down in the dialogs' look with a chevron of its own: under a style sheet's frame the
// platform style would draw its boxed arrow.
class ChoiceBox : public QComboBox {
 public:
  explicit ChoiceBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A choice drawn as a card: a radio mark, the title, a subtitle and a footer; the selected card
// is tinted and framed in the accent colour. A tap anywhere on it runs the tap action.
class OptionCard : public QWidget {
 public:
  OptionCard(const QString& title, const QString& subtitle, std::function<void()> onTap,
             QWidget* parent);
  void setSelected(bool selected);
  void setFooter(const QString& footer);
  bool selected() const { return selected_; }
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  const QString& footer() const { return footer_; }
  QSize sizeHint() const override { return {180, 74}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_, subtitle_, footer_;
  bool selected_ = false;
  std::function<void()> onTap_;
};

// The real window a widget belongs to: inside an enlarged dialog a widget's own window() is the
// content box in the graphics scene, not the dialog.
QWidget* hostWindow(QWidget* widget);
// A point of `widget` in screen coordinates, through the enlarged dialog's view where needed.
QPoint globalPoint(const QWidget* widget, QPoint local);

}  // namespace ui
