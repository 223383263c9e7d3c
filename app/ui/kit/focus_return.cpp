// Handing the keyboard back when a dialog or popup menu closes, see focus_return.h.
#include "ui/kit/focus_return.h"

#include <QApplication>
#include <QTimer>

namespace ui {

namespace {

// The widget can take the keyboard in that window now.
bool canTake(const QWidget* w, const QWidget* window) {
  return w && w->window() == window && w->isVisible() && w->isEnabled() &&
         w->focusPolicy() != Qt::NoFocus;
}

}  // namespace

FocusReturn::FocusReturn(QWidget* context, QWidget* fallback) : fallback_(fallback) {
  QWidget* window = context ? context->window() : QApplication::activeWindow();
  window_ = window;
  if (!window) return;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != window) focus = window->focusWidget();
  focus_ = focus;
}

namespace {

void giveBack(QWidget* window, QWidget* focus, QWidget* fallback) {
  if (!window || !window->isVisible()) return;
  // Another dialog or menu that is still open keeps the keyboard.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return;
  if (QApplication::activePopupWidget()) return;
  if (QApplication::activeWindow() != window) window->activateWindow();
  QWidget* target = nullptr;
  if (canTake(focus, window)) {
    target = focus;
  } else if (canTake(window->focusWidget(), window)) {
    target = window->focusWidget();
  } else if (canTake(fallback, window)) {
    target = fallback;
  }
  if (target && QApplication::focusWidget() != target) target->setFocus(Qt::PopupFocusReason);
}

}  // namespace

FocusReturn::~FocusReturn() {
  giveBack(window_.data(), focus_.data(), fallback_.data());
  if (!window_) return;
  // Once more when the window system has told of the closed window: an activation asked for
  // before that news arrives may be overtaken by it.
  // By then the window may have moved its keyboard on by itself (to a page that what the dialog
  // decided has shown): that widget keeps it, and the one noted before the dialog only stands in
  // when the window has none.
  QTimer::singleShot(50, window_.data(), [window = window_, focus = focus_, fallback = fallback_] {
    QWidget* now = window ? window->focusWidget() : nullptr;
    giveBack(window.data(), canTake(now, window.data()) ? now : focus.data(), fallback.data());
  });
}

}  // namespace ui
