// The right panel's body for the selected action, see property_panel.h.
#include "ui/timing/property_panel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/units.h"
#include "render/paint_util.h"
#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/hscroll_area.h"
#include "ui/kit/theme.h"
#include "ui/shell/side_panels.h"
#include "ui/shell/workspace_glyphs.h"
#include "util/number_format.h"

namespace ui {

// Shows the selected action's data in the side panel and sends the user's edits to the controller.
// Free functions turn a project and an action into texts and slider positions, small widgets paint
// them, and PropertyPanel puts the two together. refresh() picks the page to show and, for an
// action, showAction() refills the existing widgets. Edits take the opposite path: a slider or
// dependency row emits a signal, and the panel calls the controller with the action ids. The flow
// view turns readOnly_ on, which disables the controls and is checked again before an edit is
// sent. A slider held by the user keeps its own position until it is released.
const QString kNoSelectionHint = QStringLiteral("未选中动作\n点击画布或左侧列表选择");
const QString kFlowReadOnlyNote =
    QStringLiteral("流程图只读：节点与连线由时序图自动生成，修改请切回条形 / 圆周视图。");

// --- Texts ------------------------------------------------------------------------------------

namespace {

QString degrees(double deg, int decimals) {
  return numfmt::fixedQ(deg, decimals) + QStringLiteral("°");
}

// Layers are stored from 0 and shown from 1, so layer 0 reads "L1".
QString laneName(const Action& a) { return QStringLiteral("L") + QString::number(a.layer + 1); }

// "<s>°–<min(e, 360)>°" in whole degrees.
QString spanText(double s, double e) {
  // The end is cut at the full circle: a span from 350 to 390 reads "350°–360°".
  return degrees(s, 0) + QStringLiteral("–") + degrees(std::min(e, 360.0), 0);
}

}  // namespace

SelectedHeaderTexts _selectedHeaderTexts(const Action& a) {
  SelectedHeaderTexts t;
  t.id = a.id;
  t.name = a.name;
  t.line = a.stationId + QStringLiteral(" · ") + a.driver + QStringLiteral(" · 层 ") + laneName(a);
  t.wraps = a.wrap();
  t.chip = t.wraps ? QStringLiteral("跨圈") : QStringLiteral("选中");
  return t;
}

// Returns six fields in every view, matching the six rows the panel creates. The bar view leads
// with times and gives angles as the second line. The other views lead with angles and add the
// layer in place of the cycle field. The last two fields are the same in both.
QList<PropertyField> _propertyFields(const Project& p, const Action& a) {
  const UnitSettings& u = p.units;
  const double s = a.startAngle;
  const double d = a.durationAngle;
  const double e = s + d;
  // An angle is a share of the cycle: 90° in a cycle of 2000 ms is 90 / 360 * 2000 = 500 ms.
  const auto time = [&](double angle) { return tfmt(u, angle / 360.0 * p.cycle.durationMs); };
  const bool wraps = a.wrap();
  const PropertyField order{QStringLiteral("顺序约束"), _depSummary(a),
                            QStringLiteral("前序动作关系")};
  const PropertyField zone{QStringLiteral("相位归属"), _phaseZone(p, a), spanText(s, e)};

  if (p.viewState.mode == ViewMode::bar) {
    return {
        {QStringLiteral("开始时刻"), time(s), pfmt(u, s)},
        {QStringLiteral("结束时刻"), time(e),
         wraps ? degrees(e, 1) + QStringLiteral(" → ") + degrees(e - 360, 1) : pfmt(u, e)},
        {QStringLiteral("持续时间"), time(d), pfmt(u, d)},
        {QStringLiteral("循环归属"),
         wraps ? QStringLiteral("当前圈 + 下一圈") : QStringLiteral("当前圈"),
         wraps ? QStringLiteral("跨圈片段") : QStringLiteral("单圈内")},
        order,
        zone,
    };
  }
  return {
      {QStringLiteral("起始相位"), pfmt(u, s), time(s) + QStringLiteral(" · 12 点钟起顺时针")},
      {QStringLiteral("结束相位"), pfmt(u, e), time(e)},
      {QStringLiteral("持续相位"), pfmt(u, d),
       time(d) + QStringLiteral(" · 占循环 ") + numfmt::fixedQ(d / 3.6, 2) + QStringLiteral("%")},
      {QStringLiteral("所在层"), laneName(a),
       QStringLiteral("层内序号 ") + QString::number(a.layer + 1)},
      order,
      zone,
  };
}

// Kinds with a count of zero are left out: two FS and one SS give "3 条（FS ×2 · SS ×1）". Types
// other than fs and ss share one count, so the parts add up to the total.
QString _depSummary(const Action& a) {
  if (a.deps.isEmpty()) return QStringLiteral("无输入");
  qsizetype fs = 0;
  qsizetype ss = 0;
  qsizetype other = 0;
  for (const Dependency& dep : a.deps) {
    if (dep.type == DepType::fs) {
      ++fs;
    } else if (dep.type == DepType::ss) {
      ++ss;
    } else {
      ++other;
    }
  }
  QStringList parts;
  if (fs > 0) parts.append(QStringLiteral("FS ×") + QString::number(fs));
  if (ss > 0) parts.append(QStringLiteral("SS ×") + QString::number(ss));
  if (other > 0) parts.append(QStringLiteral("其它 ×") + QString::number(other));
  return QString::number(a.deps.size()) + QStringLiteral(" 条（") +
         parts.join(QStringLiteral(" · ")) + QStringLiteral("）");
}

// The midpoint of the action decides its zone, not its start or its extent. Zones may overlap, and
// the first match in list order wins. A dash is returned when no zone holds the midpoint.
QString _phaseZone(const Project& p, const Action& a) {
  const double s = a.startAngle;
  const double e = s + a.durationAngle;
  // An action from 350° lasting 40° has its midpoint at 370, which becomes 10.
  double m = std::fmod((s + e) / 2.0, 360.0);
  if (m < 0) m += 360.0;
  // Adding 360 to a tiny negative remainder can round to exactly 360, which has to count as 0.
  if (m >= 360.0) m -= 360.0;
  for (const PhaseZone& z : p.phaseZones) {
    // A zone that ends past 360 covers two pieces of the circle. For 330 to 390 the midpoint 10
    // fails the first test but passes 10 <= 30.001. The 0.001 lets a midpoint on a border survive
    // rounding, so it can match both neighbours and list order decides.
    const bool holds = z.endAngle > 360.0
                           ? m >= z.startAngle - 0.001 || m <= z.endAngle - 360.0 + 0.001
                           : z.startAngle - 0.001 <= m && m <= z.endAngle + 0.001;
    if (holds) return z.name;
  }
  return QStringLiteral("—");
}

// Dependencies are stored with the successor, so finding those that leave an action takes a scan
// of all actions. A successor with two dependencies on this action is listed twice, once for each.
QList<OutgoingDep> _outgoingDeps(const Project& p, const Action& a) {
  QList<OutgoingDep> out;
  for (const Action& b : p.actions) {
    for (const Dependency& dep : b.deps) {
      if (dep.fromId == a.id) out.append({b.id, dep});
    }
  }
  return out;
}

QString _depRowText(const QString& from, const QString& to, const Dependency& dep) {
  // The views write the lag against the type ("SS+15°"); the panel's rows set it apart.
  const QString type = dep.type == DepType::ss
                           ? QStringLiteral("SS +") + degrees(dep.offsetAngle, 0)
                           : render::depTypeText(dep.type, dep.offsetAngle);
  return from + QStringLiteral(" → ") + to + QStringLiteral("  ") + type;
}

// The start slider covers 0 to 360° and the duration slider 0 to 180°. A duration of 270° gives
// 1.5, which is clamped to the right end, while the text still shows the real angle.
AngleSliderTexts _angleSliderTexts(const Project& p, const Action& a, AngleSliderKind kind) {
  const bool start = kind == AngleSliderKind::start;
  const double angle = start ? a.startAngle : a.durationAngle;
  const double position = angle / (start ? 360.0 : 180.0);
  // clamp() does not remove NaN, so a position that is not finite is replaced by 0 before it can
  // reach the slider's rounding.
  return {start ? QStringLiteral("起始角") : QStringLiteral("持续角"), pfmt(p.units, angle),
          std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0};
}

// Turns a slider position back into degrees with the same scales as _angleSliderTexts(): 0.25 is
// 90° for the start and 45° for the duration.
double _angleSliderRequest(AngleSliderKind kind, double v) {
  return v * (kind == AngleSliderKind::start ? 360.0 : 180.0);
}

// --- Painting helpers -------------------------------------------------------------------------

namespace {

// A card: a rounded box on a fill with a 1 px outline drawn inside its edge.
void paintCard(QPainter& p, const QRectF& box, const QColor& fill, const QColor& outline,
               double radius) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(outline.alpha() > 0 ? QPen(outline, 1) : Qt::NoPen);
  p.setBrush(fill);
  // Half a pixel of inset centres the 1 px pen so that its whole width falls inside the box.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// One line of text in `box`, cut with an ellipsis to its width.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
              const QColor& color, Qt::Alignment align) {
  p.setFont(font);
  p.setPen(color);
  // The text is measured with the font it is painted in, otherwise the cut would not fit the box.
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
  p.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

double textWidth(const QString& text, const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// The hint without a selected action: two lines centred in the whole body.
class HintText : public QWidget {
 public:
  explicit HintText(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(shellFont(12));
    p.setPen(toQColor(tok(this).textFaint));
    p.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap,
               kNoSelectionHint);
  }
};

// The panel's vertical scrolling: no frame, the panel's own fill showing through.
QScrollArea* panelScroll(QWidget* parent, const QString& name) {
  QScrollArea* scroll = verticalScrollArea(parent);
  scroll->setObjectName(name);
  return scroll;
}

}  // namespace

// --- AngleSlider ------------------------------------------------------------------------------

AngleSlider::AngleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, kSteps);
  // With tracking on, valueChanged arrives during the drag, so the action follows the pointer and
  // not just the release.
  setTracking(true);
  // Keys stay with the workspace's shortcuts; the slider is worked with the pointer.
  setFocusPolicy(Qt::NoFocus);
  // Repaints on entering and leaving, which the hover halo in paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Leaves room for the full halo circle around the thumb.
  setFixedHeight(static_cast<int>(2 * kHaloRadius));
  // valueChanged also fires when showPosition() sets the value. The showing_ flag keeps those
  // changes from being reported as the user's.
  connect(this, &QAbstractSlider::valueChanged, this, [this](int v) {
    if (!showing_) emit userMoved(static_cast<double>(v) / kSteps);
  });
}

