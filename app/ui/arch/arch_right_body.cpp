// The architecture module's right panel, see arch_right_body.h.
#include "ui/arch/arch_right_body.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "state/app_controller.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/arch/layer_color_dialog.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"
#include "ui/timing/lane_panel.h"

namespace ui {

// --- Texts -------------------------------------------------------------------------------------

ArchSelectionCard archSelectionCard(const ArchDoc& doc, const QStringList& selection) {
  // Two or more ids give the multiple card without being looked up; only a lone id is checked
  // against the document.
  if (selection.size() >= 2) return ArchSelectionCard::multiple;
  if (selection.size() != 1) return ArchSelectionCard::empty;
  const QString& id = selection.first();
  // The lookups run in a fixed order and the first hit decides. An id found in none of the three
  // lists ends in the empty card, so a stale selection never yields a card without an object
  // behind it. refresh() relies on this when it dereferences its own lookups.
  if (doc.shapeById(id)) return ArchSelectionCard::shape;
  if (doc.connectorById(id)) return ArchSelectionCard::connector;
  if (doc.strokeById(id)) return ArchSelectionCard::stroke;
  return ArchSelectionCard::empty;
}

namespace {

bool isOpenKind(ArchShapeType t) {
  // These kinds are described by their points; for the other kinds the card shows the size of the
  // rectangle instead.
  return t == ArchShapeType::line || t == ArchShapeType::polyline || t == ArchShapeType::curve;
}

QString rounded(double v) {
  // Rounding NaN or an infinity to an integer has no defined result, so such a value is shown as
  // 0. Finite halves round away from zero: 2.5 gives "3" and -2.5 gives "-3".
  if (!std::isfinite(v)) return QStringLiteral("0");
  return QString::number(static_cast<qint64>(std::llround(v)));
}

}  // namespace

ArchShapeCardTexts archShapeCardTexts(const ArchShape& s) {
  ArchShapeCardTexts t;
  t.title = archShapeTypeLabel(s.type) + QStringLiteral(" · ") + s.id;
  if (isOpenKind(s.type)) {
    // A line that has `a` set counts as two points whatever `pts` holds. A line without it, a
    // polyline and a curve count their `pts`.
    const qsizetype points = s.type == ArchShapeType::line && s.a ? 2 : s.pts.size();
    t.detail = QString::number(points) + QStringLiteral(" 个折点") +
               (s.arrow ? QStringLiteral(" · 箭头") : QString());
  } else {
    t.detail = QStringLiteral("尺寸 ") + rounded(s.rect.width()) + QStringLiteral(" × ") +
               rounded(s.rect.height()) + QStringLiteral(" mm");
  }
  // Without text, `t.text` stays empty; showShape() takes that as the sign to hide the label.
  if (!s.text.isEmpty()) {
    QString text = s.text;
    // The pair has to go before its single characters. "a\r\nb" becomes "a / b" this way;
    // replacing '\n' and '\r' first would leave two separators for one break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    text.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    t.text = QStringLiteral("文字：") + text;
  }
  return t;
}

QString archConnectorLabelLine(const ArchConnector& c) {
  return QStringLiteral("标签：") + (c.label.isEmpty() ? QStringLiteral("（无标签）") : c.label);
}

QString archStatsLine(const ArchDoc& doc) {
  // The counts cover the whole document, whatever is selected and whichever layers are hidden.
  return QStringLiteral("元件 ") + QString::number(doc.shapes.size()) + QStringLiteral(" · 连线 ") +
         QString::number(doc.connectors.size()) + QStringLiteral(" · 墨迹 ") +
         QString::number(doc.strokes.size());
}

// --- CardTitle ---------------------------------------------------------------------------------

CardTitle::CardTitle(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height is fixed once here, so a later change of content needs a repaint but no new layout.
  setFixedHeight(sizeHint().height());
}

void CardTitle::setContent(const QString& text, std::optional<ArchShapeType> icon,
                           ArchColor iconColor) {
  // refresh() sets the title again each time it runs; equal content returns here and causes no
  // repaint.
  if (text == text_ && icon == icon_ && iconColor == iconColor_) return;
  text_ = text;
  icon_ = icon;
  iconColor_ = iconColor;
  update();
}

void CardTitle::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  double x = 0;
  if (icon_) {
    // The icon is an 18-pixel square centred vertically: in a title 30 pixels high it starts at y
    // = 6. The text then starts at x = 26, which leaves a gap of 8.
    paintArchKindIcon(p, QRectF(0, (height() - 18) / 2.0, 18, 18), *icon_, toQColor(iconColor_));
    x = 26;
  }
  const QFont font = shellFont(13, QFont::DemiBold);
  p.setFont(font);
  p.setPen(toQColor(t.text));
  // A title narrower than the icon's share would give a negative width, so it is held at zero.
  const double w = std::max(0.0, width() - x);
  p.drawText(QRectF(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(text_, Qt::ElideRight, w));
}

// --- ArchLayerRow ------------------------------------------------------------------------------

ArchLayerRow::ArchLayerRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("archLayerRow"));
  // Makes Qt repaint the row when the pointer enters or leaves it; paintEvent() reads underMouse()
  // for the hover tint and would otherwise show an outdated state.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(sizeHint().height());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  eye_ = new PanelIconButton(26, 16, this);
  eye_->setObjectName(QStringLiteral("layerVisibilityButton"));
  lock_ = new PanelIconButton(26, 16, this);
  lock_->setObjectName(QStringLiteral("layerLockButton"));
  // The colour 0 is only a start value; the setColor() call at the end of the constructor replaces
  // it.
  swatch_ = new ColorDot(0, 12, this);
  swatch_->setObjectName(QStringLiteral("layerColorButton"));
  swatch_->setToolTip(QStringLiteral("图层颜色"));
  delete_ = new PanelIconButton(24, 14, this);
  delete_->setObjectName(QStringLiteral("layerDeleteButton"));
  row->addWidget(eye_);
  row->addWidget(lock_);
  row->addSpacing(2);
  row->addWidget(swatch_);
  // The stretch keeps the gap between swatch and delete button open. nameRect() measures that gap
  // from the two widgets' geometry, so a widget added in between would be overlapped by the name.
  row->addStretch(1);  // the name is drawn here
  row->addWidget(delete_);
  // The controls start out showing the empty content, so that filling in only what changed is
  // right from the first fill on.
  swatch_->setColor(content_.layer.color);
  delete_->setVisible(content_.deletable);
}

