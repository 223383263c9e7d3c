// Closing a modal dialog by a click outside it, as its "取消" and Escape close it: the one way
// every dialog of the program ends without a result when the user clicks elsewhere.
#pragma once

#include <QObject>
#include <QPointer>

class QDialog;

namespace ui {

// A dialog whose property of this name is true keeps open on a click outside it (the click still
// goes no further), for as long as it says so: a dialog whose work is running.
inline constexpr char kKeepsOpenOnOutsideClick[] = "keepsOpenOnOutsideClick";

// For the life of the object, a press anywhere outside `dialog` (the main window, a dialog below
// it) closes it without a result, and that click goes no further; other input meant for the
// windows below it is held back as a modal dialog holds it. Construct it before running the
// dialog. Of dialogs opened one above the other, only the upper one reacts.
//
// Qt hands a blocked window no input at all, so the dialog is made modal to no window: it still
// counts as the active modal dialog, while the guard itself keeps the windows below from use.
class DismissOnOutsideClick : public QObject {
 public:
  explicit DismissOnOutsideClick(QDialog* dialog);
  ~DismissOnOutsideClick() override;
  DismissOnOutsideClick(const DismissOnOutsideClick&) = delete;
  DismissOnOutsideClick& operator=(const DismissOnOutsideClick&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QDialog> dialog_;
};

}  // namespace ui