// Does nothing while the user holds the slider, so a refresh caused by the drag cannot pull the
// thumb away from the pointer.
void AngleSlider::showPosition(double position) {
  if (isSliderDown()) return;
  // The position is rounded to whole steps. Without the flag, merely showing an angle that lies
  // between two steps would send the rounded angle back as an edit.
  showing_ = true;
  setValue(static_cast<int>(std::lround(std::clamp(position, 0.0, 1.0) * kSteps)));
  showing_ = false;
}

// The thumb's centre travels from kHaloRadius to width minus kHaloRadius, so the halo is not cut
// at either end. In a widget too narrow for that the span is 0 and the thumb stays at the left.
double AngleSlider::thumbX(double position) const {
  const double span = std::max(0.0, width() - 2 * kHaloRadius);
  return kHaloRadius + std::clamp(position, 0.0, 1.0) * span;
}

// The inverse of thumbX(), rounded to a step; an x beyond either end gives the first or last step.
int AngleSlider::valueAt(double x) const {
  const double span = width() - 2 * kHaloRadius;
  // Without any span there is nothing to divide by, so the current value is kept.
  if (span <= 0) return value();
  const double t = std::clamp((x - kHaloRadius) / span, 0.0, 1.0);
  return static_cast<int>(std::lround(t * kSteps));
}

void AngleSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const double x = event->position().x();
  const double thumb = thumbX(position());
  const bool onThumb = std::abs(x - thumb) <= kHaloRadius;
  // Held by the thumb, the value stays until the pointer moves; a press beside it jumps there.
  grabOffset_ = onThumb ? x - thumb : 0;
  // Goes before the position change: setSliderDown() emits sliderPressed, where the panel records
  // the action being dragged. A jump beside the thumb emits userMoved right after, and that must
  // already find the recorded action.
  setSliderDown(true);
  if (!onThumb) setSliderPosition(valueAt(x));
  update();
  event->accept();
}

void AngleSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!isSliderDown()) {
    event->ignore();
    return;
  }
  setSliderPosition(valueAt(event->position().x() - grabOffset_));
  event->accept();
}

void AngleSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!isSliderDown()) {
    event->ignore();
    return;
  }
  // The slider counts as released by the time sliderReleased is emitted, so the panel's refresh()
  // can set the stored position through showPosition().
  setSliderDown(false);
  update();
  event->accept();
}

// An ignored wheel event passes to the parent, so turning the wheel over a slider scrolls the
// panel and leaves the angle alone.
void AngleSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

void AngleSlider::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(AngleSliderRow::kReadOnlyOpacity);
  const double cy = height() / 2.0;
  const double left = kHaloRadius;
  // Keeps the track's width from going negative in a very narrow widget.
  const double right = std::max(left, width() - kHaloRadius);
  const double thumb = thumbX(static_cast<double>(sliderPosition()) / kSteps);
  const double r = kTrackHeight / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(toQColor(t.track));
  p.drawRoundedRect(QRectF(left, cy - r, right - left, kTrackHeight), r, r);
  p.setBrush(toQColor(t.accent));
  p.drawRoundedRect(QRectF(left, cy - r, thumb - left, kTrackHeight), r, r);
  // The halo is painted before the thumb so that it lies underneath, and it is stronger while held
  // than on hover.
  if (isEnabled() && (isSliderDown() || underMouse())) {
    p.setBrush(withOpacity(t.accent, isSliderDown() ? 0.2 : 0.1));
    p.drawEllipse(QPointF(thumb, cy), kHaloRadius, kHaloRadius);
  }
  p.setBrush(toQColor(t.accent));
  p.drawEllipse(QPointF(thumb, cy), kThumbRadius, kThumbRadius);
}

// --- SelectedHeaderCard -----------------------------------------------------------------------

SelectedHeaderCard::SelectedHeaderCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("selectedHeader"));
  setFixedHeight(sizeHint().height());
}

