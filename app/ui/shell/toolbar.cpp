// The workspace's toolbar and its controls, see toolbar.h.
#include "ui/shell/toolbar.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

#include "state/app_controller.h"
#include "ui/ai/ai_dialog.h"
#include "ui/ai/ai_glyphs.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/brand_menu.h"
#include "ui/shell/command_buttons.h"
#include "ui/shell/export_commands.h"
#include "ui/shell/shell_prompts.h"
#include "ui/shell/shell_widgets.h"
#include "ui/shell/workspace_glyphs.h"

namespace ui {

namespace {

// The rounded box the segment groups, the zoom box and the theme switch sit in.
class BoxFrame : public QWidget {
 public:
  // The fixed size policy holds the box to the size its row asks for, so it grows with the widgets
  // added to row() plus the margin on each side.
  BoxFrame(int margin, double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The cast holds because the constructor installs a QHBoxLayout and nothing here replaces it.
  QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(toQColor(t.borderStrong), 1));
    p.setBrush(toQColor(t.panel));
    // Insetting by half the pen width keeps the 1 px border inside the widget and centred on whole
    // pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  double radius_;
};

// The zoom box's minus and plus: a 15 px glyph with a 6 px margin, no tooltip.
class MiniIcon : public QAbstractButton {
 public:
  MiniIcon(const QString& glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    // 6 + 15 + 6 = 27. ZoomBox adds this 27 into its own fixed width and text position, so the
    // sizes have to change together.
    setFixedSize(27, 27);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint on enter and leave; without it the underMouse() test in paintEvent could
    // show an outdated state.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPointerWash(p, QRectF(rect()), 6, t.accent, underMouse(), isDown());
    paintWorkspaceGlyph(p, QRectF(6, 6, 15, 15), glyph_, toQColor(t.textMuted));
  }

 private:
  QString glyph_;
};

// One half of the theme switch.
class ThemeHalf : public QAbstractButton {
 public:
  ThemeHalf(const QString& glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setFixedSize(32, 26);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The look follows active_, not a checked state, so a click alone does not light this half;
    // that waits for ThemeToggle::setBrightness.
    setCheckable(false);
  }
  void setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
  }
  bool active() const { return active_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (active_) {
      p.setPen(QPen(toQColor(t.accent), 1.2));
      p.setBrush(withOpacity(t.accent, 0.18));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);
    }
    paintWorkspaceGlyph(p, QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16), glyph_,
                        toQColor(active_ ? t.accent : t.textFaint));
  }

 private:
  QString glyph_;
  bool active_ = false;
};

// The AI generator's button: a sparkle and "AI 生成" on the second accent colour, or dimmed on
// the card colour while it is disabled (the flowchart view).
class AiButton : public QAbstractButton {
 public:
  explicit AiButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("AI 生成"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    const QFontMetricsF m(shellFont(12, QFont::Bold));
    // Left padding, glyph, gap, text and right padding: a 60 px label gives 10 + 16 + 6 + 60 + 10
    // = 102. It is measured once, so a later change of text would need a new size.
    setFixedSize(static_cast<int>(std::ceil(10 + 16 + 6 + m.horizontalAdvance(text()) + 10)), 34);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Tokens& t = tok(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    QColor fill = toQColor(on ? t.accent2 : t.card);
    // A larger factor is darker, so a pressed button (118) stands out from a hovered one (108). A
    // disabled button keeps its plain fill.
    if (on && (isDown() || underMouse())) fill = fill.darker(isDown() ? 118 : 108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    // Set after the background is drawn, so only the glyph and the label fade.
    if (!on) p.setOpacity(0.7);
    const QColor ink = on ? QColor(Qt::white) : toQColor(t.textFaint);
    paintAiGlyph(p, QRectF(10, (height() - 16) / 2.0, 16, 16), QStringLiteral("auto_awesome"), ink);
    p.setFont(shellFont(12, QFont::Bold));
    p.setPen(ink);
    p.drawText(QRectF(10 + 16 + 6, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
  }
};

// Zoom is a factor and is rounded to whole percent: 0.729 reads "73%".
QString percent(double zoom) {
  return QString::number(static_cast<qint64>(std::llround(zoom * 100))) + QStringLiteral("%");
}

QString penTooltip(bool autoRecognize) {
  return autoRecognize ? QStringLiteral("按住拖动绘制，松手自动识别")
                       : QStringLiteral("按住拖动绘制；画完点「识别」确认识别");
}

}  // namespace

// --- ToolIconButton ----------------------------------------------------------------------------

ToolIconButton::ToolIconButton(const QString& glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  setToolTip(tooltip);
  // The button draws no text, so the tooltip given here also serves as its accessible name.
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
}

void ToolIconButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A disabled button gets no hover disc, and pressing doubles the disc's opacity from 0.07 to
  // 0.14.
  if (isEnabled() && (underMouse() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.text, isDown() ? 0.14 : 0.07));
    p.drawEllipse(QRectF(rect()).center(), 16, 16);
  }
  paintWorkspaceGlyph(p, QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18), glyph_,
                      toQColor(isEnabled() ? t.text : t.textFaint));
}

