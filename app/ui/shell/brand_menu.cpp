// The brand button and its popup, see brand_menu.h.
#include "ui/shell/brand_menu.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_logo.h"
#include "ui/shell/shell_prompts.h"
#include "ui/shell/shell_widgets.h"
#include "update/update_service.h"

namespace ui {

// Provides the brand button and the menu it opens, from the list of entries to the command that
// comes back. A click asks the shell prompts for a choice, giving the button's place in window
// coordinates, and passes a chosen command to the button's callback. BrandMenuPopup covers the
// whole window, builds one row per entry and reports exactly once through onClose: a row's
// command, or nothing when it is dismissed or destroyed. An entry without a command is shown but
// cannot be chosen. While the popup opens, a timer drives step and a picture stands in for the
// live panel.
QString brandLabel(AppMode mode) {
  const ZqvModule* m = moduleOf(mode);
  return m ? m->title + QStringLiteral("设计") : QStringLiteral("绘策汇");
}

// Lists home, the available modules, the unavailable ones and the settings. The popup draws a
// divider wherever the kind changes, so entries of one kind must stay together; this is why the
// modules are walked twice.
QList<BrandMenuEntry> brandMenuEntries(AppMode mode) {
  using Kind = BrandMenuEntry::Kind;
  QList<BrandMenuEntry> entries;
  entries.append({Kind::home, QStringLiteral("home"), std::nullopt, QStringLiteral("首页"),
                  QStringLiteral("新建 · 打开 · 最近"), QStringLiteral("_home"),
                  mode == AppMode::home});
  const ZqvModule* current = moduleOf(mode);
  for (const ZqvModule& m : allModules()) {
    if (!m.available) continue;
    // The module's id serves as its command. At home there is no current module, so none of these
    // is marked and the home entry is.
    entries.append({Kind::module, m.icon, m.color, m.title + QStringLiteral("设计"), m.tagline,
                    m.id, current != nullptr && current->id == m.id});
  }
  for (const ZqvModule& m : allModules()) {
    if (m.available) continue;
    // Having no command is what makes the row inert: no hand cursor, no hover, no reaction to a
    // click.
    entries.append({Kind::closedModule, m.icon, m.color, m.title, m.tagline, std::nullopt, false});
  }
  entries.append({Kind::settings, QStringLiteral("settings"), std::nullopt,
                  QStringLiteral("软件设置"), QStringLiteral("外观 · 网格 · 更新"),
                  QStringLiteral("_settings"), false});
  return entries;
}

// Places the panel 6 pixels under the button and at least 8 from the window's left edge, and from
// the right one where there is room. QRect's bottom is the last row inside, hence the + 1: a
// button at y 10 and 34 high has bottom 43, and the panel starts at 50.
QPoint brandPanelOrigin(const QRect& anchor, int windowWidth) {
  // Never below 8, as std::clamp needs its upper bound to be no less than the lower one, even in a
  // window narrower than the panel.
  const int right = std::max(8, windowWidth - BrandMenuPopup::kPanelWidth - 8);
  return QPoint(std::clamp(anchor.left(), 8, right), anchor.bottom() + 1 + 6);
}

// A window 600 high allows 480; below 300 the limit stays at 180 and the list scrolls.
int brandPanelMaxHeight(int windowHeight) { return std::max(windowHeight - 120, 180); }

namespace {

// One row of the menu, painted by hand. It keeps its own copy of the entry and reports a click to
// the popup, which closes itself.
class EntryWidget : public QWidget {
 public:
  EntryWidget(const BrandMenuEntry& entry, BrandMenuPopup* popup, QWidget* parent)
      : QWidget(parent), entry_(entry), popup_(popup) {
    const bool closed = entry.kind == BrandMenuEntry::Kind::closedModule;
    setFixedHeight(closed ? 40 : 48);
    setAccessibleName(entry.title);
    if (entry.command) {
      setCursor(Qt::PointingHandCursor);
      // Makes Qt repaint the row when the pointer enters or leaves, which the hover fill in
      // paintEvent depends on.
      setAttribute(Qt::WA_Hover);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool closed = entry_.kind == BrandMenuEntry::Kind::closedModule;
    if (entry_.command && underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(t.accent, 0.08));
      p.drawRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 8, 8);
    }
    const double side = closed ? 24 : 30;
    const QRectF tile(14, (height() - side) / 2, side, side);
    QColor glyphColor;
    if (entry_.current) {
      p.setPen(QPen(toQColor(t.accent), 1));
      p.setBrush(withOpacity(t.accent, 0.16));
      glyphColor = toQColor(t.accent);
    } else if (closed) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::NoBrush);
      // Multiplies the token's own alpha instead of replacing it, so a colour that is already
      // translucent gets fainter still: 0.6 becomes 0.45.
      glyphColor = withOpacity(t.textFaint, toQColor(t.textFaint).alphaF() * 0.75);
    } else if (entry_.color) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(*entry_.color, 0.12));
      glyphColor = toQColor(*entry_.color);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(t.textMuted, 0.10));
      glyphColor = toQColor(t.textSecondary);
    }
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const double g = closed ? 15 : 17;
    paintShellGlyph(p, QRectF(tile.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), entry_.glyph,
                    glyphColor);

    // The text starts at 14 + 30 + 10 = 54 for an open entry and at 48 for a closed one, whose
    // tile is 24 wide.
    const double left = tile.right() + 10;
    const double right =
        width() - 14 - (entry_.current || entry_.kind == BrandMenuEntry::Kind::settings ? 22 : 0);
    const double w = std::max(0.0, right - left);
    const QFont first =
        closed ? shellFont(12) : shellFont(12.5, entry_.current ? QFont::Bold : QFont::DemiBold);
    const QFont second = shellFont(closed ? 10 : 10.5);
    const QColor firstColor =
        closed ? withOpacity(t.textFaint, toQColor(t.textFaint).alphaF() * 0.75) : toQColor(t.text);
    const QColor secondColor = closed
                                   ? withOpacity(t.textFaint, toQColor(t.textFaint).alphaF() * 0.55)
                                   : toQColor(t.textFaint);
    const double mid = height() / 2.0;
    p.setFont(first);
    p.setPen(firstColor);
    p.drawText(QRectF(left, mid - 19, w, 19), Qt::AlignLeft | Qt::AlignBottom,
               QFontMetricsF(first).elidedText(entry_.title, Qt::ElideRight, w));
    p.setFont(second);
    p.setPen(secondColor);
    p.drawText(QRectF(left, mid + 1, w, 17), Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(second).elidedText(entry_.subtitle, Qt::ElideRight, w));
    const QRectF mark(width() - 14 - 18, mid - 9, 18, 18);
    if (entry_.current)
      paintShellGlyph(p, mark, QStringLiteral("check"), toQColor(t.accent));
    else if (entry_.kind == BrandMenuEntry::Kind::settings)
      paintShellGlyph(p, mark, QStringLiteral("chevron_right"), toQColor(t.textFaint));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release comes to the row that was pressed even if the pointer has left it, so dragging
    // off before letting go cancels the choice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        entry_.command) {
      popup_->finish(entry_.command);
    }
  }

 private:
  BrandMenuEntry entry_;
  BrandMenuPopup* popup_;
};

