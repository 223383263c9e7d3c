// The docking of the main screen's two side panels: the open, pinned and peek flags of a side with
// their transitions, the panel widths, and the frame parts every panel is built from (the panel
// box with its header, the header buttons, the section label and the collapsed rail).
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "ui/shell/shell_widgets.h"

class QHBoxLayout;
class QVBoxLayout;

namespace ui {

enum class Side { left, right };

// How one side is shown, and what the user's gestures do to it. The rules are the same for both
// sides; a fresh side is docked.
struct PanelState {
  enum class Shown { docked, floating, rail };

  bool open = true;
  bool pinned = true;
  bool peek = false;  // an open, unpinned panel is floating out over the canvas

  Shown shown() const;

  // Pin button: pinning a floating panel docks it, unpinning a docked one collapses it.
  void pinTapped();
  // Hide button.
  void hideTapped();
  // The toolbar's show / hide toggle.
  void toolbarToggled();
  // A closed panel does not react to hovering its rail.
  void railEntered();
  void railTapped();
  void floatingEntered();
  void floatingLeft();
  // The start in a window too narrow for two docked panels: both sides closed and unpinned.
  void startNarrow();

  bool operator==(const PanelState&) const = default;
};

// Below this window width both sides start as rails.
inline constexpr int kNarrowWindowWidth = 1500;
inline constexpr int kRailWidth = 22;

// Panel widths for a window `windowWidth` logical pixels wide, the same docked and floating:
// 0.24 × W within 200..300 on the left, 0.26 × W within 240..340 on the right.
int leftPanelWidth(int windowWidth);
int rightPanelWidth(int windowWidth);
int panelWidth(Side side, int windowWidth);

// A panel header's small button: a 15 px glyph with a 4 px margin on a tap area with 6 px rounded
// corners; the glyph in the accent colour while active, else faint, and in the strong border
// colour while disabled.
class HeaderIcon : public QAbstractButton {
  Q_OBJECT

 public:
  HeaderIcon(const QString& glyph, const QString& tooltip, bool active = false,
             QWidget* parent = nullptr);
  const QString& glyph() const { return glyph_; }
  bool active() const { return active_; }
  void setLook(const QString& glyph, const QString& tooltip, bool active);
  QSize sizeHint() const override { return {23, 23}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  bool active_;
};

// The label of panel titles and panel sections: secondary text colour, 11.5 px, weight 600,
// letter spacing 1.2, one line cut with an ellipsis.
TextLine* sectionLabel(const QString& text, QWidget* parent = nullptr);

// One side panel's box: the panel fill, a 1 px edge towards the canvas while docked, a strong
// border on all sides and a drop shadow while floating. Its header holds the title and the pin and
// hide buttons; what the panel shows below goes into body().
class SidePanel : public QWidget {
  Q_OBJECT

 public:
  explicit SidePanel(Side side, QWidget* parent = nullptr);

  Side side() const { return side_; }
  bool floating() const { return floating_; }
  void setFloating(bool floating);
  void setTitle(const QString& title);
  QString title() const;
  // The pin button's look follows the side's pinned flag.
  void setPinned(bool pinned);

  HeaderIcon* pinButton() const { return pin_; }
  HeaderIcon* hideButton() const { return hide_; }
  QWidget* body() const { return body_; }

 signals:
  void pinTapped();
  void hideTapped();
  void pointerEntered();
  void pointerLeft();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Side side_;
  bool floating_ = false;
  TextLine* title_;
  HeaderIcon* pin_;
  HeaderIcon* hide_;
  QWidget* body_;
};

// A collapsed side: a 22 px strip with a chevron pointing into the canvas.
class PanelRail : public QWidget {
  Q_OBJECT

 public:
  explicit PanelRail(Side side, QWidget* parent = nullptr);
  Side side() const { return side_; }

 signals:
  void pointerEntered();
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Side side_;
};

}  // namespace ui
