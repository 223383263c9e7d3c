// Side-panel docking state, widths and frame parts, see side_panels.h.
#include "ui/shell/side_panels.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"
#include "ui/shell/workspace_glyphs.h"

namespace ui {

// --- PanelState --------------------------------------------------------------------------------

PanelState::Shown PanelState::shown() const {
  // The order of the tests ranks the flags: a closed side is a rail whatever pinned and peek hold,
  // and a pinned one is docked whatever peek holds. Only for an open, unpinned side does peek
  // decide.
  if (!open) return Shown::rail;
  if (pinned) return Shown::docked;
  return peek ? Shown::floating : Shown::rail;
}

// Peek takes the new value of pinned, so unpinning goes straight to the rail instead of leaving
// the panel floating: pinned true becomes pinned false, peek false, and shown() gives rail.
void PanelState::pinTapped() {
  pinned = !pinned;
  peek = pinned;
}

// pinned is kept, so a later railTapped() brings the side back docked if it was pinned, floating
// if not.
void PanelState::hideTapped() {
  open = false;
  peek = false;
}

// Goes by open, not by what shown() returns: an open, unpinned side resting as a rail is closed by
// the first tap and floats out on the second.
void PanelState::toolbarToggled() {
  if (open) {
    hideTapped();
  } else {
    railTapped();
  }
}

void PanelState::railEntered() {
  if (open && !pinned) peek = true;
}

// Without peek an unpinned side would be open and yet still shown as a rail. A pinned one docks
// through open alone.
void PanelState::railTapped() {
  open = true;
  if (!pinned) peek = true;
}

void PanelState::floatingEntered() { peek = true; }

void PanelState::floatingLeft() { peek = false; }

// With open and pinned both false, shown() gives rail, and a later tap on the rail floats the
// panel rather than docking it.
void PanelState::startNarrow() {
  open = false;
  pinned = false;
}

// Clamped before rounding: 800 gives 192, raised to 200; 1000 gives 240; 1500 gives 360, cut to
// 300.
int leftPanelWidth(int windowWidth) {
  return static_cast<int>(std::lround(std::clamp(0.24 * windowWidth, 200.0, 300.0)));
}

// 900 gives 234, raised to 240; 1000 gives 260; 1400 gives 364, cut to 340.
int rightPanelWidth(int windowWidth) {
  return static_cast<int>(std::lround(std::clamp(0.26 * windowWidth, 240.0, 340.0)));
}

int panelWidth(Side side, int windowWidth) {
  return side == Side::left ? leftPanelWidth(windowWidth) : rightPanelWidth(windowWidth);
}

// --- HeaderIcon --------------------------------------------------------------------------------

HeaderIcon::HeaderIcon(const QString& glyph, const QString& tooltip, bool active, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), active_(active) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Makes Qt repaint the button as the pointer enters and leaves, which the wash drawn from
  // underMouse() depends on.
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
}

void HeaderIcon::setLook(const QString& glyph, const QString& tooltip, bool active) {
  glyph_ = glyph;
  active_ = active;
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  update();
}

void HeaderIcon::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isEnabled()) paintPointerWash(p, QRectF(rect()), 6, t.accent, underMouse(), isDown());
  // Disabled outranks active: a disabled button loses the accent even while active_ is set.
  const quint32 color = !isEnabled() ? t.borderStrong : active_ ? t.accent : t.textFaint;
  paintWorkspaceGlyph(p, QRectF(4, 4, 15, 15), glyph_, toQColor(color));
}

TextLine* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new TextLine(text, 11.5, QFont::DemiBold, &Tokens::textSecondary, parent);
  label->setLetterSpacing(1.2);
  return label;
}

// --- SidePanel ---------------------------------------------------------------------------------