void SelectedHeaderCard::setContent(const SelectedHeaderTexts& texts, quint32 color) {
  texts_ = texts;
  color_ = color;
  update();
}

// The chip is measured first, because the two text lines get what is left between badge and chip.
// At a width of 300 with a chip text of 24, the chip is 42 wide and starts at 248. The lines start
// at 54 and are 248 - 8 - 54 = 186 wide.
void SelectedHeaderCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  const QRectF box(rect());
  paintCard(p, box, toQColor(t.card), toQColor(t.border), 10);

  const QRectF badge(10, (box.height() - 34) / 2, 34, 34);
  p.setPen(Qt::NoPen);
  // color_ is the action's own colour, while the rest of the card uses theme colours.
  p.setBrush(withOpacity(color_, 0.9));
  p.drawRoundedRect(badge, 8, 8);
  drawLine(p, badge.adjusted(2, 0, -2, 0), texts_.id, shellFont(12, QFont::Bold),
           toQColor(t.onBadge), Qt::AlignHCenter);

  const QFont chipFont = shellFont(11, QFont::DemiBold);
  const quint32 chipColor = texts_.wraps ? t.warning : t.accent;
  const double chipW = textWidth(texts_.chip, chipFont) + 18;
  const QRectF chip(box.width() - 10 - chipW, (box.height() - 22) / 2, chipW, 22);
  paintCard(p, chip, withOpacity(chipColor, 0.14), toQColor(chipColor), 11);
  drawLine(p, chip, texts_.chip, chipFont, toQColor(chipColor), Qt::AlignHCenter);

  const double x = badge.right() + 10;
  // A narrow card can leave no room between badge and chip; the width then stops at 0.
  const double w = std::max(0.0, chip.left() - 8 - x);
  drawLine(p, QRectF(x, 10, w, 20), texts_.name, shellFont(13, QFont::DemiBold), toQColor(t.text),
           Qt::AlignLeft);
  drawLine(p, QRectF(x, 30, w, 18), texts_.line, shellFont(11), toQColor(t.textFaint),
           Qt::AlignLeft);
}

// --- PropertyFieldRow -------------------------------------------------------------------------

PropertyFieldRow::PropertyFieldRow(bool tinted, QWidget* parent)
    : QWidget(parent), tinted_(tinted) {
  setObjectName(QStringLiteral("propertyField"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An unchanged field costs no repaint. The layout is asked again only when the second line appears
// or disappears, since that alone changes the height in sizeHint().
void PropertyFieldRow::setField(const PropertyField& field) {
  if (field == field_) return;
  const bool resized = field.sub.isEmpty() != field_.sub.isEmpty();
  field_ = field;
  if (resized) updateGeometry();
  update();
}

QSize PropertyFieldRow::sizeHint() const { return {200, field_.sub.isEmpty() ? 34 : 46}; }

void PropertyFieldRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  const QRectF box(rect());
  if (tinted_) paintCard(p, box, withOpacity(t.card, 0.7), QColor(Qt::transparent), 7);

  const QFont labelFont = shellFont(12);
  const QRectF inner = box.adjusted(10, 0, -10, 0);
  // The label may take at most half of the row, so a long one cannot push out the value. The extra
  // pixel keeps rounding from cutting a label that fits.
  const double labelW = std::min(textWidth(field_.label, labelFont) + 1, inner.width() / 2);
  drawLine(p, QRectF(inner.left(), 0, labelW, box.height()), field_.label, labelFont,
           toQColor(t.textMuted), Qt::AlignLeft);
  // In a row 220 wide the inner width is 200. A label of 48 takes 49, and after a gap of 12 the
  // value has 200 - 49 - 12 = 139.
  const QRectF right(inner.left() + labelW + 12, 0, std::max(0.0, inner.width() - labelW - 12),
                     box.height());
  if (field_.sub.isEmpty()) {
    drawLine(p, right, field_.value, shellFont(12.5, QFont::DemiBold), toQColor(t.text),
             Qt::AlignRight);
    return;
  }
  drawLine(p, QRectF(right.left(), 6, right.width(), 19), field_.value,
           shellFont(12.5, QFont::DemiBold), toQColor(t.text), Qt::AlignRight);
  drawLine(p, QRectF(right.left(), 25, right.width(), 15), field_.sub, shellFont(10.5),
           toQColor(t.textFaint), Qt::AlignRight);
}

// --- AngleSliderRow ---------------------------------------------------------------------------

namespace {
constexpr int kSliderTextHeight = 18;
// The label lines up with the thumb's left edge at the slider's start.
constexpr double kSliderTextInset = AngleSlider::kHaloRadius - AngleSlider::kThumbRadius;
}  // namespace

AngleSliderRow::AngleSliderRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("angleSliderRow"));
  auto* column = new QVBoxLayout(this);
  // The top margin reserves the strip where paintEvent() writes the label and value; the slider
  // takes the space below it.
  column->setContentsMargins(0, kSliderTextHeight, 0, 0);
  column->setSpacing(0);
  slider_ = new AngleSlider(this);
  column->addWidget(slider_);
}