// A line one pixel high with 4 pixels of space above and below, which makes up the fixed height of
// 9.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(10, 4, width() - 20, 1), toQColor(tok(this).border));
  }
};

// The panel's own background: the dialog colour inside a rounded border.
class PanelFrame : public QWidget {
 public:
  explicit PanelFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(toQColor(t.borderStrong), 1));
    p.setBrush(toQColor(t.dialog));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

class HeaderLine : public QWidget {
 public:
  explicit HeaderLine(QWidget* parent) : QWidget(parent) { setFixedHeight(34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setFont(shellFont(12.5, QFont::Bold));
    p.setPen(toQColor(t.text));
    p.drawText(QRectF(14, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ZQV岚朴"));
    p.setFont(shellFont(10));
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(14, 0, width() - 28, height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("v") + kAppVersion);
  }
};

}  // namespace

// --- BrandMenuButton ---------------------------------------------------------------------------

BrandMenuButton::BrandMenuButton(const AppController& controller,
                                 std::function<void(const QString&)> onCommand, double scale,
                                 bool compact, QWidget* parent)
    : QAbstractButton(parent),
      controller_(controller),
      onCommand_(std::move(onCommand)),
      scale_(scale),
      compact_(compact) {
  setObjectName(QStringLiteral("brandMenuButton"));
  // Like every toolbar button it leaves the keyboard where it is: the toolbar it sits in is made
  // again when the module changes, and the keyboard would go with it.
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("ZQV岚朴：绘策汇"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] { guarded(this, [this] { _open(); }); });
}

QString BrandMenuButton::_label() const { return brandLabel(controller_.appMode()); }

void BrandMenuButton::_open() {
  // The button may be destroyed while the menu is open, for instance with its toolbar. The pointer
  // is tested before onCommand_ is read, since that is a member.
  QPointer<BrandMenuButton> self(this);
  const QRect anchor(mapTo(window(), QPoint(0, 0)), size());
  const std::optional<QString> command =
      shellPrompts().brandMenu(this, anchor, controller_.appMode());
  if (!self || !command || !onCommand_) return;
  onCommand_(*command);
}

// Must agree with paintEvent in fonts and spacing. At scale 1 it adds 36 before the text and 28
// after it, and paintEvent gives the text the width less 64, so the label fits exactly.
QSize BrandMenuButton::sizeHint() const {
  const QFontMetricsF label(shellFont((compact_ ? 12.5 : 13) * scale_, QFont::Bold, 0.5));
  const QFontMetricsF second(shellFont(9.5 * scale_));
  double textWidth = label.horizontalAdvance(_label());
  if (!compact_)
    textWidth = std::max(textWidth, second.horizontalAdvance(QStringLiteral("Velquor")));
  const double w = (8 + 20 + 8) * scale_ + textWidth + (4 + 18 + 6) * scale_;
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::round(34 * scale_)));
}

void BrandMenuButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(toQColor(hasFocus() ? t.accent : t.borderStrong), 1));
  p.setBrush(toQColor(t.panel));
  p.drawRoundedRect(box, 9 * scale_, 9 * scale_);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.accent, 0.08));
    p.drawRoundedRect(box, 9 * scale_, 9 * scale_);
  }
  const double logo = 20 * scale_;
  p.save();
  p.translate(8 * scale_, (height() - logo) / 2);
  paintLogo(p, logo);
  p.restore();

  const double left = (8 + 20 + 8) * scale_;
  const double arrow = 18 * scale_;
  const QRectF text(left, 0, width() - left - arrow - 10 * scale_, height());
  const QFont label = shellFont((compact_ ? 12.5 : 13) * scale_, QFont::Bold, 0.5);
  p.setFont(label);
  p.setPen(toQColor(t.text));
  if (compact_) {
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, _label());
  } else {
    // The line where the two texts meet lies a little below the middle: at scale 1 and a height of
    // 34 it is at 20.
    const double mid = height() / 2.0 + 3 * scale_;
    p.drawText(QRectF(text.left(), 0, text.width(), mid), Qt::AlignLeft | Qt::AlignBottom,
               _label());
    p.setFont(shellFont(9.5 * scale_));
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(text.left(), mid - 1, text.width(), height() - mid),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Velquor"));
  }
  paintShellGlyph(p, QRectF(width() - arrow - 6 * scale_, (height() - arrow) / 2, arrow, arrow),
                  QStringLiteral("arrow_drop_down"), toQColor(t.textMuted));
}

// --- BrandMenuPopup ----------------------------------------------------------------------------

BrandMenuPopup::BrandMenuPopup(QWidget* context, QRect anchor, AppMode mode,
                               std::function<void(std::optional<QString>)> onClose,
                               Scheduler& scheduler)
    : QWidget(context ? context->window() : nullptr),
      onClose_(std::move(onClose)),
      scheduler_(scheduler) {
  // Everything is laid out and pictured before the popup is shown, so the first frame already has
  // the opening picture.
  setObjectName(QStringLiteral("brandMenuPopup"));
  setFocusPolicy(Qt::StrongFocus);
  QWidget* window = parentWidget();
  const QSize area = window ? window->size() : QSize(800, 600);
  // Covering the window lets the popup catch presses beside the panel, and makes its coordinates
  // the window's own, as the anchor's are.
  setGeometry(QRect(QPoint(0, 0), area));

  panel_ = new PanelFrame(this);
  panel_->setObjectName(QStringLiteral("brandMenuPanel"));
  auto* outer = new QVBoxLayout(panel_);
  // Leaves the frame's one pixel border uncovered by the scroll area.
  outer->setContentsMargins(1, 1, 1, 1);
  scroll_ = verticalScrollArea(panel_);
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(0, 2, 0, 6);
  v->setSpacing(0);
  v->addWidget(new HeaderLine(content));
  v->addWidget(new Divider(content));
  std::optional<BrandMenuEntry::Kind> previous;
  for (const BrandMenuEntry& e : brandMenuEntries(mode)) {
    // Between groups only: nothing has been seen before the first entry, so it gets no second
    // divider under the header's.
    if (previous && *previous != e.kind) v->addWidget(new Divider(content));
    v->addWidget(new EntryWidget(e, this, content));
    previous = e.kind;
  }
  scroll_->setWidget(content);

  // The 2 stands for the margins above and below the scroll area; without it a list that fits
  // would still scroll.
  const int height = std::min(content->sizeHint().height() + 2, brandPanelMaxHeight(area.height()));
  panel_->setGeometry(QRect(brandPanelOrigin(anchor, area.width()), QSize(kPanelWidth, height)));

  // The opening: the panel fades in and grows from 96 % about its top-left corner. A picture of
  // it is drawn meanwhile; the live panel takes over when the opening ends.
  opening_ = panel_->grab();
  // Hidden explicitly, so that showing the popup does not show the panel with it.
  panel_->hide();
  openedAt_ = scheduler_.now();
  ticker_ = scheduler_.every(std::chrono::milliseconds(16), [this] { step(); });
  show();
  raise();
  setFocus();
}

