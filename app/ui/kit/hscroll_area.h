// A one-line strip whose content scrolls sideways when it is wider than the strip: no scroll bars,
// the mouse wheel moves it, and content that fits is stretched to the strip's full width; and the
// column that pages and panels scroll up and down in.
#pragma once

#include <QScrollArea>
#include <QString>

#include "theme/tokens.h"

namespace ui {

class HScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  // Takes `content`, which keeps at least its minimum size and otherwise fills the strip.
  explicit HScrollArea(QWidget* content, QWidget* parent = nullptr);
  // Puts `content` in place of the current one, which is deleted once control is back in the
  // event loop: the change may come from a click on one of its own controls.
  void setContent(QWidget* content);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// A frameless area that scrolls its content vertically only, the content as wide as the area.
// It paints nothing of its own: what lies behind it shows through.
QScrollArea* verticalScrollArea(QWidget* parent);
// Puts `content` into `scroll` without the background filling that QScrollArea::setWidget turns
// on for it, so that content too lets what lies behind show through.
void setTransparentContent(QScrollArea* scroll, QWidget* content);

// The side panels' thin vertical scroll bar in the colours of `t`, as a style sheet for a scroll
// area.
QString panelScrollStyle(const Tokens& t);

// A verticalScrollArea with the panels' thin scroll bar, restyled whenever the theme changes.
class PanelScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit PanelScrollArea(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();
  bool styled_ = false;
  Brightness styledFor_ = Brightness::light;
};

}  // namespace ui