// --- SegmentButton -----------------------------------------------------------------------------

SegmentButton::SegmentButton(const QString& label, const QString& glyph, QSize size,
                             QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), size_(size) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // The size does not depend on the label, so the neighbours stay put when the current segment's
  // text turns demi-bold and wider.
  setFixedSize(size);
}

void SegmentButton::setCurrent(bool current) {
  if (current == current_) return;
  current_ = current;
  update();
}

void SegmentButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half of the 1.4 px pen, so the accent outline is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
  // The current state wins over hover: a current segment looks the same with or without the
  // pointer on it.
  if (current_) {
    p.setPen(QPen(toQColor(t.accent), 1.4));
    p.setBrush(withOpacity(t.accent, 0.16));
    p.drawRoundedRect(box, 10, 10);
  } else if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.accent, 0.06));
    p.drawRoundedRect(box, 10, 10);
  }
  const QColor colour = toQColor(current_ ? t.accent : t.textMuted);
  const QFont font = shellFont(12, current_ ? QFont::DemiBold : QFont::Normal);
  const QFontMetricsF m(font);
  const double textWidth = m.horizontalAdvance(text());
  const double glyphWidth = glyph_.isEmpty() ? 0 : 15 + 4;
  // Centres glyph and label as one block. In a 90 px button with a 24 px label the block starts at
  // (90 - 19 - 24) / 2 = 23.5; without a glyph only the label counts.
  const double left = (width() - glyphWidth - textWidth) / 2;
  if (!glyph_.isEmpty())
    paintWorkspaceGlyph(p, QRectF(left, (height() - 15) / 2.0, 15, 15), glyph_, colour);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(QRectF(left + glyphWidth, 0, textWidth + 1, height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- RecognizeButton ---------------------------------------------------------------------------

RecognizeButton::RecognizeButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // Gives the new button its label, its size and its disabled state. The early return in setCount
  // does not apply, as the text is still empty.
  setCount(0);
}

void RecognizeButton::setCount(qsizetype count) {
  const QString label = QStringLiteral("识别（") + QString::number(count) + QStringLiteral("）");
  // Both the label and the enabled state are compared, because a fresh button is enabled and must
  // still be switched off for a count of zero.
  if (label == text() && isEnabled() == (count > 0)) return;
  setText(label);
  setEnabled(count > 0);
  // The width follows the digits, so going from 9 to 10 strokes widens the button and, through the
  // layout, the box around it.
  setFixedSize(sizeHint());
  update();
}

QSize RecognizeButton::sizeHint() const {
  const QFontMetricsF m(shellFont(11, QFont::DemiBold));
  // The 12 + 15 + 5 = 32 px before the text is also where paintEvent starts the label; the two
  // sums have to stay equal.
  return QSize(static_cast<int>(std::ceil(12 + 15 + 5 + m.horizontalAdvance(text()) + 12)), 34);
}

void RecognizeButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isEnabled()) paintPointerWash(p, QRectF(rect()), 9, t.accent, underMouse(), isDown());
  const QColor colour = toQColor(isEnabled() ? t.accent : t.textFaint);
  paintWorkspaceGlyph(p, QRectF(12, (height() - 15) / 2.0, 15, 15), QStringLiteral("auto_fix_high"),
                      colour);
  p.setFont(shellFont(11, QFont::DemiBold));
  p.setPen(colour);
  p.drawText(QRectF(12 + 15 + 5, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

// --- ZoomBox -----------------------------------------------------------------------------------

ZoomBox::ZoomBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("zoomBox"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  minus_ = new MiniIcon(QStringLiteral("remove"), this);
  minus_->setObjectName(QStringLiteral("zoomOut"));
  plus_ = new MiniIcon(QStringLiteral("add"), this);
  plus_->setObjectName(QStringLiteral("zoomIn"));
  row->addWidget(minus_, 0, Qt::AlignVCenter);
  // No widget sits in this gap: paintEvent draws the percentage there, from x = 4 + 27 = 31 and 52
  // px wide. A change to one of these numbers has to be made in all three places.
  row->addSpacing(52);
  row->addWidget(plus_, 0, Qt::AlignVCenter);
  setFixedSize(4 + 27 + 52 + 27 + 4, 34);
}

void ZoomBox::setZoom(double zoom) {
  // The formatted text is compared, not the factor, so a change that rounds to the same
  // percentage, such as 1.001 to 1.004, causes no repaint.
  const QString text = percent(zoom);
  if (text == text_) return;
  text_ = text;
  update();
}

void ZoomBox::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(toQColor(t.borderStrong), 1));
  p.setBrush(toQColor(t.panel));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
  p.setFont(shellFont(11));
  p.setPen(toQColor(t.text));
  p.drawText(QRectF(4 + 27, 0, 52, height()), Qt::AlignCenter, text_);
}