BrandMenuPopup::~BrandMenuPopup() {
  // A window that goes away with the popup open closes it without a result.
  if (!finished_) {
    finished_ = true;
    if (onClose_) onClose_(std::nullopt);
  }
}

// EntryWidget has no Q_OBJECT, so Qt's search by type cannot tell it from other widgets;
// dynamic_cast can.
QList<QWidget*> BrandMenuPopup::entryWidgets() const {
  QList<QWidget*> out;
  for (QWidget* w : panel_->findChildren<QWidget*>()) {
    if (dynamic_cast<EntryWidget*>(w)) out.append(w);
  }
  return out;
}

// Progress comes from the time elapsed and not from the number of ticks, so late ticks shorten
// nothing and add nothing. The clamp ends it at exactly 1 however late the last tick is.
void BrandMenuPopup::step() {
  const qint64 ms = openedAt_.msecsTo(scheduler_.now());
  progress_ = std::clamp(static_cast<double>(ms) / kOpening.count(), 0.0, 1.0);
  if (progress_ >= 1.0) {
    // Not destroyed inside its own tick: it goes with the next event.
    std::shared_ptr<TimerHandle> done = std::move(ticker_);
    QMetaObject::invokeMethod(
        this, [done] {}, Qt::QueuedConnection);
    // An empty picture is the sign for paintEvent to stop drawing it, just as the live panel
    // appears.
    opening_ = QPixmap();
    panel_->show();
  }
  update();
}

// The single way out for a choice or a dismissal; later calls return at once. Marking it finished
// first also keeps the destructor from reporting a second time. The popup is deleted later because
// the call can come from a mouse handler of one of its own rows.
void BrandMenuPopup::finish(std::optional<QString> command) {
  if (finished_) return;
  finished_ = true;
  ticker_.reset();
  hide();
  // Moved to a local, so the call no longer depends on the popup's members.
  auto onClose = std::move(onClose_);
  deleteLater();
  if (onClose) onClose(std::move(command));
}

void BrandMenuPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.06)));
  // Fast at first and slowing towards the end: half the time gives 1 - 0.125 = 0.875, and so a
  // scale of 0.995.
  const double eased = 1 - std::pow(1 - progress_, 3);
  const QRectF panel = panel_->geometry();
  p.setRenderHint(QPainter::Antialiasing);
  // A soft shadow under the panel, strongest at its edge.
  const Tokens& t = tok(this);
  for (int i = 1; i <= 7; ++i) {
    QColor c = toQColor(t.shadow);
    // Each larger ring is fainter, from 0.05 at i = 1 to about 0.007 at i = 7. The rings overlap,
    // so their alphas add up near the panel, and the 3 pixel shift drops the shadow downwards.
    c.setAlphaF(static_cast<float>(0.05 * eased * (8 - i) / 7.0));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), 14 + i, 14 + i);
  }
  if (!opening_.isNull()) {
    const double scale = 0.96 + 0.04 * eased;
    p.setOpacity(eased);
    // Moving to the corner before scaling keeps the top-left corner fixed while the picture grows.
    p.translate(panel.topLeft());
    p.scale(scale, scale);
    p.drawPixmap(QPointF(0, 0), opening_);
  }
}

void BrandMenuPopup::mousePressEvent(QMouseEvent* event) {
  // Only the barrier sees presses: the panel's entries take their own.
  if (!panel_->geometry().contains(event->position().toPoint())) finish(std::nullopt);
}

void BrandMenuPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    finish(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace ui
