// ArchView: the architecture canvas widget, see arch_view.h. Painting goes through ArchPainter,
// the input through ArchInteraction.
#include "ui/arch/arch_view.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTextEdit>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <exception>

#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"
#include "util/app_error.h"

namespace {

geom::Point pointOf(QPointF p) { return {p.x(), p.y()}; }

int buttonFlags(Qt::MouseButtons b) {
  int flags = 0;
  if (b.testFlag(Qt::LeftButton)) flags |= ui::kArchPrimaryButton;
  if (b.testFlag(Qt::RightButton)) flags |= ui::kArchSecondaryButton;
  if (b.testFlag(Qt::MiddleButton)) flags |= ui::kArchMiddleButton;
  return flags;
}

Qt::CursorShape shapeOf(ui::ArchCursor c) {
  switch (c) {
    case ui::ArchCursor::crosshair:
      return Qt::CrossCursor;
    case ui::ArchCursor::grab:
      return Qt::OpenHandCursor;
    case ui::ArchCursor::grabbing:
      return Qt::ClosedHandCursor;
    case ui::ArchCursor::arrow:
      break;
  }
  return Qt::ArrowCursor;
}

// The editor's field: a borderless multi-line text field that says when it has lost the
// keyboard. Its own context menu and a window in front of the program's do not count: the
// editor is still there when the user comes back.
class EditorField : public QTextEdit {
 public:
  std::function<void()> onFocusLost;

