// The sideways-scrolling strip, see hscroll_area.h.
#include "ui/kit/hscroll_area.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"

namespace ui {

HScrollArea::HScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  // The strip paints nothing of its own: the bar behind it shows through.
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  viewport()->setAutoFillBackground(false);
  setContent(content);
}

void HScrollArea::setContent(QWidget* content) {
  if (QWidget* old = takeWidget()) old->deleteLater();
  setWidget(content);
  // setWidget makes the content fill itself with the palette's window colour, which would cover
  // the bar behind the strip.
  content->setAutoFillBackground(false);
}

QScrollArea* verticalScrollArea(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  return scroll;
}

void setTransparentContent(QScrollArea* scroll, QWidget* content) {
  scroll->setWidget(content);
  content->setAutoFillBackground(false);
}

QString panelScrollStyle(const Tokens& t) {
  return QStringLiteral(
             "QScrollArea { background: transparent; }"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
             "QScrollBar::handle:vertical { background: %1; border-radius: 2px;"
             " min-height: 24px; }"
             "QScrollBar::handle:vertical:hover { background: %2; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
             " { background: transparent; }")
      .arg(cssColor(t.borderStrong), cssColor(t.textFaint));
}

PanelScrollArea::PanelScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  restyle();
}

void PanelScrollArea::restyle() {
  const Tokens& t = tok(this);
  if (styled_ && t.brightness == styledFor_) return;
  styled_ = true;
  styledFor_ = t.brightness;
  setStyleSheet(panelScrollStyle(t));
}

void PanelScrollArea::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  // A theme switch installs its colours half way through its animation, with no notification.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void HScrollArea::wheelEvent(QWheelEvent* event) {
  // An ordinary wheel turns vertically; in a strip that only scrolls sideways it moves sideways.
  const QPoint delta = event->angleDelta();
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  QScrollBar* bar = horizontalScrollBar();
  if (step == 0 || bar->maximum() == 0) {
    event->ignore();
    return;
  }
  bar->setValue(bar->value() - step / 2);
  event->accept();
}

}  // namespace ui
