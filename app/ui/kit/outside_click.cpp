// Closing a modal dialog by a click outside it, see outside_click.h.
#include "ui/kit/outside_click.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "ui/kit/form_widgets.h"

namespace ui {

namespace {

// The guards of the dialogs open now, the upper dialog's last.
std::vector<DismissOnOutsideClick*>& openGuards() {
  static std::vector<DismissOnOutsideClick*> guards;
  return guards;
}

bool isPress(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

// Input that a modal dialog keeps from the windows below it.
bool isHeldBack(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

// The program's window an event is meant for: the widget's own window (through the view of an
// enlarged dialog), or the widget window of a native window. Null for anything else.
QWidget* targetWindow(QObject* watched) {
  if (watched->isWidgetType()) return hostWindow(static_cast<QWidget*>(watched));
  if (!watched->isWindowType()) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == watched) return hostWindow(top);
  }
  return nullptr;
}

// Whether `window` is `dialog` or a window that belongs to it (a tooltip or a drop-down of it).
bool belongsTo(const QWidget* window, const QDialog* dialog) {
  for (const QWidget* w = window; w;
       w = w->parentWidget() ? hostWindow(w->parentWidget()) : nullptr) {
    if (w == dialog) return true;
  }
  return false;
}

// The rest of the click that closed a dialog (its release and the moves before it) goes nowhere,
// also once the dialog's loop has ended: the window below never saw the press.
class SwallowRestOfClick : public QObject {
 public:
  explicit SwallowRestOfClick(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
      return false;
    }
    if (!window_ || targetWindow(watched) != window_) return false;
    // A new press is a new gesture: the click is over.
    if (type == QEvent::MouseButtonPress) {
      finish();
      return false;
    }
    if (type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
      finish();
    }
    return true;
  }

 private:
  void finish() {
    qApp->removeEventFilter(this);
    deleteLater();
  }

  QPointer<QWidget> window_;
};

}  // namespace

DismissOnOutsideClick::DismissOnOutsideClick(QDialog* dialog) : dialog_(dialog) {
  // Modal to no window: Qt then blocks none, and this guard decides what reaches them.
  dialog->setWindowModality(Qt::WindowModal);
  dialog->winId();
  if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(nullptr);
  openGuards().push_back(this);
  qApp->installEventFilter(this);
}

DismissOnOutsideClick::~DismissOnOutsideClick() {
  qApp->removeEventFilter(this);
  auto& guards = openGuards();
  std::erase(guards, this);
}

bool DismissOnOutsideClick::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = isPress(type);
  const bool activation = type == QEvent::WindowActivate;
  if (!press && !activation && !isHeldBack(type)) return false;
  if (!dialog_ || !dialog_->isVisible() || openGuards().empty() || openGuards().back() != this) {
    return false;
  }
  // An open menu or drop-down takes every click itself and closes on one outside it.
  if (QApplication::activePopupWidget()) return false;
  QWidget* window = targetWindow(watched);
  if (!window || belongsTo(window, dialog_)) return false;
  const Qt::WindowType kind = window->windowType();
  if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::Desktop) return false;

  if (activation) {
    if (watched != window) return false;  // once per window, not for each of its widgets
    // The window below was activated without a click inside it (its title bar, the task bar):
    // the dialog stays in front, as a modal one does.
    QTimer::singleShot(0, dialog_, [dialog = dialog_] {
      if (!dialog) return;
      dialog->raise();
      dialog->activateWindow();
    });
    return false;
  }
  if (press) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      new SwallowRestOfClick(window);
    }
    if (!dialog_->property(kKeepsOpenOnOutsideClick).toBool()) dialog_->reject();
  }
  return true;
}

}  // namespace ui