// The slider gets its new position through showPosition(), so filling the row does not send an
// edit. If the user is holding the slider, only the texts change.
void AngleSliderRow::setContent(const AngleSliderTexts& texts, bool readOnly) {
  texts_ = texts;
  readOnly_ = readOnly;
  slider_->setEnabled(!readOnly);
  slider_->setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
  slider_->showPosition(texts.position);
  update();
}

void AngleSliderRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  if (readOnly_) p.setOpacity(kReadOnlyOpacity);
  const QRectF line(kSliderTextInset, 0, width() - 2 * kSliderTextInset, kSliderTextHeight);
  const QFont labelFont = shellFont(12);
  drawLine(p, line, texts_.label, labelFont, toQColor(t.textMuted), Qt::AlignLeft);
  // The value gets the rest of the line after the label and a gap of 12, so the two cannot
  // overlap.
  const double labelW = textWidth(texts_.label, labelFont) + 12;
  drawLine(p, line.adjusted(labelW, 0, 0, 0), texts_.value, shellFont(12, QFont::DemiBold),
           toQColor(t.accent), Qt::AlignRight);
}

// --- DepRowWidget ---------------------------------------------------------------------------

DepRowWidget::DepRowWidget(QWidget* parent) : QWidget(parent) {
  setFixedHeight(sizeHint().height());
  auto* row = new QHBoxLayout(this);
  // The left margin matches the x of 26 where paintEvent() starts the text, behind the type dot.
  row->setContentsMargins(26, 0, 5, 0);
  row->addStretch(1);
  remove_ = new HeaderIcon(QStringLiteral("close"), QStringLiteral("删除依赖"), false, this);
  remove_->setObjectName(QStringLiteral("removeDepButton"));
  row->addWidget(remove_, 0, Qt::AlignVCenter);
  // The pair as the row shows it when tapped; the slot takes its own copies.
  connect(remove_, &QAbstractButton::clicked, this, [this] { emit removeTapped(from_, to_); });
}

// Rows are reused for different dependencies, so everything a row shows or emits is replaced here,
// including the pair that removeTapped carries.
void DepRowWidget::setContent(const QString& from, const QString& to, const Dependency& dep,
                              bool readOnly) {
  from_ = from;
  to_ = to;
  type_ = dep.type;
  text_ = _depRowText(from, to, dep);
  remove_->setEnabled(!readOnly);
  remove_->setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // The painted line may be cut with an ellipsis; the tooltip holds it in full.
  setToolTip(text_);
  update();
}

void DepRowWidget::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  const QRectF box(rect());
  paintCard(p, box, toQColor(t.card), toQColor(t.border), 8);
  p.setPen(Qt::NoPen);
  // Only fs has its own dot colour here; all other types share the second one.
  p.setBrush(toQColor(type_ == DepType::fs ? t.depFs : t.depSs));
  p.drawEllipse(QPointF(14, box.height() / 2), 4, 4);
  // The text ends 6 px before the button, at whatever place the layout gave it.
  const double right = remove_->geometry().left() - 6;
  drawLine(p, QRectF(26, 0, std::max(0.0, right - 26), box.height()), text_, shellFont(12),
           toQColor(t.textMuted), Qt::AlignLeft);
}

// --- AddDependencyButton ----------------------------------------------------------------------

AddDependencyButton::AddDependencyButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("addDependencyButton"));
  setText(QStringLiteral("添加前置依赖"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(sizeHint().height());
}

void AddDependencyButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  if (!isEnabled()) p.setOpacity(AngleSliderRow::kReadOnlyOpacity);
  // The fill is a light tint on hover and twice as strong while pressed; a disabled button gets
  // none.
  const QColor fill = isEnabled() && (underMouse() || isDown())
                          ? withOpacity(t.accent, isDown() ? 0.14 : 0.07)
                          : QColor(Qt::transparent);
  paintCard(p, QRectF(rect()), fill, toQColor(t.borderStrong), 8);
  const QFont font = shellFont(12, QFont::DemiBold);
  const double glyph = 18;
  const double w = glyph + 6 + textWidth(text(), font);
  // Glyph and text are centred as one group. At a width of 276 with a text of 72, the group is 18
  // + 6 + 72 = 96 wide and starts at 90. A group that does not fit starts at 8, and the text is
  // cut 8 px before the right edge.
  const double x = std::max(8.0, (width() - w) / 2);
  paintWorkspaceGlyph(p, QRectF(x, (height() - glyph) / 2, glyph, glyph),
                      QStringLiteral("add_link"), toQColor(t.accent));
  drawLine(p, QRectF(x + glyph + 6, 0, std::max(0.0, width() - x - glyph - 14), height()), text(),
           font, toQColor(t.accent), Qt::AlignLeft);
}