// --- UnitMenu ----------------------------------------------------------------------------------

UnitMenu::UnitMenu(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("unitMenu"));
  // The order is a contract with setUnit and unitAt, which translate between index and unit by
  // position.
  addItems({QStringLiteral("ms"), QStringLiteral("s"), QStringLiteral("min")});
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFont(shellFont(11, QFont::DemiBold));
  const Tokens& t = tok(this);
  // The opened list lies on the dialog colour with rounded corners.
  view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2;"
                                       " border: 1px solid %3; border-radius: 9px; padding: 4px;"
                                       " selection-background-color: %4; selection-color: %2;"
                                       " outline: none; }")
                            .arg(cssColor(t.dialog), cssColor(t.text), cssColor(t.borderStrong),
                                 cssColor(t.selectedRow)));
  setFixedSize(sizeHint());
}

void UnitMenu::setUnit(TimeUnit unit) {
  const int index = unit == TimeUnit::ms ? 0 : unit == TimeUnit::s ? 1 : 2;
  // A programmatic index change does not emit activated, the signal the toolbar listens to, so
  // showing the controller's unit here does not write it back.
  if (index != currentIndex()) setCurrentIndex(index);
}

// The inverse of setUnit for indexes 0 to 2; an index other than 0 and 1 gives minutes.
TimeUnit UnitMenu::unitAt(int index) {
  return index == 0 ? TimeUnit::ms : index == 1 ? TimeUnit::s : TimeUnit::min;
}

QSize UnitMenu::sizeHint() const {
  const QFontMetricsF m(font());
  // Measured for a fixed entry, not the current one, so the width stays the same when the unit
  // changes. A 22 px text gives 10 + 22 + 4 + 18 + 10 = 64.
  const double widest = m.horizontalAdvance(QStringLiteral("min"));
  return QSize(static_cast<int>(std::ceil(10 + widest + 4 + 18 + 10)), 34);
}