  explicit EditorField(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("archTextField"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setCursorWidth(2);
    document()->setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
  }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
      return;
    if (onFocusLost) onFocusLost();
  }
};

// The raised card the field sits on.
class EditorCard : public QFrame {
 public:
  explicit EditorCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("archTextEditor"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(tok(this).panel));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

// A hand-drawn squiggle of `size` pixels with its top-left corner at `at`.
void paintSquiggle(QPainter& p, QPointF at, double size, const QColor& color) {
  const auto pt = [&](double x, double y) { return at + QPointF(x * size, y * size); };
  QPainterPath path(pt(0.08, 0.62));
  path.cubicTo(pt(0.18, 0.18), pt(0.36, 0.16), pt(0.38, 0.48));
  path.cubicTo(pt(0.40, 0.80), pt(0.58, 0.84), pt(0.62, 0.50));
  path.cubicTo(pt(0.66, 0.18), pt(0.84, 0.20), pt(0.92, 0.40));
  QPen pen(color, size * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // The pen's tip where the stroke ends.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(pt(0.92, 0.40), size * 0.07, size * 0.07);
}

const QString kHintFirst =
    QStringLiteral("按住拖动，随手画一个矩形 / 圆 / 箭头 / 折线 / 曲线，松手自动识别");
const QString kHintSecond =
    QStringLiteral("文字：双击空白处或图形直接输入；也可以从左侧「图形库」插入");

bool isTextInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         (w && w->inherits("QAbstractSpinBox")) || (w && w->inherits("QPlainTextEdit"));
}

}  // namespace

ArchView::ArchView(AppController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      interaction_(std::make_unique<ui::ArchInteraction>(controller)) {
  setObjectName(QStringLiteral("archCanvas"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::ClickFocus);
  interaction_->onStateChanged = [this] { showState(); };
  interaction_->onEditOpened = [this] { openEditor(); };
  connect(&controller_, &AppController::changed, this, [this] {
    guarded([&] {
      stale_ = true;
      placeEditor();
      setCursor(shapeOf(interaction_->_mouseCursor()));
      update();
    });
  });
}

ArchView::~ArchView() {
  if (watchingPresses_) qApp->removeEventFilter(this);
  // The controller outlives its screens; what was typed reaches it before the canvas goes.
  guarded([&] { commitTextEdit(); });
  dropEditor();
}

template <typename F>
void ArchView::guarded(F&& handler) {
  try {
    handler();
  } catch (const AppError& e) {
    controller_.setFailureStatus(e.message());
  } catch (const std::exception& e) {
    controller_.setFailureStatus(QString::fromUtf8(e.what()));
  } catch (...) {
    controller_.setFailureStatus(QStringLiteral("操作失败"));
  }
}

void ArchView::writeSize() { controller_.setArchCanvasSize({double(width()), double(height())}); }

void ArchView::commitTextEdit() {
  if (!interaction_->editing()) return;
  if (field_) interaction_->setEditText(field_->toPlainText());
  interaction_->_commitTextEdit();
}

// --- The editor ----------------------------------------------------------------------------------

void ArchView::openEditor() {
  // A new edit replaces the editor of the last one without storing it.
  dropEditor();
  auto* card = new EditorCard(this);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* field = new EditorField(card);
  layout->addWidget(field);
  styleEditor(field);
  field->setPlainText(interaction_->state().editText.value_or(QString()));
  field->moveCursor(QTextCursor::End);
  connect(field, &QTextEdit::textChanged, this,
          [this, field] { interaction_->setEditText(field->toPlainText()); });
  field->onFocusLost = [this] {
    guarded([&] { commitTextEdit(); });
    // The keyboard comes back to the sheet unless the press that ended the edit gave it to
    // something else (a field of a panel).
    if (!QApplication::focusWidget() && isVisible()) setFocus(Qt::OtherFocusReason);
  };
  card_ = card;
  field_ = field;
  placeEditor();
  if (!watchingPresses_) {
    qApp->installEventFilter(this);
    watchingPresses_ = true;
  }
  if (isVisible()) field->setFocus(Qt::OtherFocusReason);
}

void ArchView::styleEditor(QWidget* field) const {
  const Tokens& tokens = tok(this);
  const QString sheet = QStringLiteral("QTextEdit { background: transparent; border: none; color: "
                                       "%1; selection-background-color: %2; }")
                            .arg(ui::cssColor(tokens.text), ui::cssColor(tokens.accent, 0.35));
  if (field->styleSheet() != sheet) field->setStyleSheet(sheet);
}

void ArchView::dropEditor() {
  if (field_) {
    // Taking the editor down is no loss of focus to commit on.
    static_cast<EditorField*>(field_.data())->onFocusLost = nullptr;
    disconnect(field_, nullptr, this, nullptr);
  }
  if (card_) {
    card_->hide();
    card_->deleteLater();
  }
  card_ = nullptr;
  field_ = nullptr;
  if (watchingPresses_) {
    qApp->removeEventFilter(this);
    watchingPresses_ = false;
  }
}

void ArchView::placeEditor() {
  if (!interaction_->editing()) {
    if (card_) dropEditor();
    return;
  }
  if (!card_) return;
  const std::optional<ui::ArchEditorBox> box = interaction_->_textEditorOverlay();
  if (!box) {
    // The object went away meanwhile: the editor shows nothing until it is committed.
    card_->hide();
    return;
  }
  const geom::Rect& r = box->rect;
  card_->setGeometry(QRectF(r.left, r.top, r.width(), r.height()).toRect());
  const QFont font = ui::pixelFont(box->fontSize, QFont::DemiBold);
  if (field_->font() != font) field_->setFont(font);
  if (!card_->isVisible()) card_->show();
  card_->raise();
}

bool ArchView::eventFilter(QObject* watched, QEvent* event) {
  // A press anywhere outside the editor (the sheet, a panel, the toolbar) ends the edit, so the
  // text is stored before whatever the press starts.
  const QEvent::Type t = event->type();
  if (card_ && field_ && watched->isWidgetType() &&
      (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
       t == QEvent::TouchBegin || t == QEvent::TabletPress)) {
    auto* w = static_cast<QWidget*>(watched);
    if (w != card_ && !card_->isAncestorOf(w) && w->window() == window()) {
      if (field_->hasFocus()) {
        field_->clearFocus();
      } else {
        guarded([&] { commitTextEdit(); });
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- State and painting --------------------------------------------------------------------------

void ArchView::showState() {
  placeEditor();
  setCursor(shapeOf(interaction_->_mouseCursor()));
  update();
}

void ArchView::paintHint(QPainter& p, const Tokens& tokens) const {
  const QFont first = ui::pixelFont(13);
  const QFont second = ui::pixelFont(11.5);
  const QFontMetricsF m1(first, const_cast<ArchView*>(this));
  const QFontMetricsF m2(second, const_cast<ArchView*>(this));
  constexpr double kIcon = 46;
  const double total = kIcon + 10 + m1.height() + 6 + m2.height();
  double y = (height() - total) / 2;
  const double cx = width() / 2.0;
  p.setRenderHint(QPainter::Antialiasing);
  paintSquiggle(p, QPointF(cx - kIcon / 2, y), kIcon, toQColor(tokens.textFaint));
  y += kIcon + 10;
  p.setFont(first);
  p.setPen(toQColor(tokens.textMuted));
  p.drawText(QRectF(0, y, width(), m1.height()), Qt::AlignHCenter | Qt::AlignTop, kHintFirst);
  y += m1.height() + 6;
  p.setFont(second);
  p.setPen(toQColor(tokens.textFaint));
  p.drawText(QRectF(0, y, width(), m2.height()), Qt::AlignHCenter | Qt::AlignTop, kHintSecond);
}

void ArchView::paintEvent(QPaintEvent*) {
  guarded([&] {
    writeSize();
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QSizeF canvas(size());
    const Tokens tokens = tok(this);
    auto now = std::make_unique<ArchPainter>(controller_.project().arch, tokens,
                                             interaction_->painterInputs(), &cache_);
    bool partial = last_ && !stale_ && ratio == 1 && frame_.size() == pixels && lastTokens_ &&
                   *lastTokens_ == tokens;
    const QColor background = toQColor(tokens.canvas);
    QRect area;
    if (partial) {
      area = last_->changedArea(canvas).united(now->changedArea(canvas)).toAlignedRect() &
             frame_.rect();
      // All of it changed (the pointer marked on the rulers): the whole frame, in strips over
      // the kept picture of the items.
      partial = area != frame_.rect();
    }
    if (partial) {
      if (!area.isEmpty()) {
        render::paintArea(frame_, area, [&](QPainter& p) {
          p.fillRect(area, background);
          now->paint(p, canvas);
        });
      }
      ++partialFrames_;
    } else {
      if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      frame_.setDevicePixelRatio(ratio);
      now->paintFrame(frame_, canvas, background, &stripBalance_);
    }
    last_ = std::move(now);
    lastTokens_ = tokens;
    stale_ = false;
    ++framesPainted_;

    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, frame_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (interaction_->showsEmptyHint()) paintHint(p, tokens);
  });
}

void ArchView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  writeSize();
  stale_ = true;
}

void ArchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  stale_ = true;
  // The canvas takes the keyboard when it appears, unless the user is typing somewhere.
  const QWidget* focus = QApplication::focusWidget();
  if (!isTextInput(focus) || !focus->isVisible()) setFocus(Qt::OtherFocusReason);
}

void ArchView::hideEvent(QHideEvent* event) {
  // A minimised window hides its widgets too, spontaneously: the user has not left the module,
  // and the run, the editor and the gesture carry on when the window comes back.
  if (event->spontaneous()) {
    QWidget::hideEvent(event);
    return;
  }
  // Leaving the module: what was typed is stored, half-made gestures are dropped, and a batch
  // run stops before its next stroke (the strokes it did not reach stay ink).
  guarded([&] {
    commitTextEdit();
    interaction_->reset();
    interaction_->stopPlay();
  });
  QWidget::hideEvent(event);
}

// --- Input
// -----------------------------------------------------------------------------------------

void ArchView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Touch and stylus arrive as their own events; Qt's mouse copies of them are not input twice.
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  // A further button of a mouse that is already down is part of its gesture.
  for (const auto& [id, pos] : state().pointers) {
    if (id == kMousePointer) return;
  }
  guarded([&] {
    interaction_->_onPointerDown({.id = kMousePointer,
                                  .pos = pointOf(event->position()),
                                  .kind = ui::ArchPointerKind::mouse,
                                  .buttons = buttonFlags(event->buttons() | event->button()),
                                  .ctrl = event->modifiers().testFlag(Qt::ControlModifier)});
  });
}

void ArchView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The canvas times its own double clicks: Qt's second press is a press like any other.
  mousePressEvent(event);
}

void ArchView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  guarded([&] {
    const geom::Point pos = pointOf(event->position());
    bool down = false;
    for (const auto& [id, p] : state().pointers) down = down || id == kMousePointer;
    if (down) {
      interaction_->_onPointerMove({.id = kMousePointer, .pos = pos});
    } else if (event->buttons() == Qt::NoButton) {
      interaction_->hover(pos);
    }
  });
}

void ArchView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  if (event->buttons() != Qt::NoButton) return;  // the gesture ends with the last button
  guarded([&] {
    const geom::Point pos = pointOf(event->position());
    std::optional<geom::Point> stored;
    for (const auto& [id, p] : state().pointers) {
      if (id == kMousePointer) stored = p;
    }
    // A release reported somewhere the pointer was never seen moving to moved there first.
    if (stored && *stored != pos) interaction_->_onPointerMove({.id = kMousePointer, .pos = pos});
    interaction_->_onPointerUp({.id = kMousePointer, .pos = pos});
  });
}

void ArchView::wheelEvent(QWheelEvent* event) {
  event->accept();
  guarded([&] {
    // Qt counts a turn away from the user as positive; the canvas counts the distance scrolled
    // downwards.
    double qt = event->pixelDelta().y();
    if (event->pixelDelta().isNull()) qt = event->angleDelta().y() / 120.0 * kWheelNotchPixels;
    interaction_->_onScroll(pointOf(event->position()), -qt);
  });
}

void ArchView::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  guarded([&] { handled = interaction_->_onKey(event->key(), event->isAutoRepeat()); });
  if (handled) {
    event->accept();
  } else {
    event->ignore();  // to the workspace's shortcuts
  }
}