// --- NoteBox ----------------------------------------------------------------------------------

namespace {
constexpr double kNotePadding = 10;
constexpr double kNoteGlyph = 16;
}  // namespace

NoteBox::NoteBox(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setObjectName(QStringLiteral("readOnlyNote"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The text wraps, so its height depends on the width. Without this flag the layout would not ask
  // heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Used for both the height and the painting, so the lines wrap the same way in each. The font and
// flags here have to match those in paintEvent(), or the text could outgrow the box.
QRectF NoteBox::textBox(double width) const {
  const double left = kNotePadding + kNoteGlyph + 8;
  // The text starts at 10 + 16 + 8 = 34, so a box 276 wide leaves 276 - 34 - 10 = 232. The floor
  // of 20 keeps the width positive in a tiny box.
  const double w = std::max(20.0, width - left - kNotePadding);
  const QRectF bound = QFontMetricsF(shellFont(11.5))
                           .boundingRect(QRectF(0, 0, w, 10000),
                                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
  return QRectF(left, kNotePadding, w, bound.height());
}

int NoteBox::heightForWidth(int width) const {
  const double h = textBox(width).height() + 2 * kNotePadding;
  // At least the glyph with its padding, 16 + 20 = 36. Rounding up keeps the last line whole: a
  // text 30.4 high needs 50.4 and gets 51.
  return static_cast<int>(std::ceil(std::max(h, kNoteGlyph + 2 * kNotePadding)));
}

void NoteBox::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  paintCard(p, QRectF(rect()), toQColor(t.note), toQColor(t.border), 8);
  paintWorkspaceGlyph(p, QRectF(kNotePadding, kNotePadding, kNoteGlyph, kNoteGlyph),
                      QStringLiteral("lock_outline"), toQColor(t.warning));
  p.setFont(shellFont(11.5));
  p.setPen(toQColor(t.textMuted));
  p.drawText(textBox(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

// --- HelpCard ---------------------------------------------------------------------------------

const QString HelpCard::kTitle = QStringLiteral("帮助 · 快捷键");

// The list is built at the first call and kept, so the returned reference stays valid.
const QStringList& HelpCard::lines() {
  static const QStringList lines = {
      QStringLiteral("拖拽 = 平移相位 · 拖端点 = 改持续角"),
      QStringLiteral("Shift+拖 = 改层 · F1 = 帮助中心"),
      QStringLiteral("Ctrl+Z / Ctrl+Y = 撤销 / 重做"),
  };
  return lines;
}

HelpCard::HelpCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("helpCard"));
  setFixedHeight(sizeHint().height());
}

void HelpCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  paintCard(p, QRectF(rect()), toQColor(t.card), toQColor(t.border), 10);
  paintWorkspaceGlyph(p, QRectF(12, 12, 15, 15), QStringLiteral("help_outline"),
                      toQColor(t.accent));
  drawLine(p, QRectF(33, 10, width() - 45, 19), kTitle, shellFont(12, QFont::DemiBold),
           toQColor(t.accent), Qt::AlignLeft);
  const QFont font = shellFont(11);
  // Lines start at 36, 54 and 72. A further entry in lines() would need 18 px more from the card's
  // height.
  double y = 36;
  for (const QString& line : lines()) {
    drawLine(p, QRectF(12, y, width() - 24, 18), line, font, toQColor(t.textMuted), Qt::AlignLeft);
    y += 18;
  }
}

// --- PropertyPanel ----------------------------------------------------------------------------

namespace {

TextLine* faintLine(const QString& text, QWidget* parent) {
  auto* line = new TextLine(text, 11.5, QFont::Normal, &Tokens::textFaint, parent);
  line->setContentsMargins(2, 0, 0, 0);
  return line;
}

// A section label with a little air above it, the air part of the label so that it goes with it.
TextLine* panelSection(const QString& text, QWidget* parent) {
  TextLine* label = sectionLabel(text, parent);
  label->setMinimumHeight(label->sizeHint().height() + 10);
  return label;
}

}  // namespace

// Builds three pages: the hint, the action page and the architecture page. The widgets of the
// action page are created once and refilled later, except for the dependency rows, whose number
// varies.
PropertyPanel::PropertyPanel(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("propertyPanel"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  hint_ = new HintText(this);
  hint_->setObjectName(QStringLiteral("propertyHint"));
  stack_->addWidget(hint_);

  scroll_ = panelScroll(this, QStringLiteral("propertyScroll"));
  stack_->addWidget(scroll_);
  archScroll_ = panelScroll(this, QStringLiteral("archPropertyScroll"));
  stack_->addWidget(archScroll_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 2, 12, 16);
  column->setSpacing(8);

  header_ = new SelectedHeaderCard(content);
  column->addWidget(header_);
  note_ = new NoteBox(kFlowReadOnlyNote, content);
  column->addWidget(note_);

  auto* fields = new QVBoxLayout;
  fields->setSpacing(0);
  // The count has to match the list from _propertyFields(), since showAction() fills the rows by
  // index. Every other row is tinted, beginning with the first.
  for (int i = 0; i < 6; ++i) {
    fields_.append(new PropertyFieldRow(i % 2 == 0, content));
    fields->addWidget(fields_.last());
  }
  column->addLayout(fields);

  // The label and both sliders share one container, so a single call hides them all in the bar
  // view.
  angleBox_ = new QWidget(content);
  auto* angles = new QVBoxLayout(angleBox_);
  angles->setContentsMargins(0, 0, 0, 0);
  angles->setSpacing(8);
  angleLabel_ = panelSection(QStringLiteral("角度编辑"), angleBox_);
  angles->addWidget(angleLabel_);
  startRow_ = new AngleSliderRow(angleBox_);
  startRow_->slider()->setObjectName(QStringLiteral("startSlider"));
  durationRow_ = new AngleSliderRow(angleBox_);
  durationRow_->slider()->setObjectName(QStringLiteral("durationSlider"));
  angles->addWidget(startRow_);
  angles->addWidget(durationRow_);
  column->addWidget(angleBox_);

  in_ = makeDepList(content, column, QStringLiteral("暂无前置依赖"));
  addDep_ = new AddDependencyButton(content);
  column->addWidget(addDep_);
  out_ = makeDepList(content, column, QStringLiteral("暂无后续动作引用本动作"));

  column->addSpacing(6);
  help_ = new HelpCard(content);
  column->addWidget(help_);
  column->addStretch(1);
  setTransparentContent(scroll_, content);

  for (const AngleSliderKind kind : {AngleSliderKind::start, AngleSliderKind::duration}) {
    AngleSlider* slider = _slider(kind);
    // A drag keeps working on the action it was started on, whatever a step brings.
    connect(slider, &QAbstractSlider::sliderPressed, this, [this] { dragId_ = actionId_; });
    connect(slider, &AngleSlider::userMoved, this, [this, slider, kind](double v) {
      // While the slider is held, the edit goes to the action recorded at the press. Should the
      // selection change during the drag, the new action is not touched.
      const QString id = slider->isSliderDown() ? dragId_ : actionId_;
      // actionId_ is empty after a refresh without a selection, so there is no action to edit.
      if (readOnly_ || id.isEmpty()) return;
      const double angle = _angleSliderRequest(kind, v);
      guarded(this, [&] {
        if (kind == AngleSliderKind::start) {
          controller_.setActionStart(id, angle);
        } else {
          controller_.setActionDuration(id, angle);
        }
      });
    });
    // While held, the slider kept the user's position; now it shows what the document stores.
    connect(slider, &QAbstractSlider::sliderReleased, this, [this] { refresh(); });
  }
  connect(addDep_, &QAbstractButton::clicked, this, [this] { addDependency(); });

  // showAction() touches nearly every widget made above, so the first refresh has to come last.
  refresh();
}

PropertyPanel::~PropertyPanel() = default;

AngleSlider* PropertyPanel::_slider(AngleSliderKind kind) const {
  return sliderRow(kind)->slider();
}

AngleSliderRow* PropertyPanel::sliderRow(AngleSliderKind kind) const {
  return kind == AngleSliderKind::start ? startRow_ : durationRow_;
}

bool PropertyPanel::showsHint() const { return stack_->currentWidget() == hint_; }

bool PropertyPanel::showsArchBody() const { return stack_->currentWidget() == archScroll_; }

QList<DepRowWidget*> PropertyPanel::depRows() const { return in_.rows; }

QList<DepRowWidget*> PropertyPanel::outDepRows() const { return out_.rows; }

// Setting a style sheet makes Qt restyle the widgets below it, so it is done only when the
// brightness has changed. The new state is recorded first, so that a nested call would return at
// once.
void PropertyPanel::restyle() {
  const Tokens& t = tok(this);
  if (styled_ && t.brightness == styledFor_) return;
  styled_ = true;
  styledFor_ = t.brightness;
  const QString style = panelScrollStyle(t);
  scroll_->setStyleSheet(style);
  archScroll_->setStyleSheet(style);
}

void PropertyPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A theme switch installs its colours half way through its animation, with no notification.
  if (event->type() == QEvent::PaletteChange) restyle();
}

// Brings the whole panel into line with the controller. Architecture mode is checked before the
// selection, so its page shows with or without a selected action.
void PropertyPanel::refresh() {
  restyle();
  if (controller_.appMode() == AppMode::architecture) {
    stack_->setCurrentWidget(archScroll_);
    return;
  }
  const Action* a = controller_.selected();
  if (!a) {
    // Without this, a slider signal could still edit the action that was shown last.
    actionId_.clear();
    stack_->setCurrentWidget(hint_);
    return;
  }
  // The page is filled before it is brought to the front, so the previous action's values do not
  // appear.
  showAction(*a);
  stack_->setCurrentWidget(scroll_);
}

void PropertyPanel::showAction(const Action& a) {
  const Project& p = controller_.project();
  const ViewMode mode = p.viewState.mode;
  // Set before the rest, because showDepList() reads it when it fills the rows.
  readOnly_ = mode == ViewMode::flow;
  actionId_ = a.id;

  header_->setContent(_selectedHeaderTexts(a), a.color);
  note_->setVisible(readOnly_);
  const QList<PropertyField> fields = _propertyFields(p, a);
  // value() returns an empty field for a missing index, so a shorter list would blank the
  // remaining rows and not read past its end.
  for (qsizetype i = 0; i < fields_.size(); ++i) fields_[i]->setField(fields.value(i));

  // The flow view keeps the sliders visible but disabled; only the bar view hides them.
  angleBox_->setVisible(mode != ViewMode::bar);
  startRow_->setContent(_angleSliderTexts(p, a, AngleSliderKind::start), readOnly_);
  durationRow_->setContent(_angleSliderTexts(p, a, AngleSliderKind::duration), readOnly_);

  QList<DepRowContent> incoming;
  // In both lists a row runs from predecessor to successor. Here the shown action is the successor
  // and in the outgoing list the predecessor, so one removal handler serves both.
  for (const Dependency& dep : a.deps) incoming.append({dep.fromId, a.id, dep});
  showDepList(in_, QStringLiteral("前置依赖 · 输入（"), incoming);
  addDep_->setEnabled(!readOnly_);
  addDep_->setCursor(readOnly_ ? Qt::ArrowCursor : Qt::PointingHandCursor);

  QList<DepRowContent> outgoing;
  for (const OutgoingDep& o : _outgoingDeps(p, a)) outgoing.append({a.id, o.successorId, o.dep});
  showDepList(out_, QStringLiteral("输出依赖 · 结果（"), outgoing);
}

// Adds the label, the row layout and the empty text to the column in that order. The label gets
// its text and the box its rows in showDepList().
PropertyPanel::DepList PropertyPanel::makeDepList(QWidget* content, QVBoxLayout* column,
                                                  const QString& emptyText) {
  DepList list;
  list.label = panelSection(QString(), content);
  column->addWidget(list.label);
  list.box = new QVBoxLayout;
  list.box->setSpacing(6);
  column->addLayout(list.box);
  list.empty = faintLine(emptyText, content);
  column->addWidget(list.empty);
  return list;
}

// The title ends with an open bracket, and the count and closing bracket are added here: two rows
// give "前置依赖 · 输入（2）".
void PropertyPanel::showDepList(DepList& list, const QString& title,
                                const QList<DepRowContent>& rows) {
  list.label->setText(title + QString::number(rows.size()) + QStringLiteral("）"));
  // Goes before the loop, which needs exactly one row widget per entry.
  resizeRows(list.rows, list.box, rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i)
    list.rows[i]->setContent(rows[i].from, rows[i].to, rows[i].dep, readOnly_);
  list.empty->setVisible(rows.isEmpty());
}

// Adds or removes rows at the end only; the remaining ones are refilled by position. After the
// first of three dependencies is removed, the last widget goes and the other two take over the
// contents.
void PropertyPanel::resizeRows(QList<DepRowWidget*>& rows, QVBoxLayout* box, qsizetype count) {
  QWidget* content = scroll_->widget();
  while (rows.size() < count) {
    auto* row = new DepRowWidget(content);
    // The ids are taken by value, because a refresh during the removal may give this row another
    // pair or drop it.
    connect(row, &DepRowWidget::removeTapped, this, [this](QString from, QString to) {
      if (readOnly_) return;
      guarded(this, [&] { controller_.removeDependency(from, to); });
    });
    box->addWidget(row);
    rows.append(row);
  }
  while (rows.size() > count) {
    DepRowWidget* row = rows.takeLast();
    box->removeWidget(row);
    row->hide();
    // The removal may have begun with a click on this row's own button, so the row is deleted only
    // once control is back in the event loop.
    row->deleteLater();
  }
}

// Selection and read-only state are checked here as well, so the method does nothing when no edit
// is possible, even if it is called without the button.
void PropertyPanel::addDependency() {
  const Action* a = controller_.selected();
  if (!a || readOnly_) return;
  // The dialog edits the action as it stands now; the document may change while it is open.
  const Action action = *a;
  guarded(this, [&] { showDependencyEditor(this, controller_, action); });
}

// The layout is installed on body, which therefore must not have one yet. Adding the panel also
// makes it a child of body, which deletes it along with itself.
void PropertyPanel::installInto(QWidget* body) {
  auto* fill = new QVBoxLayout(body);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(this);
}

}  // namespace ui