// Draws the closed box completely and does not call QComboBox's own painting, so no native frame
// or arrow appears under it.
void UnitMenu::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(toQColor(t.accent), 1.2));
  p.setBrush(toQColor(t.panel));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 9, 9);
  p.setFont(font());
  p.setPen(toQColor(t.accent));
  p.drawText(QRectF(10, 0, width() - 10 - 18 - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
             currentText());
  paintWorkspaceGlyph(p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18),
                      QStringLiteral("keyboard_arrow_down"), toQColor(t.accent));
}

// Keeps a wheel turn over the box from changing the project's unit. The ignored event goes on to
// the parent widget instead.
void UnitMenu::wheelEvent(QWheelEvent* event) { event->ignore(); }

// --- ThemeToggle -------------------------------------------------------------------------------

ThemeToggle::ThemeToggle(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("themeToggle"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(0);
  sun_ = new ThemeHalf(QStringLiteral("wb_sunny_outlined"), this);
  sun_->setObjectName(QStringLiteral("themeLight"));
  moon_ = new ThemeHalf(QStringLiteral("nightlight_round"), this);
  moon_->setObjectName(QStringLiteral("themeDark"));
  row->addWidget(sun_);
  row->addWidget(moon_);
  // Two halves of 32 by 26 inside a 4 px margin make 72 by 34; the numbers repeat ThemeHalf's
  // fixed size.
  setFixedSize(4 + 32 + 32 + 4, 4 + 26 + 4);
  for (QAbstractButton* half : {sun_, moon_}) {
    connect(half, &QAbstractButton::clicked, this, [this, half] {
      // The signal asks for a switch and names no brightness, so a click on the half already lit
      // must stay silent or it would switch away from it.
      if (!static_cast<ThemeHalf*>(half)->active()) emit switchRequested();
    });
  }
}

// The only place that lights a half; a click merely emits the request. The casts hold because the
// constructor creates both members as ThemeHalf.
void ThemeToggle::setBrightness(Brightness brightness) {
  static_cast<ThemeHalf*>(sun_)->setActive(brightness == Brightness::light);
  static_cast<ThemeHalf*>(moon_)->setActive(brightness == Brightness::dark);
}

void ThemeToggle::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(toQColor(t.borderStrong), 1));
  p.setBrush(toQColor(t.panel));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// --- Toolbar -----------------------------------------------------------------------------------

Toolbar::Toolbar(AppController& controller, ToolbarHooks hooks, QWidget* parent)
    : QWidget(parent), controller_(controller), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("toolbar"));
  setFixedHeight(kHeight);
  // With the horizontal hint ignored, the width of the content does not dictate the bar's width;
  // the row sits in a scroll area for when it does not fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kMargin, 0, kMargin, 1);
  layout->setSpacing(0);
  // The empty widget is a placeholder: rebuild finds this scroll area with findChild and swaps the
  // real content in, so it has to exist before the call below.
  layout->addWidget(new HScrollArea(new QWidget, this));
  rebuild();
}

void Toolbar::stepArchZoom(double factor) {
  const ArchDoc& d = controller_.project().arch;
  // Taken before any zooming, as the starting point both for the comparison with the last step and
  // for a new step.
  const ArchZoomStep::View now{d.zoom, d.panX, d.panY};
  // A click against the buttons' last step, with the view still where it took it, goes back
  // along it: out and in again comes back to the zoom it started from.
  if (!archZoomSteps_.isEmpty() && archZoomSteps_.last().to == now) {
    // Factors on the same side of 1 are the same direction and fall through to add another step.
    // Only the opposite direction goes back, because 0.9 times 1.1 is 0.99 and would not return to
    // the start.
    if ((archZoomSteps_.last().factor > 1) != (factor > 1)) {
      // The step is removed as it is undone, so the next opposite click goes back along the one
      // before it. The pan is restored with the zoom.
      const ArchZoomStep::View back = archZoomSteps_.takeLast().from;
      controller_.archSetView(back.panX, back.panY, back.zoom);
      return;
    }
  } else {
    // The view was moved by something else since the last step, such as a pan or a fit, so the
    // recorded steps no longer lead back from here.
    archZoomSteps_.clear();
  }
  controller_.archZoomBy(factor);
  const ArchDoc& after = controller_.project().arch;
  const ArchZoomStep::View reached{after.zoom, after.panX, after.panY};
  // A click that left the view unchanged is not recorded; otherwise the next click the other way
  // would be spent on returning to the same view.
  if (!(reached == now)) archZoomSteps_.append({now, reached, factor});
}