bool ArchView::takeWorkspaceKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_F8:
    case Qt::Key_F10:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
      break;
    default:
      return false;
  }
  if (!isVisible() || isTextInput(QApplication::focusWidget())) return false;
  bool handled = false;
  guarded([&] { handled = interaction_->_onKey(event.key(), event.isAutoRepeat()); });
  return handled;
}

void ArchView::leaveEvent(QEvent* event) {
  guarded([&] { interaction_->leave(); });
  QWidget::leaveEvent(event);
}

void ArchView::touch(QEvent* event) {
  auto* te = static_cast<QTouchEvent*>(event);
  if (event->type() == QEvent::TouchCancel) {
    // A cancelled touch commits its gesture as a release would.
    const QList<std::pair<qint64, geom::Point>> down = state().pointers;
    for (const auto& [id, pos] : down) {
      if (id >= 0) interaction_->_onPointerUp({.id = id, .pos = pos});
    }
    return;
  }
  for (const QEventPoint& point : te->points()) {
    const ui::ArchPointerEvent e{.id = point.id(),
                                 .pos = pointOf(point.position()),
                                 .kind = ui::ArchPointerKind::touch,
                                 .buttons = ui::kArchPrimaryButton,
                                 .ctrl = te->modifiers().testFlag(Qt::ControlModifier)};
    switch (point.state()) {
      case QEventPoint::Pressed:
        interaction_->_onPointerDown(e);
        break;
      case QEventPoint::Updated:
        interaction_->_onPointerMove(e);
        break;
      case QEventPoint::Released:
        interaction_->_onPointerUp(e);
        break;
      default:
        break;
    }
  }
}

