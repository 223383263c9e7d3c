// Handing the keyboard back when a dialog or popup menu closes.
#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {

// Notes, when made, which window a dialog or menu opens over and which of its widgets has the
// keyboard; when it goes, makes that window active again and gives the keyboard back to that
// widget (or to the window's last focus, or to `fallback`). Without a window manager nobody else
// does: the closed dialog leaves the keyboard to no window, and every shortcut is dead until the
// user clicks into the window.
class FocusReturn {
 public:
  explicit FocusReturn(QWidget* context, QWidget* fallback = nullptr);
  ~FocusReturn();
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
  QPointer<QWidget> fallback_;
};

}  // namespace ui
