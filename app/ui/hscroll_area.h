// A one-line strip whose content scrolls sideways when it is wider than the strip: no scroll bars,
// the mouse wheel moves it, and content that fits is stretched to the strip's full width.
#pragma once

#include <QScrollArea>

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

}  // namespace ui