SidePanel::SidePanel(Side side, QWidget* parent) : QWidget(parent), side_(side) {
  setObjectName(side == Side::left ? QStringLiteral("leftPanel") : QStringLiteral("rightPanel"));
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  // The free pixel at the left, right and bottom keeps the children off the lines that
  // paintEvent() draws there.
  column->setContentsMargins(1, 0, 1, 1);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 10, 8, 6);
  header->setSpacing(2);
  title_ = sectionLabel(QString(), this);
  title_->setObjectName(QStringLiteral("panelTitle"));
  header->addWidget(title_, 1, Qt::AlignVCenter);
  pin_ = new HeaderIcon(QStringLiteral("push_pin"), QString(), true, this);
  pin_->setObjectName(QStringLiteral("pinButton"));
  hide_ = new HeaderIcon(QStringLiteral("close"), QStringLiteral("隐藏侧栏"), false, this);
  hide_->setObjectName(QStringLiteral("hideButton"));
  header->addWidget(pin_, 0, Qt::AlignVCenter);
  header->addWidget(hide_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("panelBody"));
  column->addWidget(body_, 1);

  // Gives the pin button its tooltip, which was left empty above. PanelState also starts pinned,
  // so the two agree.
  setPinned(true);
  // The buttons only emit. The pin's look stays as it is until the owner calls setPinned().
  connect(pin_, &QAbstractButton::clicked, this, &SidePanel::pinTapped);
  connect(hide_, &QAbstractButton::clicked, this, &SidePanel::hideTapped);
}

void SidePanel::setFloating(bool floating) {
  if (floating == floating_) return;
  floating_ = floating;
  if (floating) {
    // setGraphicsEffect() takes ownership and deletes the effect it replaces, so each change to
    // floating needs a new shadow and passing nullptr removes it.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(20);
    // The shadow falls towards the canvas: right of a left panel, left of a right one.
    shadow->setOffset(side_ == Side::left ? 4 : -4, 0);
    shadow->setColor(QColor(0, 0, 0, qRound(0.4 * 255)));
    setGraphicsEffect(shadow);
  } else {
    setGraphicsEffect(nullptr);
  }
  update();
}

void SidePanel::setTitle(const QString& title) { title_->setText(title); }

QString SidePanel::title() const { return title_->text(); }

void SidePanel::setPinned(bool pinned) {
  if (pinned) {
    pin_->setLook(QStringLiteral("push_pin"), QStringLiteral("取消钉住（改为悬浮）"), true);
  } else {
    pin_->setLook(QStringLiteral("push_pin_outlined"), QStringLiteral("钉住侧栏"), false);
  }
}

void SidePanel::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.fillRect(rect(), toQColor(t.panel));
  if (floating_) {
    p.setPen(QPen(toQColor(t.borderStrong), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  } else {
    // The edge that faces the canvas.
    const double x = side_ == Side::left ? width() - 0.5 : 0.5;
    p.setPen(QPen(toQColor(t.border), 1));
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
}

void SidePanel::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit pointerEntered();
}

// Moving onto a child, such as a header button, sends the panel no leave event, so pointerLeft
// means the pointer has left the whole box.
void SidePanel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit pointerLeft();
}

// --- PanelRail ---------------------------------------------------------------------------------

PanelRail::PanelRail(Side side, QWidget* parent) : QWidget(parent), side_(side) {
  setObjectName(side == Side::left ? QStringLiteral("leftRail") : QStringLiteral("rightRail"));
  setFixedWidth(kRailWidth);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QString());
}

void PanelRail::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), withOpacity(t.panel, 0.96));
  const double x = side_ == Side::left ? width() - 0.5 : 0.5;
  p.setPen(QPen(toQColor(t.border), 1));
  p.drawLine(QPointF(x, 0), QPointF(x, height()));
  // Into the canvas: right on the left edge, left on the right edge.
  const QString chevron =
      side_ == Side::left ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left");
  paintWorkspaceGlyph(p, QRectF((width() - 18) / 2.0, 14, 18, 18), chevron, toQColor(t.textMuted));
}

void PanelRail::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit pointerEntered();
}

// Accepted so that the press stays with the rail; the base class would ignore it and pass it on to
// the parent.
void PanelRail::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The tap counts on release, and only inside the strip, so dragging off the rail before letting go
// cancels it.
void PanelRail::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit tapped();
}

}  // namespace ui