void ArchLayerRow::setContent(const ArchLayerRowContent& content) {
  // The comparison is against the content last applied, which is why the constructor has to bring
  // the controls in line with the default content. The button actions are not part of this;
  // _layerRow() sets them even when the content is equal.
  if (content == content_) return;
  content_ = content;
  swatch_->setColor(content.layer.color);
  delete_->setVisible(content.deletable);
  // The painted name may be cut with an ellipsis, so the tooltip carries it in full.
  setToolTip(content.layer.name);
  update();
}

QRect ArchLayerRow::nameRect() const {
  // QRect::right() is the last pixel inside the swatch, so adding 6 leaves five clear pixels
  // before the name.
  const int left = swatch_->geometry().right() + 6;
  // isVisibleTo() asks whether the button would show if the row did, so the answer is right even
  // while the row itself is hidden. Without the button, the name may run up to 10 pixels from the
  // row's edge.
  const int right = delete_->isVisibleTo(this) ? delete_->geometry().left() - 4 : width() - 10;
  return QRect(left, 0, std::max(0, right - left), height());
}

void ArchLayerRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving in by half a pixel centres the one-pixel frame on whole pixels; on the bare rectangle
  // it would straddle two and look blurred.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool active = content_.active;
  p.setPen(Qt::NoPen);
  p.setBrush(toQColor(t.card));
  p.drawRoundedRect(box, 8, 8);
  // The tint is translucent and goes over the opaque card fill, with the frame drawn last on top.
  // An active row keeps its stronger 12 % tint under the pointer, since `active` is tested first.
  if (active || underMouse()) {
    p.setBrush(withOpacity(t.accent, active ? 0.12 : 0.05));
    p.drawRoundedRect(box, 8, 8);
  }
  p.setPen(QPen(toQColor(active ? t.accent : t.border), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 8, 8);
  const QFont font = shellFont(12.5, active ? QFont::Bold : QFont::Normal);
  const QRect name = nameRect();
  p.setFont(font);
  // Being active outranks being hidden: a hidden active layer is still written in the accent
  // colour, and only a hidden inactive one turns faint.
  const quint32 color = active ? t.accent : content_.layer.visible ? t.text : t.textFaint;
  p.setPen(toQColor(color));
  p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(content_.layer.name, Qt::ElideRight, name.width()));
}

void ArchLayerRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // An ignored mouse event is passed on to the parent widget, so other buttons remain usable
    // there.
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

