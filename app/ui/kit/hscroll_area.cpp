// The sideways-scrolling strip, see hscroll_area.h.
#include "ui/kit/hscroll_area.h"

#include <QScrollBar>
#include <QWheelEvent>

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