void ArchView::tablet(QEvent* event) {
  auto* te = static_cast<QTabletEvent*>(event);
  const bool eraser = te->pointerType() == QPointingDevice::PointerType::Eraser;
  const ui::ArchPointerEvent e{
      .id = kStylusPointer,
      .pos = pointOf(te->position()),
      .kind = eraser ? ui::ArchPointerKind::invertedStylus : ui::ArchPointerKind::stylus,
      .buttons = std::max(buttonFlags(te->buttons() | te->button()), ui::kArchPrimaryButton),
      .ctrl = te->modifiers().testFlag(Qt::ControlModifier)};
  switch (event->type()) {
    case QEvent::TabletPress:
      interaction_->_onPointerDown(e);
      break;
    case QEvent::TabletMove:
      interaction_->_onPointerMove(e);
      break;
    case QEvent::TabletRelease:
      interaction_->_onPointerUp(e);
      break;
    default:
      break;
  }
}

bool ArchView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
      // The theme was switched (F3 reaches the shell while the editor has the keyboard too): the
      // text being typed takes the new colours with everything else.
      if (field_) styleEditor(field_);
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      const QInputDevice* device = static_cast<QTouchEvent*>(event)->device();
      // A touchpad's points lie on the pad, not on the canvas: it speaks through the mouse.
      if (device && device->type() == QInputDevice::DeviceType::TouchPad) break;
      guarded([&] { touch(event); });
      event->accept();
      return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      guarded([&] { tablet(event); });
      event->accept();
      return true;
    case QEvent::UngrabMouse:
      // A popup that takes the mouse away ends the gesture as a release would.
      guarded([&] {
        for (const auto& [id, pos] : state().pointers) {
          if (id == kMousePointer) {
            interaction_->_onPointerUp({.id = kMousePointer, .pos = pos});
            break;
          }
        }
      });
      break;
    default:
      break;
  }
  return QWidget::event(event);
}