void ArchLayerRow::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only if this row took the matching left press and no double click came in
  // between.
  if (event->button() != Qt::LeftButton || !pressed_) {
    event->ignore();
    return;
  }
  pressed_ = false;
  // Letting go outside the row cancels the tap. The id is sent as a copy because a slot may lead
  // to a refill that replaces `content_` while the signal is still being handled.
  if (rect().contains(event->position().toPoint())) emit tapped(QString(content_.layer.id));
}

// Qt sends press, release, double click, release. The first release has therefore already emitted
// tapped(), so a double click makes a layer active first and then opens its renaming.
void ArchLayerRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The release that ends the double click is no further tap.
  pressed_ = false;
  emit doubleTapped(QString(content_.layer.id));
}

// --- ArchLayerList -----------------------------------------------------------------------------

ArchLayerList::ArchLayerList(std::function<ArchLayerRow*()> make,
                             std::function<void(ArchLayerRow*, qsizetype)> fill, QWidget* parent)
    : QWidget(parent), make_(std::move(make)), fill_(std::move(fill)) {
  setObjectName(QStringLiteral("archLayerList"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The list starts with no height; setCount() gives it one when the first count arrives.
  setFixedHeight(0);
}

void ArchLayerList::setCount(qsizetype count) {
  // The count has to be stored before the height changes, because the resize may call place() at
  // once and that reads `count_`. A negative count is taken as zero.
  count_ = std::max<qsizetype>(count, 0);
  // Qt's heights are ints; past some 56 million rows the last ones cannot be reached.
  const qint64 height = count_ > 0 ? count_ * qint64(kPitch) - kSpacing : 0;
  setFixedHeight(static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
  // A refill is forced because the layers behind the same indexes may have changed even though the
  // visible range has not.
  place(true);
}

// Returns the part of the list, in its own coordinates, that is not clipped by any ancestor up to
// and including the window; an empty rectangle if nothing is left. Widgets lying on top are not
// considered.
QRect ArchLayerList::shownPart() const {
  QRect part = rect();
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    const QWidget* up = w->parentWidget();
    // Each ancestor's area is mapped into the list's coordinates before intersecting. If the list
    // has been scrolled 1000 pixels above the top of a viewport 400 high, that viewport becomes y
    // = 1000 to 1399 here.
    part &= QRect(mapFrom(up, QPoint(0, 0)), up->size());
    if (part.isEmpty()) return {};
  }
  return part;
}

bool ArchLayerList::event(QEvent* event) {
  // The base class handles the event first, and its result is returned unchanged; placing the rows
  // is an addition that never consumes the event.
  const bool done = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
      // A new parent means a different chain of ancestors, so the event filters are renewed before
      // the visible part is measured.
      watchAncestors();
      place(false);
      break;
    case QEvent::Move:
    case QEvent::Resize:
      place(false);
      break;
    default:
      break;
  }
  return done;
}

bool ArchLayerList::eventFilter(QObject* watched, QEvent* event) {
  // The panel scrolls by moving the body inside its viewport, and resizing the window changes how
  // much of it is seen.
  const QEvent::Type type = event->type();
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) place(false);
  // A change of parent further up also changes which widgets clip the list, so the whole chain is
  // collected again.
  if (type == QEvent::ParentChange) watchAncestors();
  return QWidget::eventFilter(watched, event);
}