// The click handlers in this toolbar go through here. An empty function is skipped, since calling
// one would throw std::bad_function_call.
void Toolbar::run(const std::function<void()>& action) {
  if (action) guarded(this, action);
}

ToolIconButton* Toolbar::iconButton(const QString& name, const QString& glyph,
                                    const QString& tooltip, const std::function<void()>& action,
                                    QWidget* parent) {
  auto* button = new ToolIconButton(glyph, tooltip, parent);
  button->setObjectName(name);
  // A hook that was not supplied leaves its button disabled. For undo and redo, refresh overrides
  // this with the controller's state.
  button->setEnabled(static_cast<bool>(action));
  // The action is copied into the connection, so a button keeps the hook it was built with until
  // the next rebuild.
  connect(button, &QAbstractButton::clicked, this, [this, action] { run(action); });
  return button;
}

// Builds a complete new row for the current module and width, swaps it into the scroll area and
// fills in the changing state through refresh. The widgets are made anew each time, so pointers to
// earlier ones must not be kept.
void Toolbar::rebuild() {
  const bool arch = controller_.appMode() == AppMode::architecture;
  const bool compact = compact_;
  // These flags must be set before the refresh at the end: it compares them with the current state
  // and would otherwise call rebuild again without end.
  built_ = true;
  builtArch_ = arch;
  builtCompact_ = compact;
  // The pointers belong to the previous content and must not be mixed with the buttons created
  // below.
  segments_.clear();

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The first width is for the normal form, the second for the compact one: gap(14, 10) adds 10 px
  // when compact.
  const auto gap = [&](int normal, int small) { row->addSpacing(compact ? small : normal); };
  AppController& c = controller_;

  // The left group.
  brand_ = new BrandMenuButton(
      c,
      [this](const QString& command) {
        // The hook is looked up when the command arrives, so an unset hook makes it a no-op.
        run([this, command] {
          if (hooks_.onBrandCommand) hooks_.onBrandCommand(command);
        });
      },
      1.0, compact, content);
  row->addWidget(brand_, 0, Qt::AlignVCenter);
  gap(14, 10);
  row->addWidget(iconButton(QStringLiteral("newButton"), QStringLiteral("note_add_outlined"),
                            QStringLiteral("新建 Ctrl+N"), hooks_.onNew, content));
  row->addWidget(iconButton(QStringLiteral("openButton"), QStringLiteral("folder_open"),
                            QStringLiteral("打开 Ctrl+O"), hooks_.onOpen, content));
  row->addWidget(iconButton(QStringLiteral("saveButton"), QStringLiteral("save_outlined"),
                            QStringLiteral("保存 Ctrl+S"), hooks_.onSave, content));
  gap(6, 4);
  // The tooltip stays empty here, and likewise for redo, because it depends on the view; refresh
  // sets both.
  row->addWidget(iconButton(
      QStringLiteral("undoButton"), QStringLiteral("undo"), QString(), [&c] { c.undo(); },
      content));
  row->addWidget(iconButton(
      QStringLiteral("redoButton"), QStringLiteral("redo"), QString(), [&c] { c.redo(); },
      content));
  gap(6, 4);
  if (arch) {
    auto* tools = new BoxFrame(3, 12, content);
    tools->setObjectName(QStringLiteral("archTools"));
    const struct {
      QString label;
      ArchTool tool;
      QString glyph;
      QString tooltip;
    } entries[] = {
        {QStringLiteral("选择"), ArchTool::select, QStringLiteral("near_me_outlined"),
         QStringLiteral("选择 / 移动 / 缩放")},
        {QStringLiteral("手绘"), ArchTool::pen, QStringLiteral("gesture"), QString()},
        {QStringLiteral("连线"), ArchTool::connect, QStringLiteral("arrow_right_alt"),
         QStringLiteral("从图形拖到另一个图形（横平竖直正交走线，角点可拖拽）")},
        {QStringLiteral("橡皮"), ArchTool::eraser, QStringLiteral("cleaning_services_outlined"),
         QStringLiteral("擦除图形 / 墨迹 / 连线（拖动连擦，一次撤销可整体回退）")},
    };
    for (const auto& e : entries) {
      auto* s = new SegmentButton(e.label, e.glyph, QSize(compact ? 74 : 90, 34), tools);
      // Stores the tool on the button, so that refresh can tell which segment is current without
      // comparing labels.
      s->setProperty("tool", static_cast<int>(e.tool));
      // The pen's entry is empty here; its text depends on automatic recognition and is set by
      // refresh.
      s->setToolTip(e.tooltip);
      // Copied because e refers to the local array, which is gone by the time the button is
      // clicked.
      const ArchTool tool = e.tool;
      connect(s, &QAbstractButton::clicked, this,
              [this, tool] { run([this, tool] { controller_.setArchTool(tool); }); });
      tools->row()->addWidget(s);
      segments_.append(s);
    }
    row->addWidget(tools, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    auto* recogniseBox = new BoxFrame(3, 12, content);
    auto* recognise = new RecognizeButton(recogniseBox);
    recognise->setObjectName(QStringLiteral("recognizeButton"));
    connect(recognise, &QAbstractButton::clicked, this,
            [this] { run([this] { controller_.archRecognizeInk(); }); });
    recogniseBox->row()->addWidget(recognise);
    row->addWidget(recogniseBox, 0, Qt::AlignVCenter);
  } else {
    row->addSpacing(3);
    auto* ai = new AiButton(content);
    ai->setObjectName(QStringLiteral("aiButton"));
    connect(ai, &QAbstractButton::clicked, this,
            [this] { run([this] { showAiGenerateDialog(this, controller_); }); });
    row->addWidget(ai, 0, Qt::AlignVCenter);
    row->addSpacing(3);
    gap(12, 8);
    auto* views = new BoxFrame(3, 12, content);
    views->setObjectName(QStringLiteral("viewSwitcher"));
    const struct {
      QString label;
      ViewMode mode;
    } entries[] = {{QStringLiteral("条形节拍"), ViewMode::bar},
                   {QStringLiteral("圆周节拍"), ViewMode::circular},
                   {QStringLiteral("流程图"), ViewMode::flow}};
    for (const auto& e : entries) {
      auto* s = new SegmentButton(e.label, QString(), QSize(compact ? 84 : 118, 34), views);
      // The counterpart of the "tool" property: refresh reads "view" in the timing module and
      // "tool" in the architecture one, matching the segments built for each.
      s->setProperty("view", static_cast<int>(e.mode));
      const ViewMode mode = e.mode;
      // Tapping the current view again sets its status and refits it once more.
      connect(s, &QAbstractButton::clicked, this,
              [this, mode] { run([this, mode] { controller_.setViewMode(mode); }); });
      views->row()->addWidget(s);
      segments_.append(s);
    }
    row->addWidget(views, 0, Qt::AlignVCenter);
  }

  row->addStretch(1);

  // The right group.
  row->addSpacing(3);
  auto* exporting = new ExportButton(content);
  connect(exporting, &QAbstractButton::clicked, this, [this, exporting] {
    run([this, exporting] {
      // The hook receives the button itself along with the call; with no hook set a click does
      // nothing.
      if (hooks_.onExport) hooks_.onExport(exporting);
    });
  });
  row->addWidget(exporting, 0, Qt::AlignVCenter);
  row->addSpacing(3);
  gap(6, 4);
  auto* zoom = new ZoomBox(content);
  connect(zoom->minus(), &QAbstractButton::clicked, this, [this] {
    run([this] {
      // Only the architecture view goes through stepArchZoom with its way back; the timing chart
      // hands the factor straight to the controller.
      if (controller_.appMode() == AppMode::architecture) {
        stepArchZoom(0.9);
      } else {
        controller_.zoomBy(0.9);
      }
    });
  });
  connect(zoom->plus(), &QAbstractButton::clicked, this, [this] {
    run([this] {
      if (controller_.appMode() == AppMode::architecture) {
        stepArchZoom(1.1);
      } else {
        controller_.zoomBy(1.1);
      }
    });
  });
  row->addWidget(zoom, 0, Qt::AlignVCenter);
  if (!compact) row->addSpacing(6);
  row->addWidget(iconButton(
      QStringLiteral("fitButton"), QStringLiteral("crop_free"), QStringLiteral("适应视图"),
      [&c] {
        // The module is asked at click time, as for the zoom buttons, rather than fixed when the
        // row is built.
        if (c.appMode() == AppMode::architecture) {
          c.archFit();
        } else {
          c.fitView();
        }
      },
      content));
  if (!arch) {
    if (!compact) row->addSpacing(8);
    auto* unit = new UnitMenu(content);
    // activated fires only on the user's choice, including the entry already selected, and not
    // when refresh sets the index.
    connect(unit, &QComboBox::activated, this, [this](int index) {
      run([this, index] {
        const UnitSettings& units = controller_.project().units;
        // Only the time unit is replaced in the copy; the other unit settings, such as the phase
        // unit, stay as they are.
        controller_.setUnits(units.copyWith({.timeUnit = UnitMenu::unitAt(index)}));
      });
    });
    row->addWidget(unit, 0, Qt::AlignVCenter);
    if (!compact) row->addSpacing(8);
  }
  row->addWidget(iconButton(QStringLiteral("leftToggle"), QStringLiteral("view_sidebar_outlined"),
                            QStringLiteral("显示 / 隐藏左侧栏"), hooks_.onToggleLeft, content));
  row->addWidget(iconButton(QStringLiteral("rightToggle"),
                            QStringLiteral("view_sidebar_outlined@mirrored"),
                            QStringLiteral("显示 / 隐藏右侧栏"), hooks_.onToggleRight, content));
  row->addWidget(iconButton(QStringLiteral("helpButton"), QStringLiteral("help_outline"),
                            QStringLiteral("帮助 F1"), hooks_.onHelp, content));
  auto* update = new UpdateButton(content);
  connect(update, &QAbstractButton::clicked, this, [this] { run(hooks_.onUpdate); });
  row->addWidget(update, 0, Qt::AlignVCenter);
  auto* theme = new ThemeToggle(content);
  connect(theme, &ThemeToggle::switchRequested, this,
          [this] { run([this] { controller_.toggleTheme(); }); });
  row->addWidget(theme, 0, Qt::AlignVCenter);

  // The row is handed over complete. content_ has to be set before refresh, which looks up its
  // buttons inside it.
  findChild<HScrollArea*>()->setContent(content);
  content_ = content;
  refresh();
}

// Brings the existing buttons in line with the controller. After a change of module or form the
// row itself is wrong, so it is rebuilt; rebuild ends by calling refresh again, now with matching
// flags, hence the return.
void Toolbar::refresh() {
  const bool arch = controller_.appMode() == AppMode::architecture;
  if (!built_ || arch != builtArch_ || compact_ != builtCompact_) {
    rebuild();
    return;
  }
  const Project& p = controller_.project();
  // The timing chart's view mode is stored apart from the module, so the architecture case is
  // ruled out first; otherwise a stored flow view would disable undo there.
  const bool flow = !arch && p.viewState.mode == ViewMode::flow;

  brand_->updateGeometry();
  brand_->update();
  // Buttons are looked up in content_ on each refresh, because rebuild replaces them, and the
  // search leaves out widgets outside the current row.
  if (auto* undo = content_->findChild<ToolIconButton*>(QStringLiteral("undoButton"))) {
    undo->setEnabled(!flow && controller_.canUndo());
    undo->setToolTip(flow ? QStringLiteral("撤销（流程图只读）") : QStringLiteral("撤销 Ctrl+Z"));
  }
  if (auto* redo = content_->findChild<ToolIconButton*>(QStringLiteral("redoButton"))) {
    redo->setEnabled(!flow && controller_.canRedo());
    redo->setToolTip(flow ? QStringLiteral("重做（流程图只读）") : QStringLiteral("重做 Ctrl+Y"));
  }
  // Null in the architecture module, whose row has no such button. The recognise button and the
  // unit menu are likewise present in only one module.
  if (auto* ai = content_->findChild<QAbstractButton*>(QStringLiteral("aiButton"))) {
    ai->setEnabled(!flow);
    ai->setToolTip(flow ? QStringLiteral("AI 生成仅针对时序图（条形 / 圆周视图）") : QString());
  }
  for (SegmentButton* s : std::as_const(segments_)) {
    if (arch) {
      const auto tool = static_cast<ArchTool>(s->property("tool").toInt());
      s->setCurrent(tool == controller_.archTool());
      if (tool == ArchTool::pen) s->setToolTip(penTooltip(controller_.archAutoRecognize()));
    } else {
      // Equal modes light the segment, so exactly the button whose stored view matches the project
      // is current.
      s->setCurrent(static_cast<ViewMode>(s->property("view").toInt()) == p.viewState.mode);
    }
  }
  if (auto* recognise = content_->findChild<RecognizeButton*>())
    recognise->setCount(p.arch.strokes.size());
  // Each module keeps its own zoom, so the box has to show the one its buttons act on.
  if (auto* zoom = content_->findChild<ZoomBox*>())
    zoom->setZoom(arch ? p.arch.zoom : p.viewState.zoom);
  if (auto* unit = content_->findChild<UnitMenu*>()) unit->setUnit(p.units.timeUnit);
  if (auto* theme = content_->findChild<ThemeToggle*>())
    theme->setBrightness(controller_.themeBrightness());
  if (auto* exporting = content_->findChild<ExportButton*>())
    exporting->setToolTip(exportTooltip(arch, flow));
  // Without the hook the button is told that no version is pending.
  if (auto* update = content_->findChild<UpdateButton*>())
    update->setPendingVersion(hooks_.pendingUpdateVersion ? hooks_.pendingUpdateVersion()
                                                          : std::nullopt);
}

// Searches only the segments of the module the row was built for; a label of the other module, or
// an unknown one, gives nullptr. The pointer is good until the next rebuild.
SegmentButton* Toolbar::segment(const QString& label) const {
  for (SegmentButton* s : segments_)
    if (s->text() == label) return s;
  return nullptr;
}

void Toolbar::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.fillRect(rect(), toQColor(t.toolbar));
  p.setPen(QPen(toQColor(t.borderStrong), 1));
  // Half a pixel above the lower edge puts the 1 px line on the last pixel row, which the layout's
  // bottom margin leaves free.
  p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void Toolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The form follows the width at every layout, so a resize switches it at once.
  const bool compact = width() - 2 * kMargin < kCompactBelow;
  // Rebuilding only when the threshold is crossed keeps a dragged window edge from recreating the
  // buttons at each step.
  if (compact != compact_) {
    // Stored first, because rebuild takes the form from this member.
    compact_ = compact;
    rebuild();
  }
}

}  // namespace ui
