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

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace ui