void ArchLayerList::watchAncestors() {
  for (const QPointer<QWidget>& w : std::as_const(watched_)) {
    // The list holds QPointers, which turn null when a widget is destroyed; an ancestor that has
    // gone is simply skipped.
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
  // The walk includes the window itself and stops there, matching the range that shownPart()
  // intersects.
  for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
}

// Keeps row widgets only for the visible indexes plus `kSpare` on either side, so a long list
// needs few widgets. With `refill` false, rows that stay in range keep their content; with true,
// every placed row is filled again.
void ArchLayerList::place(bool refill) {
  qsizetype from = 0;
  // While no part of the list can be seen, for example scrolled out of view, the first `kSpare`
  // rows are placed, or fewer if the list is shorter.
  qsizetype to = std::min(count_, kSpare);
  const QRect part = shownPart();
  if (!part.isEmpty()) {
    // `from` is inclusive and `to` exclusive. If `kPitch` were 40 and `kSpare` 4, a visible part
    // from y = 1000 to 1399 would give from = 25 - 4 = 21 and to = 34 + 1 + 4 = 39, so rows 21 to
    // 38. Clamping keeps both ends inside the list and `to` no smaller than `from`.
    from = std::clamp<qsizetype>(part.top() / kPitch - kSpare, 0, count_);
    to = std::clamp<qsizetype>(part.bottom() / kPitch + 1 + kSpare, from, count_);
  }
  if (!refill && from == first_ && to - from == rows_.size()) {
    // The same rows: only the width may have changed.
    for (ArchLayerRow* row : std::as_const(rows_)) {
      // No layout manages the rows, so a change of the list's width has to be passed on by hand.
      if (row->width() != width()) row->resize(width(), kRowHeight);
    }
    return;
  }
  // Rows that keep their layer move over as they are, the others are filled afresh.
  QList<ArchLayerRow*> kept(to - from, nullptr);
  // `kept` is indexed relative to `from`, `rows_` relative to `first_`. Going from rows 0–9 to
  // 3–12 moves old entry 3 to slot 0 and leaves slots 7 to 9 null, to be supplied below.
  for (qsizetype k = 0; k < rows_.size(); ++k) {
    const qsizetype index = first_ + k;
    if (index >= from && index < to) {
      kept[index - from] = rows_[k];
    } else {
      // Hidden, not deleted: a tap may still be on its way through it.
      rows_[k]->hide();
      spare_.append(rows_[k]);
    }
  }
  for (qsizetype k = 0; k < kept.size(); ++k) {
    ArchLayerRow* row = kept[k];
    const bool fresh = row == nullptr;
    // Rows put aside earlier are used before new ones are made. A spare row still carries some
    // other layer's content and actions, which is why a fresh row is filled even without `refill`.
    if (fresh) row = spare_.isEmpty() ? make_() : spare_.takeLast();
    if (fresh || refill) fill_(row, from + k);
    // The make callback may create the row under another parent. Setting the parent hides a
    // widget, so show() has to come after this.
    if (row->parentWidget() != this) row->setParent(this);
    // The position follows from the absolute index alone, so a row that was kept stays where it
    // was and scrolling needs no movement of its own.
    row->setGeometry(0, static_cast<int>((from + k) * kPitch), width(), kRowHeight);
    row->show();
    kept[k] = row;
  }
  first_ = from;
  rows_ = std::move(kept);
}

// --- ArchRightBody -----------------------------------------------------------------------------

namespace {

WrappedLabel* note(const QString& text, QWidget* parent) {
  // 99 is the label's own default for the line limit, written out only to reach the parent
  // argument behind it.
  return new WrappedLabel(text, 11, &Tokens::textFaint, 99, parent);
}

}  // namespace

ArchRightBody::ArchRightBody(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("archRightBody"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 2, 12, 16);
  v->setSpacing(0);
  v->setAlignment(Qt::AlignTop);

  v->addWidget(_sec(QStringLiteral("选中对象"), this));
  v->addSpacing(6);

  // One shape.
  shapeTitle_ = new CardTitle;
  shapeDetail_ = new TextLine(QString(), 12, QFont::Normal, &Tokens::textMuted);
  shapeText_ = new WrappedLabel(QString(), 12, &Tokens::textSecondary, 2);
  // The buttons with an empty action get theirs from showShape() or showConnector(), since it
  // depends on the object shown. The delete buttons work on the current selection and can be wired
  // once here.
  editText_ = _mini(QStringLiteral("编辑文字"), {});
  raise_ = _mini(QStringLiteral("上移一层"), {});
  lower_ = _mini(QStringLiteral("下移一层"), {});
  polyCurve_ = _mini(QStringLiteral("平滑为曲线"), {});
  shapeDelete_ = _mini(
      QStringLiteral("删除（Del）"), [this] { controller_.removeArchSelection(); }, true);
  // The widgets made without a parent are adopted by the card in _card(), or by their button row
  // in buttonRow(), and are deleted with it.
  shapeCard_ = _card({shapeTitle_, shapeDetail_, shapeText_, buttonRow({editText_, raise_, lower_}),
                      buttonRow({polyCurve_, shapeDelete_})});

  // One connector.
  connTitle_ = new CardTitle;
  connLabel_ = new WrappedLabel(QString(), 12, &Tokens::textSecondary, 3);
  editLabel_ = _mini(QStringLiteral("编辑标签"), {});
  connDelete_ = _mini(
      QStringLiteral("删除（Del）"), [this] { controller_.removeArchSelection(); }, true);
  connCard_ =
      _card({connTitle_, connLabel_,
             note(QStringLiteral("走线：一律正交（横平竖直）；拖拽路径上的角点可调整走线位置。"),
                  nullptr),
             buttonRow({editLabel_, connDelete_})});

  // One ink stroke.
  strokeTitle_ = new CardTitle;
  strokeDetail_ = new WrappedLabel(QString(), 12, &Tokens::textMuted);
  strokeDelete_ = _mini(
      QStringLiteral("删除（Del）"), [this] { controller_.removeArchSelection(); }, true);
  strokeCard_ = _card({strokeTitle_, strokeDetail_, buttonRow({strokeDelete_})});

  // Nothing.
  auto* emptyTitle = new CardTitle;
  // This title never changes, so no member keeps it and refresh() leaves it alone.
  emptyTitle->setContent(QStringLiteral("未选中任何对象"));
  emptySelectAll_ =
      _mini(QStringLiteral("全选（Ctrl+A）"), [this] { controller_.selectAllArch(); });
  emptyCard_ = _card(
      {emptyTitle,
       note(QStringLiteral("点选图形 / 连线 / 墨迹查看属性；空白拖拽框选，双击图形编辑文字。"),
            nullptr),
       buttonRow({emptySelectAll_})});

  // Several.
  multiTitle_ = new CardTitle;
  multiSelectAll_ = _mini(QStringLiteral("全选"), [this] { controller_.selectAllArch(); });
  deselect_ = _mini(QStringLiteral("取消选择"), [this] { controller_.selectArch(std::nullopt); });
  // Each entry binds a glyph to its tooltip and command; the order here is the order of the
  // buttons. The glyph names are plain ASCII, whereas the tooltips have to be decoded as UTF-8.
  const struct {
    const char* glyph;
    const char* tooltip;
    ArchAlign align;
  } aligns[] = {
      {"align_horizontal_left", "左对齐", ArchAlign::left},
      {"align_horizontal_center", "横向居中", ArchAlign::hCenter},
      {"align_horizontal_right", "右对齐", ArchAlign::right},
      {"align_vertical_top", "顶对齐", ArchAlign::top},
      {"align_vertical_center", "纵向居中", ArchAlign::vCenter},
      {"align_vertical_bottom", "底对齐", ArchAlign::bottom},
      {"horizontal_distribute", "横向均布", ArchAlign::distributeH},
      {"vertical_distribute", "纵向均布", ArchAlign::distributeV},
  };
  QList<QWidget*> alignWidgets;
  for (const auto& a : aligns) {
    PanelIconButton* button =
        _alignBtn(QString::fromLatin1(a.glyph), QString::fromUtf8(a.tooltip), a.align);
    alignButtons_.append(button);
    alignWidgets.append(button);
  }
  auto* alignRow = new QWidget;
  auto* alignWrap = new WrapLayout(alignRow, 4, 4);
  // Adding a button to the layout also moves it from the panel to `alignRow`, the widget that owns
  // the layout.
  for (QWidget* w : alignWidgets) alignWrap->addWidget(w);
  multiDelete_ = _mini(
      QStringLiteral("删除（Del）"), [this] { controller_.removeArchSelection(); }, true);
  multiCard_ =
      _card({multiTitle_,
             note(QStringLiteral("拖动任一选中图形可整体移动；改色作用于选中的图形。"), nullptr),
             buttonRow({multiSelectAll_, deselect_}),
             new WrappedLabel(QStringLiteral("对齐 / 均布（以选中范围为参照；均布需 ≥3 个）"), 11,
                              &Tokens::textMuted),
             alignRow, buttonRow({multiDelete_})});

  // The five cards all sit in the same column. A hidden widget takes no room in a layout, so the
  // one that refresh() shows appears in the same place whichever it is.
  for (PanelCard* c : {shapeCard_, connCard_, strokeCard_, emptyCard_, multiCard_}) {
    c->setParent(this);
    v->addWidget(c);
  }
  v->addSpacing(18);

  // Layers.
  auto* layersHeader = new QHBoxLayout;
  layersHeader->setSpacing(6);
  layersHeader->addWidget(_sec(QStringLiteral("图层"), this), 1, Qt::AlignVCenter);
  newLayer_ = new HeaderAction(this);
  newLayer_->setObjectName(QStringLiteral("newLayerButton"));
  newLayer_->setLook(QStringLiteral("add"), QStringLiteral("新建"), &Tokens::success,
                     &Tokens::onAccent);
  newLayer_->setOnTap([this] { controller_.addArchLayer(); });
  layersHeader->addWidget(newLayer_, 0, Qt::AlignVCenter);
  v->addLayout(layersHeader);
  v->addSpacing(6);
  // A row is made around a blank layer and then filled by index. Both callbacks go through
  // _layerRow(), which tells the cases apart by its second argument.
  layerList_ = new ArchLayerList(
      [this] { return _layerRow(ArchLayer{}); },
      [this](ArchLayerRow* row, qsizetype i) {
        const ArchDoc& doc = controller_.project().arch;
        // The document is read when a row is filled, which can happen on a scroll or resize
        // between two refreshes. An index past the present end leaves the row as it is instead of
        // reading outside the list.
        if (i < doc.layers.size()) _layerRow(doc.layers[i], row);
      },
      this);
  v->addWidget(layerList_);
  v->addSpacing(18);

  // Statistics.
  v->addWidget(_sec(QStringLiteral("统计"), this));
  v->addSpacing(4);
  stats_ = new TextLine(QString(), 12.5, QFont::DemiBold, &Tokens::text, this);
  stats_->setObjectName(QStringLiteral("archStatsLine"));
  v->addWidget(stats_);
  v->addSpacing(4);
  v->addWidget(note(QStringLiteral("架构图保存为独立文件（*.arch.json），不与时序图互通。"), this));

  // Comes last because refresh() touches widgets from every section above.
  refresh();
}

PanelCard* ArchRightBody::_card(const QList<QWidget*>& children) {
  auto* card = new PanelCard(this);
  for (QWidget* child : children) {
    // The child passes to the card, which from then on deletes it.
    child->setParent(card);
    card->column()->addWidget(child);
  }
  return card;
}

MiniButton* ArchRightBody::_mini(const QString& label, std::function<void()> onTap, bool danger) {
  // The panel is only the first parent; buttonRow() moves the button into its row.
  auto* button = new MiniButton(label, danger, this);
  button->setOnTap(std::move(onTap));
  return button;
}

PanelIconButton* ArchRightBody::_alignBtn(const QString& glyph, const QString& tooltip,
                                          ArchAlign align) {
  auto* button = new PanelIconButton(30, 18, this);
  button->setLook(glyph, &Tokens::textSecondary, tooltip);
  button->setFramed(true);
  // Always enabled: the controller says in the status line when too few shapes are selected.
  button->setOnTap([this, align] { controller_.alignArchSelection(align); });
  return button;
}

void ArchRightBody::_layerMiniIcon(PanelIconButton* button, const QString& glyph, ColorRole color,
                                   std::function<void()> onTap, const QString& tooltip) {
  // Look and action are replaced together, so the glyph, the tooltip and what a tap does cannot
  // drift apart when a row is refilled.
  button->setLook(glyph, color, tooltip);
  button->setOnTap(std::move(onTap));
}

QWidget* ArchRightBody::buttonRow(const QList<QWidget*>& buttons) {
  // The row has no parent yet; the caller has to hand it to a card, which becomes its owner.
  auto* row = new QWidget;
  auto* wrap = new WrapLayout(row, 6, 6);
  for (QWidget* b : buttons) {
    b->setParent(row);
    wrap->addWidget(b);
  }
  return row;
}

PanelCard* ArchRightBody::card(ArchSelectionCard which) const {
  switch (which) {
    case ArchSelectionCard::shape:
      return shapeCard_;
    case ArchSelectionCard::connector:
      return connCard_;
    case ArchSelectionCard::stroke:
      return strokeCard_;
    case ArchSelectionCard::empty:
      return emptyCard_;
    case ArchSelectionCard::multiple:
      return multiCard_;
  }
  // Reached only for a value outside the enumeration, since every named case returns above.
  return emptyCard_;
}

// Brings the whole panel in line with the controller's present document and selection. It changes
// the existing widgets rather than rebuilding them, so it can run again while a button's action is
// still in progress.
void ArchRightBody::refresh() {
  const ArchDoc& doc = controller_.project().arch;
  const QStringList& selection = controller_.archSelection();
  shown_ = archSelectionCard(doc, selection);
  switch (shown_) {
    case ArchSelectionCard::shape:
      // The lookup cannot come back null: archSelectionCard() has just found this id among the
      // shapes of the same document. The connector and stroke cases rest on the same rule.
      showShape(*doc.shapeById(selection.first()));
      break;
    case ArchSelectionCard::connector:
      showConnector(*doc.connectorById(selection.first()));
      break;
    case ArchSelectionCard::stroke:
      showStroke(*doc.strokeById(selection.first()));
      break;
    case ArchSelectionCard::multiple:
      multiTitle_->setContent(QStringLiteral("已选中 ") + QString::number(selection.size()) +
                              QStringLiteral(" 个对象"));
      break;
    case ArchSelectionCard::empty:
      break;
  }
  for (const ArchSelectionCard c :
       {ArchSelectionCard::shape, ArchSelectionCard::connector, ArchSelectionCard::stroke,
        ArchSelectionCard::empty, ArchSelectionCard::multiple}) {
    // Exactly one card ends up visible, because `shown_` equals one of the five values.
    card(c)->setVisible(c == shown_);
  }
  showLayers(doc);
  stats_->setText(archStatsLine(doc));
}

void ArchRightBody::showShape(const ArchShape& shape) {
  const ArchShapeCardTexts texts = archShapeCardTexts(shape);
  shapeTitle_->setContent(texts.title, shape.type, shape.stroke);
  shapeDetail_->setText(texts.detail);
  shapeText_->setText(texts.text);
  shapeText_->setVisible(!texts.text.isEmpty());
  // Each command works on the shape as this card shows it.
  editText_->setOnTap([this, shape] { _editText(shape); });
  raise_->setOnTap([this, shape] { controller_.moveArchZ(shape, +1); });
  lower_->setOnTap([this, shape] { controller_.moveArchZ(shape, -1); });
  const bool poly = shape.type == ArchShapeType::polyline;
  const bool curve = shape.type == ArchShapeType::curve;
  polyCurve_->setVisible(poly || curve);
  // The label names what a tap will do, not what the shape is: a curve offers to become a polyline
  // and a polyline to become a curve.
  polyCurve_->setLabel(curve ? QStringLiteral("折线化") : QStringLiteral("平滑为曲线"));
  polyCurve_->setOnTap([this, shape] { _togglePolyCurve(shape); });
}

void ArchRightBody::showConnector(const ArchConnector& connector) {
  connTitle_->setContent(QStringLiteral("连线 · ") + connector.id);
  connLabel_->setText(archConnectorLabelLine(connector));
  editLabel_->setOnTap([this, connector] { _editConnLabel(connector); });
}

void ArchRightBody::showStroke(const ArchStroke& stroke) {
  strokeTitle_->setContent(QStringLiteral("手绘墨迹 · ") + stroke.id);
  strokeDetail_->setText(QString::number(stroke.pts.size()) +
                         QStringLiteral(" 个采样点（识别不了的笔迹保留为墨迹）"));
}

// Only the count is handed over; the list fetches the layers through its fill callback, and
// setCount() refills the placed rows even if the number is unchanged.
void ArchRightBody::showLayers(const ArchDoc& doc) { layerList_->setCount(doc.layers.size()); }

// These are the rows placed at the moment, not one for each layer. Once the list is scrolled,
// position 0 here need not be layer 0.
const QList<ArchLayerRow*>& ArchRightBody::layerRows() const { return layerList_->rows(); }

// With `into` null it creates and connects a row before filling it; otherwise it only fills the
// given one.
ArchLayerRow* ArchRightBody::_layerRow(const ArchLayer& layer, ArchLayerRow* into) {
  ArchLayerRow* row = into;
  if (!row) {
    // The signals are connected only on creation. Rows are refilled many times, and connecting on
    // each fill would run the handlers several times for one tap.
    row = new ArchLayerRow(this);
    // The row reports the id it shows at the time of the tap; the layer is looked up then.
    connect(row, &ArchLayerRow::tapped, this, [this](const QString& id) {
      guarded(this, [&] { controller_.setArchActiveLayer(id); });
    });
    connect(row, &ArchLayerRow::doubleTapped, this, [this, row](const QString&) {
      // A row shows different layers over its life, so the layer is read from it at the time of
      // the double tap. It is copied because the row may be refilled while the dialog is open.
      const ArchLayer shown = row->content().layer;
      guarded(this, [&] { _renameLayer(shown); });
    });
  }
  const ArchDoc& doc = controller_.project().arch;
  const QString id = layer.id;
  ArchLayerRowContent content;
  content.layer = layer;
  content.active = layer.id == doc.activeLayer();
  // The last remaining layer offers no delete button, so the panel cannot ask for a document
  // without layers.
  content.deletable = doc.layers.size() > 1;
  row->setContent(content);
  // The glyph and its colour show the present state, while the tooltip names the change a tap
  // makes. The padlock below follows the same pattern.
  if (layer.visible) {
    _layerMiniIcon(
        row->visibilityButton(), QStringLiteral("visibility"), &Tokens::textMuted,
        [this, id] { controller_.toggleArchLayerVisible(id); }, QStringLiteral("隐藏图层"));
  } else {
    _layerMiniIcon(
        row->visibilityButton(), QStringLiteral("visibility_off"), &Tokens::textFaint,
        [this, id] { controller_.toggleArchLayerVisible(id); }, QStringLiteral("显示图层"));
  }
  if (layer.locked) {
    _layerMiniIcon(
        row->lockButton(), QStringLiteral("lock"), &Tokens::warning,
        [this, id] { controller_.toggleArchLayerLocked(id); }, QStringLiteral("解锁图层"));
  } else {
    _layerMiniIcon(
        row->lockButton(), QStringLiteral("lock_open"), &Tokens::textMuted,
        [this, id] { controller_.toggleArchLayerLocked(id); }, QStringLiteral("锁定图层"));
  }
  // The colour dialog needs the layer's present colour and the update is built from the whole
  // layer, so this action keeps a copy rather than just the id.
  row->swatch()->setOnTap([this, layer] { _pickLayerColor(layer); });
  _layerMiniIcon(
      row->deleteButton(), QStringLiteral("close"), &Tokens::textFaint,
      [this, id] { controller_.removeArchLayer(id); }, QStringLiteral("删除图层（对象移入首层）"));
  return row;
}

// --- Actions -----------------------------------------------------------------------------------
// The dialogs wait for the user; the controller outlives the panel, so each action holds on to
// it rather than to the panel, which a closing window may take away meanwhile.

void ArchRightBody::_editText(const ArchShape& shape) {
  AppController& c = controller_;
  const std::optional<QString> text =
      showTextEditDialog(this, shape.text, QStringLiteral("编辑图形文字"));
  // No value means the dialog was cancelled. An unchanged text stops here too, so it does not
  // reach the controller as an edit.
  if (!text || *text == shape.text) return;
  c.updateArchShape(shape.copyWith({.text = *text}), QStringLiteral("编辑文字"));
}

void ArchRightBody::_editConnLabel(const ArchConnector& connector) {
  AppController& c = controller_;
  const std::optional<QString> text =
      showTextEditDialog(this, connector.label, QStringLiteral("编辑连线标签"));
  // Kept as typed: an empty text removes the label.
  if (!text || *text == connector.label) return;
  c.updateArchConnector(connector.copyWith({.label = *text}), QStringLiteral("编辑连线标签"));
}

void ArchRightBody::_togglePolyCurve(const ArchShape& shape) {
  // Only the type is swapped. Other kinds fall through without an update; showShape() hides the
  // button for them.
  if (shape.type == ArchShapeType::polyline) {
    controller_.updateArchShape(shape.copyWith({.type = ArchShapeType::curve}),
                                QStringLiteral("已平滑为曲线"));
  } else if (shape.type == ArchShapeType::curve) {
    controller_.updateArchShape(shape.copyWith({.type = ArchShapeType::polyline}),
                                QStringLiteral("已折线化"));
  }
}

void ArchRightBody::_renameLayer(const ArchLayer& layer) {
  AppController& c = controller_;
  const std::optional<QString> text =
      showTextEditDialog(this, layer.name, QStringLiteral("重命名图层"));
  if (!text) return;
  // A layer's name is one line: the breaks typed into it become spaces.
  QString name = *text;
  // A run of breaks becomes a single space, so "A\r\n\nB" turns into "A B". U+2028 and U+2029 are
  // Unicode's line and paragraph separators.
  name.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+")),
               QStringLiteral(" "));
  name = name.trimmed();
  // Tested after trimming, so a name made only of spaces or breaks counts as empty and the layer
  // keeps its old one.
  if (name.isEmpty() || name == layer.name) return;
  c.updateArchLayer(layer.copyWith({.name = name}), QStringLiteral("图层已重命名"));
}

void ArchRightBody::_pickLayerColor(const ArchLayer& layer) {
  AppController& c = controller_;
  const std::optional<quint32> color = showLayerColorDialog(this, layer.color);
  // The layer's own colour too is a step: the user asked for it.
  if (!color) return;
  c.updateArchLayer(layer.copyWith({.color = *color}), QStringLiteral("图层颜色已更新"));
}

}  // namespace ui
