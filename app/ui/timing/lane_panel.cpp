// The lane panel and its pieces, see lane_panel.h.
#include "ui/timing/lane_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/lane_slots.h"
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

// Explains a disabled entry: _editEntry sets it as the tooltip while the flowchart is shown and
// clears it otherwise.
const QString kFlowReadOnlyTip = QStringLiteral("流程图只读：修改请切回条形 / 圆周视图");

// Qt lays out the whole of whatever text it is given before it cuts. A start that must be cut well
// before its own end is cut where the whole text is, for what follows cannot move that place. A
// start with a mark of alternative lengths (U+009C), among which Qt picks, is cut whole; a mark
// further on is not looked for, as no name means it.
QString elideLong(const QFontMetricsF& metrics, const QString& text, double width) {
  constexpr qsizetype kMargin = 64;  // characters shaped across the cut that could move it
  // The tried start grows fourfold, 256, 1024, 4096 and so on, so the work stays in proportion to
  // the characters that fit. A text of 256 characters or fewer skips the loop and is cut directly.
  for (qsizetype length = 256; length < text.size(); length *= 4) {
    const QString start = text.left(length);
    if (start.contains(QChar(0x9c))) break;
    const QString cut = metrics.elidedText(start, Qt::ElideRight, width);
    // A start cut to 40 characters passes, as 40 + 64 is below 256. A start that fits comes back
    // whole, and 256 + 64 is not below 256, so the next longer start is tried.
    if (cut.size() + kMargin < length) return cut;
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

namespace {

// Runs a control's action; an error is shown instead of unwinding into Qt. The action is a copy:
// the refresh it causes hands the control a new one while this one is still running.
void runTap(QWidget* context, std::function<void()> onTap) {
  // A control without an action does nothing; calling an empty std::function would throw.
  if (onTap) guarded(context, onTap);
}

// What every control of the panel shares: the click cursor, hover looks, no keyboard focus.
void makeTapTarget(QAbstractButton* button) {
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  // Makes Qt repaint the button when the pointer enters or leaves, which the paint methods rely on
  // when they ask underMouse().
  button->setAttribute(Qt::WA_Hover);
}

// The tooltip of the slot chip of a lane, by its lane index.
QString slotChipToolTip(qint64 lane, qint64 slotCount) {
  // Lanes are counted from 0 inside and from 1 on screen, so lane 0 reads L1.
  return QStringLiteral("泳道 L") + QString::number(lane + 1) + QStringLiteral(" 槽位数：") +
         QString::number(slotCount) + QStringLiteral("（点击调整，最多 5）");
}

// What the row of an empty lane at render position `position` shows.
LaneRowContent emptyLaneContent(int position) {
  LaneRowContent c;
  c.kind = LaneRowContent::Kind::emptyLane;
  c.badge = position + 1;
  c.title = QStringLiteral("空泳道（已保留，可拖入动作）");
  return c;
}

// Runs of at least this many empty lanes are drawn by one EmptyLaneRun instead of a row each.
constexpr qsizetype kLongEmptyRun = 32;

QString degrees(double value) { return numfmt::fixedQ(value, 0) + QStringLiteral("°"); }

// "<s>° – <e>°" with the end capped at the end of the cycle.
QString angleRange(double start, double end) {
  // An action that starts at 300° and lasts 90° ends at 390° and reads "300° – 360°"; the part
  // that wraps into the next cycle is not spelled out.
  return degrees(start) + QStringLiteral(" – ") + degrees(std::min(end, 360.0));
}

QString stationName(const Project& p, const QString& stationId) {
  // An id without a station in the document is shown as it is, so the row still says what the
  // action refers to.
  const Station* s = p.stationById(stationId);
  return s ? s->name : stationId;
}

// The angle's share of the full circle times the cycle time: 90° of a 2000 ms cycle is 500 ms.
double durationMs(const Project& p, const Action& a) {
  return a.durationAngle / 360.0 * p.cycle.durationMs;
}

// A rounded frame: `fill` (none when transparent) inside a pen of `width`.
void drawFrame(QPainter& p, const QRectF& r, const QColor& fill, const QColor& pen, double width,
               double radius) {
  p.setBrush(fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill));
  p.setPen(pen.alpha() == 0 ? QPen(Qt::NoPen) : QPen(pen, width));
  // A pen is centred on its path, so the path moves in by half the pen's width to keep the whole
  // stroke inside `r`: 0.5 px for a pen of 1 px.
  const double inset = width / 2;
  p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius, radius);
}

// The panel's section divider: 1 px in the border colour.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colour is looked up at each paint instead of being stored, so the divider holds no copy
    // of the theme.
    QPainter(this).fillRect(rect(), toQColor(tok(this).border));
  }
};

}  // namespace

// --- HeaderAction ------------------------------------------------------------------------------

HeaderAction::HeaderAction(QWidget* parent) : QAbstractButton(parent) {
  setFont(shellFont(12, QFont::DemiBold));
  makeTapTarget(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The action is read from onTap_ when the click comes, so each refresh may replace it without
  // connecting again. runTap takes its own copy.
  connect(this, &QAbstractButton::clicked, this, [this] { runTap(this, onTap_); });
}

void HeaderAction::setLook(const QString& glyph, const QString& label, ColorRole fill,
                           ColorRole content) {
  // Refreshes call this whether or not something changed; equal looks return here and cost neither
  // a layout pass nor a repaint.
  if (glyph == glyph_ && label == text() && fill == fill_ && content == content_) return;
  glyph_ = glyph;
  fill_ = fill;
  content_ = content;
  setText(label);
  setAccessibleName(label);
  // The width in sizeHint() follows the label and the size policy is Fixed, so the layout has to
  // ask again after a new label.
  updateGeometry();
  update();
}

QSize HeaderAction::sizeHint() const {
  // Padding 8, glyph 14, gap 4, the label, padding 10: a label of 24 px gives 60 px. The paint
  // method starts the label at 26, the sum of the first three, so the two have to change together.
  const double w = 8 + 14 + 4 + QFontMetricsF(font()).horizontalAdvance(text()) + 10;
  return QSize(static_cast<int>(std::ceil(w)), 26);
}

void HeaderAction::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  QColor fill = toQColor(t.*fill_);
  // Pressed wins over hovered, and a disabled button shows neither, only the faded look set above.
  if (isEnabled() && isDown()) {
    fill = fill.darker(115);
  } else if (isEnabled() && underMouse()) {
    fill = fill.lighter(108);
  }
  drawFrame(p, QRectF(rect()), fill, Qt::transparent, 0, 7);
  // A null content role stands for plain white, as the delete button uses it; any other role is
  // looked up in the current tokens.
  const QColor content = content_ ? toQColor(t.*content_) : QColor(Qt::white);
  paintWorkspaceGlyph(p, QRectF(8, (height() - 14) / 2.0, 14, 14), glyph_, content);
  p.setPen(content);
  p.setFont(font());
  p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- EditEntry ---------------------------------------------------------------------------------

EditEntry::EditEntry(QWidget* parent) : QAbstractButton(parent) {
  makeTapTarget(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // As in HeaderAction, the click runs whatever action the last refresh installed.
  connect(this, &QAbstractButton::clicked, this, [this] { runTap(this, onTap_); });
}

void EditEntry::setLook(const QString& glyph, const QString& label,
                        std::optional<qsizetype> badge) {
  // An absent badge and a badge of 0 are different looks: the first draws no chip, the second a
  // chip with "0".
  if (glyph == glyph_ && label == text() && badge == badge_) return;
  glyph_ = glyph;
  badge_ = badge;
  setText(label);
  setAccessibleName(label);
  update();
}

void EditEntry::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  const bool on = isEnabled();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = toQColor(t.card);
  drawFrame(p, QRectF(rect()), fill, toQColor(t.border), 1, 10);
  // The wash is laid over the card as a second frame without a pen, so the border keeps its
  // colour. It is twice as strong while pressed.
  if (on && (underMouse() || isDown())) {
    drawFrame(p, QRectF(rect()), withOpacity(t.accent, isDown() ? 0.12 : 0.06), Qt::transparent, 0,
              10);
  }
  const QColor faint = toQColor(t.textFaint);
  paintWorkspaceGlyph(p, QRectF(12, (height() - 18) / 2.0, 18, 18), glyph_,
                      on ? toQColor(t.accent) : faint);
  // The chevron, and left of it the count.
  const double chevronLeft = width() - 10 - 16;
  paintWorkspaceGlyph(p, QRectF(chevronLeft, (height() - 16) / 2.0, 16, 16),
                      QStringLiteral("chevron_right"), on ? toQColor(t.textMuted) : faint);
  // The label's right limit starts at the chevron and moves left when there is a chip. At a width
  // of 240 the chevron begins at 214 and the limit is 208; a chip of 22 px begins at 188 and
  // brings the limit to 182.
  double labelRight = chevronLeft - 6;
  if (badge_) {
    const QFont badgeFont = shellFont(10.5, QFont::DemiBold);
    const QString count = QString::number(*badge_);
    // At least 22 px wide, so a single digit still gets a pill: a count of 6 px would need 18 and
    // gets 22, one of 20 px gets 32.
    const double w = std::max(22.0, QFontMetricsF(badgeFont).horizontalAdvance(count) + 12);
    const QRectF chip(chevronLeft - 4 - w, (height() - 18) / 2.0, w, 18);
    drawFrame(p, chip, on ? withOpacity(t.accent, 0.14) : withOpacity(t.border, 0.35),
              Qt::transparent, 0, 9);
    p.setFont(badgeFont);
    p.setPen(on ? toQColor(t.accent) : faint);
    p.drawText(chip, Qt::AlignCenter, count);
    labelRight = chip.left() - 6;
  }
  const QFont labelFont = shellFont(12.5, QFont::Medium);
  p.setFont(labelFont);
  p.setPen(on ? toQColor(t.textSecondary) : faint);
  // The label starts at 40, after padding 12, glyph 18 and gap 10. On a very narrow entry the
  // limit can fall left of that, and the clamp then gives an empty box instead of a negative
  // width.
  const QRectF labelBox(40, 0, std::max(0.0, labelRight - 40), height());
  p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(labelFont).elidedText(text(), Qt::ElideRight, labelBox.width()));
}

// --- ModeButton --------------------------------------------------------------------------------

ModeButton::ModeButton(QWidget* parent) : QAbstractButton(parent) {
  setFont(shellFont(12, QFont::DemiBold));
  makeTapTarget(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] { runTap(this, onTap_); });
}

void ModeButton::setActive(bool active) {
  // Painting reads active_ alone, so an unchanged state needs no repaint.
  if (active == active_) return;
  active_ = active;
  update();
}

void ModeButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = active_ ? withOpacity(t.accent, 0.16) : toQColor(t.card);
  drawFrame(p, QRectF(rect()), fill, toQColor(active_ ? t.accent : t.border), 1.2, 10);
  if (underMouse() || isDown()) {
    drawFrame(p, QRectF(rect()), withOpacity(t.accent, isDown() ? 0.12 : 0.06), Qt::transparent, 0,
              10);
  }
  p.setFont(font());
  p.setPen(toQColor(active_ ? t.accent : t.textMuted));
  // The label may wrap onto further lines, unlike the other controls here, since two of these
  // buttons share the panel's width.
  p.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
}

// --- OptionRow ---------------------------------------------------------------------------------

OptionRow::OptionRow(QWidget* parent) : QAbstractButton(parent) {
  setFont(shellFont(12));
  makeTapTarget(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!setter_) return;
    // The setter and the negated value are captured by copy, so the call survives the refresh it
    // causes. The row does not flip value_ itself: the tick changes when the refresh comes back
    // through setOption, so it shows the document's state.
    runTap(this, [setter = setter_, value = !value_] { setter(value); });
  });
}

void OptionRow::setOption(const QString& label, bool value, std::function<void(bool)> setter) {
  // Stored ahead of the comparison, because a new setter may come with an unchanged label and
  // value; returning first would leave the row calling the old one.
  setter_ = std::move(setter);
  if (label == text() && value == value_) return;
  value_ = value;
  setText(label);
  setAccessibleName(label);
  update();
}

QSize OptionRow::sizeHint() const {
  // 24 is the box of 16 px and a gap of 8, the same offset at which the paint method starts the
  // label.
  return QSize(static_cast<int>(std::ceil(24 + QFontMetricsF(font()).horizontalAdvance(text()))),
               26);
}

void OptionRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, (height() - 16) / 2.0, 16, 16);
  if (value_) {
    // The ticked box is filled and carries the glyph; the empty one is an outline without fill, so
    // what lies behind the row shows through.
    drawFrame(p, box, withOpacity(t.accent, 0.22), toQColor(t.accent), 1, 4);
    paintWorkspaceGlyph(p, box.adjusted(1.5, 1.5, -1.5, -1.5), QStringLiteral("check"),
                        toQColor(t.accent));
  } else {
    drawFrame(p, box, Qt::transparent, toQColor(t.borderStrong), 1, 4);
  }
  p.setFont(font());
  p.setPen(toQColor(t.textMuted));
  const QRectF label(24, 0, std::max(0, width() - 24), height());
  p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
}

// --- SlotChip ----------------------------------------------------------------------------------

SlotChip::SlotChip(QWidget* parent) : QAbstractButton(parent) {
  setFont(shellFont(10.5, QFont::DemiBold));
  makeTapTarget(this);
  // A press on the chip must not travel on to the row beneath it, which would select an action
  // besides opening the slot menu.
  setAttribute(Qt::WA_NoMousePropagation);
  setFixedSize(kWidth, kHeight);
  setLane(0, 1);
  lane_ = -1;  // so that the first setLane always writes its texts
}

void SlotChip::setLane(qint64 lane, qint64 slotCount) {
  // The text and the tooltip derive from these two numbers alone, so equal numbers mean nothing to
  // rewrite.
  if (lane == lane_ && slotCount == slots_) return;
  lane_ = lane;
  slots_ = slotCount;
  setText(QString::number(slotCount) + QStringLiteral(" 槽"));
  setToolTip(slotChipToolTip(lane, slotCount));
  update();
}

void SlotChip::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A lane with two or more slots stands out in the accent colour; a lane with one slot stays
  // neutral.
  const bool wide = slots_ >= 2;
  drawFrame(p, QRectF(rect()), wide ? withOpacity(t.accent, 0.14) : toQColor(t.card),
            wide ? withOpacity(t.accent, 0.4) : toQColor(t.borderStrong), 1, kHeight / 2.0);
  if (underMouse() || isDown()) {
    drawFrame(p, QRectF(rect()), withOpacity(t.accent, 0.1), Qt::transparent, 0, kHeight / 2.0);
  }
  p.setFont(font());
  p.setPen(toQColor(wide ? t.accent : t.textFaint));
  p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// --- RowIconButton -----------------------------------------------------------------------------

RowIconButton::RowIconButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  // The row connects the click itself and sends it on as its own signal, so this button holds no
  // action of its own.
  makeTapTarget(this);
  // A disabled button swallows its taps rather than handing them to the row.
  setAttribute(Qt::WA_NoMousePropagation);
  setFixedSize(sizeHint());
  setAccessibleName(kind == Kind::edit ? QStringLiteral("编辑") : QStringLiteral("删除"));
}

void RowIconButton::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  update();
}

void RowIconButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The delete button is drawn in the danger colour whatever its state; enabled and highlighted
  // only affect the glyph of the edit button.
  const bool remove = kind_ == Kind::remove;
  QColor glyph;
  if (remove) {
    glyph = toQColor(t.danger);
  } else if (!isEnabled()) {
    glyph = toQColor(t.borderStrong);
  } else {
    glyph = toQColor(highlighted_ ? t.accent : t.textFaint);
  }
  const QColor outline = remove ? withOpacity(t.danger, 0.6) : toQColor(t.border);
  // A disabled button gets no wash, so it does not seem to answer the pointer.
  const QColor fill = isEnabled()
                          ? pointerWash(remove ? t.danger : t.accent, underMouse(), isDown())
                          : QColor(Qt::transparent);
  drawFrame(p, QRectF(rect()), fill, outline, 1, 6);
  paintWorkspaceGlyph(p, QRectF((width() - 15) / 2.0, (height() - 15) / 2.0, 15, 15),
                      remove ? QStringLiteral("delete_outline") : QStringLiteral("edit_outlined"),
                      glyph);
}

// --- LanePanelRow ------------------------------------------------------------------------------

namespace {

constexpr double kRowPadH = 8;
constexpr double kRowPadV = 7;
constexpr double kBadge = 22;
// The left column is as wide as the chip, and the badge is centred above it.
constexpr double kLeftColumn = SlotChip::kWidth;
constexpr double kRowGap = 8;
constexpr double kButtonGap = 4;
// The narrowest the title column gets before the right column gives way.
constexpr double kMinTitleWidth = 48;
// Between the lines of a wrapped title.
constexpr double kTitleLeading = 2;
// The badge above the chip, and the padding around them.
constexpr int kMinRowHeight = static_cast<int>(kBadge + 4 + SlotChip::kHeight + 2 * kRowPadV);

// Fonts and their metrics, made once and shared by the rows. The metrics are initialized from the
// fonts and members are initialized in the order of declaration, so the fonts have to stay above
// them.
struct RowFonts {
  QFont title = shellFont(12.5);
  QFont titleSelected = shellFont(12.5, QFont::DemiBold);
  QFont detail = shellFont(10.5);
  QFont rightTop = shellFont(11);
  QFont rightBottom = shellFont(10.5);
  QFont badge = shellFont(11, QFont::Bold);
  QFontMetricsF titleMetrics{title};
  QFontMetricsF titleSelectedMetrics{titleSelected};
  QFontMetricsF detailMetrics{detail};
  QFontMetricsF rightTopMetrics{rightTop};
  QFontMetricsF rightBottomMetrics{rightBottom};
};

const RowFonts& rowFonts() {
  // Built on the first call, when the application object exists; a namespace-level object would
  // ask for fonts before main has started.
  static const RowFonts fonts;
  return fonts;
}

}  // namespace

// Where everything in a row goes, in the row's own coordinates. It depends on the content and the
// width alone, which is what allows geometry() to keep it by width.
struct LanePanelRow::Geometry {
  int height = 0;
  QRectF badge;
  QPointF chip;
  double textLeft = 0;
  double textWidth = 0;
  double titleTop = 0;
  render::WrappedText title;
  double detailTop = 0;
  double detailHeight = 0;
  QRectF rightColumn;  // empty when there is no room for it
  double buttonsLeft = 0;
};

LanePanelRow::LanePanelRow(SlotChip* chip, QWidget* parent)
    : QWidget(parent),
      chip_(chip),
      edit_(new RowIconButton(RowIconButton::Kind::edit, this)),
      delete_(new RowIconButton(RowIconButton::Kind::remove, this)) {
  // The row takes over the chip: as its Qt parent it deletes the chip along with itself. Whoever
  // made the chip connects its click.
  chip_->setParent(this);
  // Not Fixed: a fixed item may not grow past its size hint, whatever its height for its width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A wrapped title makes a narrow row taller, so the layout has to ask heightForWidth() rather
  // than trust the size hint.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Hidden until the first setContent() decides which of them the row shows.
  edit_->hide();
  delete_->hide();
  // The id is read when the tap arrives, for the row may have been refilled since it was made,
  // and goes out as a copy, for the refresh the tap causes refills the row while it is in use.
  connect(edit_, &QAbstractButton::clicked, this,
          [this] { emit editTapped(QString(content_.actionId)); });
  connect(delete_, &QAbstractButton::clicked, this,
          [this] { emit deleteTapped(QString(content_.actionId)); });
}

LanePanelRow::~LanePanelRow() = default;

void LanePanelRow::setContent(const LaneRowContent& content) {
  // A refresh fills all rows again; one whose content is the same keeps its measured geometry and
  // is not repainted.
  if (content == content_) return;
  // A row not laid out yet has no height worth comparing.
  const int before = isVisible() ? heightForWidth(width()) : -1;
  content_ = content;
  // The kept geometries belong to the old content and must go before heightForWidth() is asked
  // below, or it would answer with the old height.
  for (auto& kept : geometry_) kept.reset();
  // A negative width means not measured. geometryFor() resets the two title widths when it finds
  // this one negative, so this single mark covers all three.
  naturalRightWidth_ = -1;
  const bool empty = content.kind == LaneRowContent::Kind::emptyLane;
  setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
  edit_->setVisible(!empty);
  // In the flowchart view the button stays visible but disabled, while the delete button is hidden
  // when it does not apply.
  edit_->setEnabled(content.editable);
  edit_->setHighlighted(content.selected);
  delete_->setVisible(!empty && content.deletable);
  // The column lays itself out again only when the row's height changes.
  if (before < 0 || heightForWidth(width()) != before) updateGeometry();
  // The delete button coming or going shifts the edit button even at an unchanged size, for which
  // no resize event would arrive. Hidden rows catch up in showEvent().
  if (isVisible()) placeButtons();
  update();
}

// Divides the width from the right: first the buttons, then the right-hand texts, and the title
// gets the rest. Only then is the title cut or wrapped, and the height follows from its lines.
// Nothing is stored here except the measured widths.
LanePanelRow::Geometry LanePanelRow::geometryFor(int width) const {
  const RowFonts& f = rowFonts();
  const bool empty = content_.kind == LaneRowContent::Kind::emptyLane;
  Geometry g;
  double right = width - kRowPadH;
  if (!empty) {
    // One button, or two with a gap: at a width of 300 a deletable row has its right edge at 292,
    // the buttons take 60 and begin at 232, and the texts end at 224. An empty lane has no buttons
    // and its title may run to 292.
    const double buttons = 28 + (content_.deletable ? kButtonGap + 28 : 0);
    g.buttonsLeft = right - buttons;
    right = g.buttonsLeft - kRowGap;
  }
  g.textLeft = kRowPadH + kLeftColumn + kRowGap;
  const QFont& titleFont = content_.selected ? f.titleSelected : f.title;
  const QFontMetricsF& titleMetrics = content_.selected ? f.titleSelectedMetrics : f.titleMetrics;
  // Measured once per content: a new width only moves things about.
  if (naturalRightWidth_ < 0) {
    // Rounded up, so that the wider of the two texts fits its own column without an ellipsis.
    naturalRightWidth_ =
        empty ? 0
              : std::ceil(std::max(f.rightTopMetrics.horizontalAdvance(content_.rightTop),
                                   f.rightBottomMetrics.horizontalAdvance(content_.rightBottom)));
    // Reset together with the right column, since a new content can bring another title or,
    // through the selection, another font.
    naturalTitleWidth_ = -1;
    titleStartWidth_ = -1;
  }
  // A lane's title joins the names of all its actions: a long one is first measured by its start,
  // which is already wider than the row unless the panel is very wide, and only then cut, which
  // measures no more of it than the width shows.
  constexpr qsizetype kMeasured = 256;
  // Answers whether the title needs no cutting, measuring as little as it can. The measured widths
  // are kept in members, so later calls at other widths of a short title come down to a
  // comparison.
  const auto fitsOnOneLine = [&](double width) {
    if (content_.title.size() <= kMeasured) {
      if (naturalTitleWidth_ < 0)
        naturalTitleWidth_ = titleMetrics.horizontalAdvance(content_.title);
      return naturalTitleWidth_ <= width;
    }
    if (titleStartWidth_ < 0) {
      titleStartWidth_ = titleMetrics.horizontalAdvance(content_.title.left(kMeasured));
    }
    // With a margin for what a pair kerned across the cut might take back.
    if (titleStartWidth_ > width + 16) return false;
    // The start fits but the whole may not. Elision returns a text that fits unchanged, so
    // equality means it fits.
    return elideLong(titleMetrics, content_.title, width) == content_.title;
  };
  // The right column gets its natural width as long as the title keeps 48 px. With 150 px between
  // text start and right edge it may have 150 - 8 - 48 = 94, so a natural width of 120 is cut to
  // 94. With 56 px or less it vanishes and the title takes the space.
  const double rightWidth =
      std::min(naturalRightWidth_, std::max(0.0, right - g.textLeft - kRowGap - kMinTitleWidth));
  const double textRight = rightWidth > 0 ? right - rightWidth - kRowGap : right;
  // At least 1, so that a row narrower than its fixed parts does not hand a zero or negative width
  // to the wrapping.
  g.textWidth = std::max(1.0, textRight - g.textLeft);
  if (fitsOnOneLine(g.textWidth)) {
    g.title.lineHeight = titleMetrics.height();
    g.title.lines = {content_.title};
  } else if (content_.titleMaxLines <= 1) {
    // One line: cutting is enough, no line breaking needed.
    g.title.lineHeight = titleMetrics.height();
    g.title.lines = {elideLong(titleMetrics, content_.title, g.textWidth)};
  } else {
    g.title = render::wrapText(content_.title, titleFont, titleMetrics, g.textWidth,
                               content_.titleMaxLines);
  }
  // Counts at least one line, so a title that wraps to nothing still holds the height of a line.
  const int titleLines = std::max(1, static_cast<int>(g.title.lines.size()));
  // The leading lies between lines, not after the last: two lines of 16 px make 2 * 18 - 2 = 34.
  const double titleHeight = titleLines * (titleMetrics.height() + kTitleLeading) - kTitleLeading;
  g.detailHeight = content_.detail.isEmpty() ? 0 : f.detailMetrics.height();
  const double block = titleHeight + (g.detailHeight > 0 ? 2 + g.detailHeight : 0);
  const double leftColumn = kBadge + 4 + SlotChip::kHeight;
  // The taller of the text and the badge with its chip decides. A title of 34 and a detail line of
  // 13 make a block of 34 + 2 + 13 = 49 and need 63 with the padding; a smaller sum gives way to
  // kMinRowHeight.
  g.height = std::max(kMinRowHeight, static_cast<int>(std::ceil(block + 2 * kRowPadV)));
  // Text block and left column are centred separately, so the shorter one gets even space above
  // and below.
  g.titleTop = (g.height - block) / 2;
  g.detailTop = g.titleTop + titleHeight + 2;
  const double leftTop = (g.height - leftColumn) / 2;
  g.badge = QRectF(kRowPadH + (kLeftColumn - kBadge) / 2, leftTop, kBadge, kBadge);
  g.chip = QPointF(kRowPadH, leftTop + kBadge + 4);
  // Covers the same height as the text block, so its two texts line up with the title and the
  // detail line. Left empty, it tells the paint method to skip them.
  if (rightWidth > 0) g.rightColumn = QRectF(right - rightWidth, g.titleTop, rightWidth, block);
  return g;
}

// Layouts ask for heights at more than one width before settling, so the results for the last
// kKeptWidths widths are kept. The reference points into that store: it holds until its place is
// reused for another width or setContent() clears it, so it should not be carried across such
// calls.
const LanePanelRow::Geometry& LanePanelRow::geometry(int width) const {
  for (int i = 0; i < kKeptWidths; ++i) {
    if (geometry_[i] && geometryWidth_[i] == width) return *geometry_[i];
  }
  const int i = geometryNext_;
  // The places are filled in turn, so a new width replaces the one computed longest ago, not the
  // one used longest ago.
  geometryNext_ = (geometryNext_ + 1) % kKeptWidths;
  geometry_[i] = std::make_unique<Geometry>(geometryFor(width));
  geometryWidth_[i] = width;
  return *geometry_[i];
}

int LanePanelRow::heightForWidth(int width) const { return geometry(width).height; }

// The layout takes the height from heightForWidth; these only have to be plausible.
QSize LanePanelRow::sizeHint() const { return QSize(240, kMinRowHeight); }

QSize LanePanelRow::minimumSizeHint() const { return QSize(120, kMinRowHeight); }

// Reads the geometry for the present width, so the lines are the ones the paint method draws, cuts
// included.
QStringList LanePanelRow::titleLines() const { return geometry(width()).title.lines; }

QRect LanePanelRow::chipRectAt(int width) const {
  // Takes the width as an argument because EmptyLaneRun asks for its own width, before its pattern
  // row has been given that size.
  return QRect(geometry(width).chip.toPoint(), chip_->size());
}

void LanePanelRow::placeButtons() {
  const Geometry& g = geometry(width());
  chip_->move(g.chip.toPoint());
  // The buttons are centred on the height the row really has, while the chip follows the computed
  // geometry.
  const int y = (height() - edit_->height()) / 2;
  edit_->move(static_cast<int>(g.buttonsLeft), y);
  delete_->move(static_cast<int>(g.buttonsLeft) + edit_->width() + static_cast<int>(kButtonGap), y);
}

void LanePanelRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

// A row refilled while hidden places its buttons when it shows again.
void LanePanelRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeButtons();
}

void LanePanelRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  const RowFonts& f = rowFonts();
  const Geometry& g = geometry(width());
  const bool empty = content_.kind == LaneRowContent::Kind::emptyLane;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  const QRectF frame(rect());
  // An empty lane is drawn as a bare outline; a filled card marks a row with actions, and a
  // stronger accent border the selected one.
  if (empty) {
    drawFrame(p, frame, Qt::transparent, toQColor(t.border), 1, 10);
  } else if (content_.selected) {
    drawFrame(p, frame, toQColor(t.selectedRow), toQColor(t.accent), 1.4, 10);
  } else {
    drawFrame(p, frame, toQColor(t.card), toQColor(t.border), 1, 10);
  }

  if (empty) {
    drawFrame(p, g.badge, toQColor(t.card), toQColor(t.borderStrong), 1, 6);
  } else {
    drawFrame(p, g.badge, withOpacity(content_.badgeColor, 0.9), Qt::transparent, 0, 6);
  }
  p.setFont(f.badge);
  p.setPen(toQColor(empty ? t.textFaint : t.onBadge));
  p.drawText(g.badge, Qt::AlignCenter, QString::number(content_.badge));

  // Later assignments win: the selected colour overrides the others.
  QColor titleColor = toQColor(t.textSecondary);
  if (empty) titleColor = toQColor(t.textFaint);
  if (content_.selected) titleColor = toQColor(t.text);
  const QFont& titleFont = content_.selected ? f.titleSelected : f.title;
  const double lineHeight = g.title.lineHeight;
  p.setFont(titleFont);
  p.setPen(titleColor);
  for (qsizetype i = 0; i < g.title.lines.size(); ++i) {
    // The same step of line height plus leading as in geometryFor(), so the lines fill the height
    // reserved there.
    const double top = g.titleTop + i * (lineHeight + kTitleLeading);
    p.drawText(QRectF(g.textLeft, top, g.textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               g.title.lines[i]);
  }
  if (g.detailHeight > 0) {
    p.setFont(f.detail);
    p.setPen(toQColor(t.textFaint));
    p.drawText(QRectF(g.textLeft, g.detailTop, g.textWidth, g.detailHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               elideLong(f.detailMetrics, content_.detail, g.textWidth));
  }
  if (!g.rightColumn.isEmpty()) {
    const double w = g.rightColumn.width();
    p.setFont(f.rightTop);
    p.setPen(toQColor(t.textMuted));
    p.drawText(QRectF(g.rightColumn.left(), g.titleTop, w, lineHeight),
               Qt::AlignRight | Qt::AlignVCenter,
               elideLong(f.rightTopMetrics, content_.rightTop, w));
    p.setFont(f.rightBottom);
    p.setPen(toQColor(t.textFaint));
    // Without a detail line the lower text goes straight under the upper one, at the height of a
    // title line.
    const double bottomHeight = g.detailHeight > 0 ? g.detailHeight : lineHeight;
    const double bottomTop = g.detailHeight > 0 ? g.detailTop : g.titleTop + lineHeight;
    p.drawText(QRectF(g.rightColumn.left(), bottomTop, w, bottomHeight),
               Qt::AlignRight | Qt::AlignVCenter,
               elideLong(f.rightBottomMetrics, content_.rightBottom, w));
  }
}

void LanePanelRow::mousePressEvent(QMouseEvent* event) {
  // Ignored presses go on to the parent widget. An empty lane has no action to select, and other
  // buttons are no taps here.
  if (content_.kind == LaneRowContent::Kind::emptyLane || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  event->accept();
}

void LanePanelRow::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs a press that began on this row and a left release still inside it, so dragging off
  // the row before letting go cancels it.
  const bool tap =
      pressed_ && rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton;
  // Cleared whether or not it was a tap, so that a stray later release does not count as one.
  pressed_ = false;
  if (!tap) {
    event->ignore();
    return;
  }
  // With Ctrl or Shift held the tap asks to toggle the action in the selection instead of
  // replacing the selection.
  const bool toggle = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  emit tapped(QString(content_.actionId), toggle);
}

void LanePanelRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (content_.kind == LaneRowContent::Kind::emptyLane || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The release that ends the double click is no further tap.
  pressed_ = false;
  // Qt sends press, release, double click, release, so the first tap has already gone out as
  // `tapped` by the time this signal comes. Receivers have to cope with both.
  emit doubleTapped(QString(content_.actionId));
}

// --- EmptyLaneRun ------------------------------------------------------------------------------

EmptyLaneRun::EmptyLaneRun(int spacing, QWidget* parent)
    : QWidget(parent), spacing_(spacing), row_(new LanePanelRow(new SlotChip, this)) {
  // One hidden row serves as the pattern for all lanes of the run: it is refilled and rendered
  // once per visible lane, so thousands of lanes cost a single set of widgets.
  row_->hide();
  // Filled at once, so that the height can be asked for before any lanes are set. The lanes differ
  // in their badge number alone, so one measurement holds for all of them.
  row_->setContent(emptyLaneContent(0));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Without tracking, move events come only while a button is held and the chips could not light
  // up under the pointer.
  setMouseTracking(true);
}

EmptyLaneRun::~EmptyLaneRun() = default;

void EmptyLaneRun::setLanes(int firstPosition, qint64 firstLane, std::vector<qint64> slotCounts) {
  if (firstPosition == firstPosition_ && firstLane == firstLane_ && slotCounts == slots_) return;
  // The height depends on the number of lanes, not on which they are, so only a changed count
  // disturbs the layout. hovered_ and pressed_ are kept, which is why other methods compare them
  // with count().
  const bool resized = slotCounts.size() != slots_.size();
  firstPosition_ = firstPosition;
  firstLane_ = firstLane;
  slots_ = std::move(slotCounts);
  if (resized) updateGeometry();
  update();
}

LaneRowContent EmptyLaneRun::contentAt(int index) const {
  // Badges follow the position in the panel, while chips and menus follow the lane index; the two
  // may differ, so the run keeps a start for each.
  return emptyLaneContent(firstPosition_ + index);
}

// Before the first layout the width may be 0, and the width of the size hint stands in for it.
int EmptyLaneRun::rowHeight() const { return row_->heightForWidth(width() > 0 ? width() : 240); }

QRect EmptyLaneRun::rowRect(int index) const {
  const int h = rowHeight();
  // Rows repeat at height plus spacing: with rows of 60 px and a spacing of 6, row 3 starts at
  // 198. This matches what separate rows in the column would occupy.
  return QRect(0, index * (h + spacing_), width(), h);
}

QRect EmptyLaneRun::chipRect(int index) const {
  // The chip's place within the pattern row, shifted to the lane's own row. Painting the wash,
  // tooltips and hit tests all go through here and so agree.
  return row_->chipRectAt(width()).translated(rowRect(index).topLeft());
}

QString EmptyLaneRun::chipToolTip(int index) const {
  // Lane indices within a run are consecutive, so adding the index to the first lane names the
  // lane.
  return slotChipToolTip(firstLane_ + index, slots_.at(static_cast<size_t>(index)));
}

int EmptyLaneRun::heightForWidth(int width) const {
  const int n = count();
  // One gap fewer than rows: 40 rows of 60 px with a spacing of 6 make 2400 + 234 = 2634. An empty
  // run takes no height, where the formula alone would give a negative one.
  return n == 0 ? 0 : n * row_->heightForWidth(width) + (n - 1) * spacing_;
}

QSize EmptyLaneRun::sizeHint() const { return QSize(240, heightForWidth(240)); }

QSize EmptyLaneRun::minimumSizeHint() const { return QSize(120, heightForWidth(120)); }

// Finds the row by division instead of a search: with a pitch of 66, y = 200 falls in row 3, which
// starts at 198. The chip's rectangle then decides, so gaps and the rest of the row give -1.
int EmptyLaneRun::chipAt(QPoint point) const {
  const int pitch = rowHeight() + spacing_;
  // Negative y is sorted out first because integer division rounds toward zero, and -10 / 66 would
  // name row 0.
  if (point.y() < 0 || pitch <= 0) return -1;
  const int index = point.y() / pitch;
  return index < count() && chipRect(index).contains(point) ? index : -1;
}

// Turns the pattern row into the row of lane `index`. The returned reference is the same widget
// each time, so it has to be used before the next call refills it.
LanePanelRow& EmptyLaneRun::rowFor(int index) const {
  row_->setContent(contentAt(index));
  row_->chip()->setLane(firstLane_ + index, slots_.at(static_cast<size_t>(index)));
  const QSize size(width(), rowHeight());
  // A hidden widget gets its resize event only when it is shown, and this row stays hidden, so its
  // parts are placed by hand right after.
  if (row_->size() != size) row_->resize(size);
  row_->placeButtons();
  return *row_;
}

void EmptyLaneRun::paintEvent(QPaintEvent* event) {
  const int pitch = rowHeight() + spacing_;
  if (count() == 0 || pitch <= 0) return;
  QPainter p(this);
  const QRect area = event->rect();
  // Only rows that meet the exposed area are rendered: with a pitch of 66, an area from y = 600 to
  // 1199 needs rows 9 to 18. This keeps scrolling past thousands of lanes cheap.
  const int first = std::max(0, area.top() / pitch);
  const int last = std::min(count() - 1, area.bottom() / pitch);
  for (int i = first; i <= last; ++i) {
    // DrawChildren brings the chip along and, being given alone, leaves out the window background
    // that the default flags would paint under the row.
    rowFor(i).render(&p, rowRect(i).topLeft(), QRegion(), QWidget::DrawChildren);
  }
  // The wash a chip under the pointer takes, as SlotChip draws it.
  const int washed = pressed_ >= 0 ? pressed_ : hovered_;
  if (washed >= first && washed <= last) {
    p.setRenderHint(QPainter::Antialiasing);
    drawFrame(p, QRectF(chipRect(washed)), withOpacity(tok(this).accent, 0.1), Qt::transparent, 0,
              SlotChip::kHeight / 2.0);
  }
}

// The chips here are painted, not widgets, so their tooltips have to be answered by position.
bool EmptyLaneRun::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = chipAt(help->pos());
    if (index >= 0) {
      // The chip's rectangle is passed along so that the tip goes away when the pointer leaves
      // this chip, though it may still be over the same widget.
      QToolTip::showText(help->globalPos(), chipToolTip(index), this, chipRect(index));
    } else {
      QToolTip::hideText();
      // Outside the chips an open tip is closed and the event is marked as not used.
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void EmptyLaneRun::setHovered(int index) {
  if (index == hovered_) return;
  // Only the two chips concerned are repainted. The old index may lie past the end, as the run can
  // have become shorter since the pointer came in.
  if (hovered_ >= 0 && hovered_ < count()) update(chipRect(hovered_));
  hovered_ = index;
  if (index >= 0) {
    setCursor(Qt::PointingHandCursor);
    update(chipRect(index));
  } else {
    // Back to the inherited cursor, as nothing outside the chips reacts to a click.
    unsetCursor();
  }
}

void EmptyLaneRun::mousePressEvent(QMouseEvent* event) {
  const int index = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
  if (index < 0) {
    // The rows themselves do not react to taps.
    event->ignore();
    return;
  }
  // Remembers which chip is held; the release compares against it.
  pressed_ = index;
  update(chipRect(index));
  event->accept();
}

void EmptyLaneRun::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressed_;
  // Reset before anything else, so the repaint requested below shows the chip released, and so
  // that no return path leaves it held.
  pressed_ = -1;
  if (pressed < 0) {
    event->ignore();
    return;
  }
  // A refresh between press and release may have shortened the run, in which case the chip no
  // longer exists and needs no repaint.
  if (pressed < count()) update(chipRect(pressed));
  // The release has to hit the chip that was pressed. If that one is gone, chipAt() cannot return
  // its index and no signal goes out.
  if (event->button() == Qt::LeftButton && chipAt(event->position().toPoint()) == pressed) {
    // The corner is given in window coordinates, which is what the slot menu expects, as
    // openLaneSlotMenu() does for a real chip.
    emit chipTapped(firstLane_ + pressed, mapTo(window(), chipRect(pressed).topLeft()));
  }
}

void EmptyLaneRun::mouseMoveEvent(QMouseEvent* event) {
  setHovered(chipAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void EmptyLaneRun::leaveEvent(QEvent* event) {
  // No move event arrives once the pointer is outside, so the wash has to be taken off here.
  setHovered(-1);
  QWidget::leaveEvent(event);
}

// --- StationLoadRow ----------------------------------------------------------------------------

StationLoadRow::StationLoadRow(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StationLoadRow::setLoad(const QString& label, const QString& value, double fraction) {
  // Compares against exactly what is painted; `fraction` is expected within 0 to 1, which the
  // caller ensures by clamping.
  if (label == label_ && value == value_ && fraction == fraction_) return;
  label_ = label;
  value_ = value;
  fraction_ = fraction;
  update();
}

void StationLoadRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont valueFont = shellFont(11.5, QFont::DemiBold);
  const QFont labelFont = shellFont(11.5);
  // The value is measured first and shown in full; the label gets the remaining width less a gap
  // of 8 px and is cut if it is longer.
  const double valueWidth = std::ceil(QFontMetricsF(valueFont).horizontalAdvance(value_));
  const QRectF textRow(0, 0, width(), 18);
  p.setFont(valueFont);
  p.setPen(toQColor(t.accent));
  p.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, value_);
  p.setFont(labelFont);
  p.setPen(toQColor(t.textMuted));
  const double labelWidth = std::max(0.0, width() - valueWidth - 8);
  p.drawText(QRectF(0, 0, labelWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
             elideLong(QFontMetricsF(labelFont), label_, labelWidth));
  // The bar is 8 px high and ends 2 px above the bottom edge.
  const QRectF track(0, height() - 8 - 2, width(), 8);
  drawFrame(p, track, toQColor(t.track), Qt::transparent, 0, 4);
  // Nothing is drawn for an idle station; otherwise the filled part is the fraction of the track,
  // so 0.25 of a 200 px track fills 50 px.
  if (fraction_ > 0) {
    drawFrame(p, QRectF(track.topLeft(), QSizeF(track.width() * fraction_, track.height())),
              toQColor(t.accent), Qt::transparent, 0, 4);
  }
}

// --- TipBox ------------------------------------------------------------------------------------

namespace {

constexpr double kTipPad = 12;

const QFont& tipHeadingFont() {
  // Created on first use and shared by measuring and painting, so both work with the same font.
  static const QFont font = shellFont(12, QFont::Bold);
  return font;
}

const QFont& tipLineFont() {
  static const QFont font = shellFont(11);
  return font;
}

// Each tip wrapped to the box's inner width, all of it shown.
QList<render::WrappedText> wrapTips(const QStringList& lines, double width) {
  // Used for the height as well as for painting, with the same inner width, so the box is as tall
  // as the lines drawn in it. A width below 1 is raised to 1 before wrapping.
  const QFontMetricsF metrics(tipLineFont());
  QList<render::WrappedText> out;
  for (const QString& line : lines)
    out.append(render::wrapText(line, tipLineFont(), metrics, std::max(1.0, width), 99));
  return out;
}

}  // namespace

TipBox::TipBox(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TipBox::setLines(const QStringList& lines) {
  // Refreshes hand over the same tips again and again; wrapping and layout run anew only for
  // different ones.
  if (lines == lines_) return;
  lines_ = lines;
  updateGeometry();
  update();
}

int TipBox::heightForWidth(int width) const {
  // Each tip adds its height and a gap of 3, and the gap after the last is taken off again at the
  // end. A heading of 15 and two tips of 14 give 12 + 15 + 6 + 17 + 17 = 67, then 67 + 12 - 3 =
  // 76.
  double h = kTipPad + QFontMetricsF(tipHeadingFont()).height() + 6;
  for (const render::WrappedText& w : wrapTips(lines_, width - 2 * kTipPad)) h += w.height() + 3;
  return static_cast<int>(std::ceil(h + kTipPad - 3));
}

void TipBox::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  drawFrame(p, QRectF(rect()), toQColor(t.note), toQColor(t.border), 1, 10);
  const double inner = width() - 2 * kTipPad;
  const double headingHeight = QFontMetricsF(tipHeadingFont()).height();
  p.setFont(tipHeadingFont());
  p.setPen(toQColor(t.warning));
  p.drawText(QRectF(kTipPad, kTipPad, inner, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("操作提示"));
  // Starts at the offset heightForWidth() begins with; each tip then moves y by its lines and the
  // same gap of 3.
  double y = kTipPad + headingHeight + 6;
  p.setFont(tipLineFont());
  p.setPen(toQColor(t.textMuted));
  for (const render::WrappedText& w : wrapTips(lines_, inner)) {
    for (const QString& line : w.lines) {
      p.drawText(QRectF(kTipPad, y, inner, w.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += w.lineHeight;
    }
    y += 3;
  }
}

// --- LanePanel ---------------------------------------------------------------------------------

LanePanel::LanePanel(AppController& controller, SidePanel* frame)
    : QWidget(frame ? frame->body() : nullptr), controller_(controller) {
  setObjectName(QStringLiteral("lanePanel"));
  // With a side panel the lane panel fills its body; without one it is a widget without a parent,
  // and the caller places it.
  if (frame) {
    auto* fill = new QVBoxLayout(frame->body());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(this);
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The frame paints the background; the scroll area only moves the column.
  QScrollArea* scroll = verticalScrollArea(this);
  outer->addWidget(scroll);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("lanePanelContent"));
  setTransparentContent(scroll, content_);

  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(12, 2, 12, 16);
  v->setSpacing(0);

  settingsEntry_ = new EditEntry(content_);
  settingsEntry_->setObjectName(QStringLiteral("settingsEntry"));
  v->addWidget(settingsEntry_);
  v->addSpacing(12);
  v->addWidget(new Divider(content_));
  v->addSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(sectionLabel(QStringLiteral("动作和执行编辑"), content_), 1, Qt::AlignVCenter);
  // Buttons are made with an empty action here; the refresh() at the end of the constructor
  // installs the real ones and the enabled state.
  newButton_ = _headerAction(true, QStringLiteral("add"), QStringLiteral("新建"), &Tokens::success,
                             &Tokens::onAccent, {});
  newButton_->setObjectName(QStringLiteral("newActionButton"));
  deleteButton_ = _headerAction(true, QStringLiteral("delete_outline"), QStringLiteral("删除"),
                                &Tokens::danger, nullptr, {});
  deleteButton_->setObjectName(QStringLiteral("deleteActionButton"));
  header->addWidget(newButton_, 0, Qt::AlignVCenter);
  header->addWidget(deleteButton_, 0, Qt::AlignVCenter);
  v->addLayout(header);
  v->addSpacing(10);

  // The rows get a widget of their own, so that _laneRows() can hide and rebuild them as a block
  // without touching the sections around them.
  auto* rows = new QWidget(content_);
  rowsColumn_ = new QVBoxLayout(rows);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(6);
  v->addWidget(rows);
  v->addSpacing(12);

  stationsEntry_ = new EditEntry(content_);
  stationsEntry_->setObjectName(QStringLiteral("stationsEntry"));
  v->addWidget(stationsEntry_);
  v->addSpacing(6);
  zonesEntry_ = new EditEntry(content_);
  zonesEntry_->setObjectName(QStringLiteral("phaseZonesEntry"));
  v->addWidget(zonesEntry_);
  v->addSpacing(18);

  v->addWidget(sectionLabel(QStringLiteral("视图模式"), content_));
  v->addSpacing(8);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(8);
  barButton_ = new ModeButton(content_);
  barButton_->setObjectName(QStringLiteral("barModeButton"));
  circularButton_ = new ModeButton(content_);
  circularButton_->setObjectName(QStringLiteral("circularModeButton"));
  modes->addWidget(barButton_, 1);
  modes->addWidget(circularButton_, 1);
  v->addLayout(modes);
  v->addSpacing(18);

  v->addWidget(sectionLabel(QStringLiteral("显示选项"), content_));
  v->addSpacing(4);
  // Four rows are made once and reused in both views. _displayOptions() fills them by index and
  // both of its lists have four entries, so another entry there needs another row here.
  for (int i = 0; i < 4; ++i) {
    auto* option = new OptionRow(content_);
    option->setObjectName(QStringLiteral("displayOption%1").arg(i));
    options_.append(option);
    v->addWidget(option);
  }
  v->addSpacing(18);

  v->addWidget(sectionLabel(QStringLiteral("工位负载 / 相位占用"), content_));
  v->addSpacing(8);
  auto* loads = new QWidget(content_);
  // Left empty here: _stationLoads() adds and removes the rows as the number of stations changes.
  loadsColumn_ = new QVBoxLayout(loads);
  loadsColumn_->setContentsMargins(0, 0, 0, 0);
  loadsColumn_->setSpacing(8);
  v->addWidget(loads);
  v->addSpacing(18);

  tip_ = new TipBox(content_);
  v->addWidget(tip_);
  // Takes up spare height at the bottom, so a short panel keeps its sections together at the top.
  v->addStretch(1);

  // Comes last because it writes into the widgets created above.
  refresh();
}

// The flowchart view is read-only, so this decides what the panel enables; the handlers that edit
// actions ask it again when they run.
bool LanePanel::flow() const { return controller_.project().viewState.mode == ViewMode::flow; }

// Brings the whole panel in line with the document. Existing widgets are refilled rather than
// rebuilt, each comparing the new state with the old, so a call without changes costs little and
// keeps hover and press states.
void LanePanel::refresh() {
  // The architecture tools are built elsewhere; meanwhile the column stays empty there.
  const bool timing = controller_.appMode() == AppMode::sequence;
  content_->setVisible(timing);
  if (!timing) return;
  const Project& p = controller_.project();
  const bool readOnly = flow();
  const bool bar = p.viewState.mode == ViewMode::bar;

  _editEntry(
      !readOnly, QStringLiteral("settings"), QStringLiteral("文档设置"),
      [this] { showSettingsDialog(this, controller_); }, {}, settingsEntry_);
  _headerAction(
      !readOnly, QStringLiteral("add"), QStringLiteral("新建"), &Tokens::success, &Tokens::onAccent,
      [this] { controller_.addAction(0.0); }, newButton_);
  // Only the first of several selected actions goes; an id that names no action is passed on
  // all the same, and the controller leaves the document as it is.
  const bool canDelete = !readOnly && p.viewState.selectedId().has_value() && p.actions.size() > 1;
  _headerAction(
      canDelete, QStringLiteral("delete_outline"), QStringLiteral("删除"), &Tokens::danger, nullptr,
      [this] {
        // The selection is read when the tap comes, not captured at the refresh, so the action
        // deleted is the one selected at that moment.
        if (const std::optional<QString> id = controller_.selectedId())
          controller_.deleteAction(*id);
      },
      deleteButton_);
  // Refreshed in the middle of the fixed controls, but the order between sections does not matter:
  // each writes to its own widgets.
  _laneRows(bar);
  _editEntry(
      !readOnly, QStringLiteral("factory_outlined"), QStringLiteral("编辑工位"),
      [this] { showStationDialog(this, controller_); }, p.stations.size(), stationsEntry_);
  _editEntry(
      !readOnly, QStringLiteral("donut_large"), QStringLiteral("编辑相位分区"),
      [this] { showPhaseZoneDialog(this, controller_); }, p.phaseZones.size(), zonesEntry_);
  _modeButton(QStringLiteral("条形节拍（甘特）"), ViewMode::bar, barButton_);
  _modeButton(QStringLiteral("圆周节拍（同心）"), ViewMode::circular, circularButton_);
  _displayOptions(bar);
  _stationLoads();
  // The tips name gestures, so they change with the view: the read-only one lists looking around,
  // the others editing.
  if (readOnly) {
    tip_->setLines({QStringLiteral("流程图只读：点击节点可选中对应动作"),
                    QStringLiteral("滚轮缩放 · 拖拽平移 · Ctrl+滚轮连续缩放"),
                    QStringLiteral("需要修改请切回条形 / 圆周视图")});
  } else {
    tip_->setLines({QStringLiteral("拖拽动作块平移相位 · 拖端点改持续角"),
                    QStringLiteral("Shift+拖拽改层 · Ctrl+滚轮缩放"),
                    QStringLiteral("双击空白新建动作 · F1 打开帮助")});
  }
}

EditEntry* LanePanel::_editEntry(bool enabled, const QString& glyph, const QString& label,
                                 std::function<void()> onTap, std::optional<qsizetype> badge,
                                 EditEntry* into) {
  // With `into` given the widget is refilled and returned; without it a new one is made, which has
  // no parent and belongs to the caller until it is put in a layout.
  EditEntry* entry = into ? into : new EditEntry;
  entry->setLook(glyph, label, badge);
  entry->setOnTap(std::move(onTap));
  // The action is installed even when the entry is disabled, as a disabled button emits no click.
  entry->setEnabled(enabled);
  entry->setToolTip(enabled ? QString() : kFlowReadOnlyTip);
  return entry;
}

HeaderAction* LanePanel::_headerAction(bool enabled, const QString& glyph, const QString& label,
                                       ColorRole fill, ColorRole content,
                                       std::function<void()> onTap, HeaderAction* into) {
  // The same refill-or-create pattern as _editEntry: the constructor creates through it and
  // refresh() passes the existing button.
  HeaderAction* action = into ? into : new HeaderAction;
  action->setLook(glyph, label, fill, content);
  action->setOnTap(std::move(onTap));
  action->setEnabled(enabled);
  return action;
}

ModeButton* LanePanel::_modeButton(const QString& label, ViewMode mode, ModeButton* into) {
  ModeButton* button = into ? into : new ModeButton;
  button->setText(label);
  button->setAccessibleName(label);
  // In the flowchart view neither looks chosen: that view is chosen in the toolbar.
  button->setActive(controller_.project().viewState.mode == mode);
  // The mode is captured by value and the switch goes through the controller; the button does not
  // mark itself, that follows with the next refresh.
  button->setOnTap([this, mode] { controller_.setViewMode(mode); });
  return button;
}

SlotChip* LanePanel::_laneSlotChip(qint64 lane, SlotChip* into) {
  SlotChip* chip = into;
  if (!chip) {
    chip = new SlotChip;
    // Connected when the chip is made and not on reuse, since a second connection would open the
    // menu twice per tap. The handler takes the chip, not the lane, as the chip may stand for
    // another lane by then.
    connect(chip, &QAbstractButton::clicked, this,
            [this, chip] { guarded(this, [this, chip] { openLaneSlotMenu(chip); }); });
  }
  chip->setLane(lane, controller_.project().slotsOf(lane));
  return chip;
}

void LanePanel::openLaneSlotMenu(SlotChip* chip) {
  // The menu takes window coordinates, which is what the chip's corner is given in.
  const QPoint corner = chip->mapTo(chip->window(), QPoint(0, 0));
  // The lane is asked from the chip at this moment, so a refilled chip opens the menu of the lane
  // it now shows.
  showLaneSlotMenu(this, controller_, corner, chip->lane());
}

// Connections are made once per row and carry the action's id in the signal, so a reused row needs
// none redone. `lane` serves only the chip's first look; the callers set it again.
LanePanelRow* LanePanel::newRow(qint64 lane) {
  auto* row = new LanePanelRow(_laneSlotChip(lane));
  connect(row, &LanePanelRow::tapped, this, &LanePanel::onRowTapped);
  connect(row, &LanePanelRow::doubleTapped, this, [this](const QString& id) {
    // A double click edits unless the view is read-only; its first click has already selected the
    // action.
    if (!flow()) editAction(id);
  });
  connect(row, &LanePanelRow::editTapped, this, &LanePanel::editAction);
  connect(row, &LanePanelRow::deleteTapped, this, [this](const QString& id) {
    // The id is captured by copy, so it stays valid while the deletion refreshes or retires the
    // row that sent it.
    if (!flow()) guarded(this, [this, id] { controller_.deleteAction(id); });
  });
  return row;
}

void LanePanel::onRowTapped(const QString& id, bool toggle) {
  // There is no read-only test here: selecting works in the flowchart view as well.
  guarded(this, [&] { controller_.select(id, {.toggle = toggle}); });
}

void LanePanel::editAction(const QString& id) {
  if (flow()) return;
  const Action* found = controller_.project().actionById(id);
  // The id comes from a row and may name an action that is no longer in the document; then nothing
  // opens.
  if (!found) return;
  // A copy: the dialog's commit replaces the document the pointer points into.
  const Action action = *found;
  guarded(this, [&] { showActionEditor(this, controller_, action); });
}

LanePanelRow* LanePanel::_emptyLaneRow(int position, qint64 lane, LanePanelRow* into) {
  LanePanelRow* row = into ? into : newRow(lane);
  // A new row's chip already shows this lane and the call returns early; a reused row's chip may
  // still show another lane.
  _laneSlotChip(lane, row->chip());
  row->setContent(emptyLaneContent(position));
  return row;
}

// The row of a lane that holds exactly one action, so it shows that action's own figures rather
// than sums.
LanePanelRow* LanePanel::_actionRow(const Action& a, int position, bool bar, LanePanelRow* into) {
  const Project& p = controller_.project();
  LanePanelRow* row = into ? into : newRow(a.layer);
  _laneSlotChip(a.layer, row->chip());
  const bool readOnly = flow();
  LaneRowContent c;
  c.kind = LaneRowContent::Kind::action;
  c.badge = position + 1;
  c.badgeColor = a.color;
  c.title = a.name;
  c.titleMaxLines = 1;
  c.detail =
      a.id + QStringLiteral(" · ") + stationName(p, a.stationId) + QStringLiteral(" · ") + a.driver;
  // The slot is named only where there is a choice, in lanes of two or more slots, and counted
  // from 1 on screen.
  if (p.slotsOf(a.layer) >= 2)
    c.detail += QStringLiteral(" · 槽 ") + QString::number(effectiveSlot(p, a) + 1);
  // The single action names its lane by its index, unlike the lane row.
  c.rightTop = bar ? angleRange(a.startAngle, a.startAngle + a.durationAngle)
                   : QStringLiteral("L") + QString::number(a.layer + 1);
  c.rightBottom = tfmt(p.units, durationMs(p, a));
  c.selected = controller_.isSelected(a.id);
  c.actionId = a.id;
  c.editable = !readOnly;
  // The delete button appears on the selected row alone, and under the same terms as the one in
  // the header: an editable view and at least one other action left.
  c.deletable = c.selected && !readOnly && p.actions.size() > 1;
  row->setContent(c);
  return row;
}

namespace {

// Every action of a lane, "<id> <name>" joined by " ／ ".
QString joinedNames(const QList<const Action*>& actions) {
  // Written into one string of the right size: a lane of thousands of actions would otherwise
  // make three strings per name and then a list of them to join.
  const QLatin1Char space(' ');
  const QString between = QStringLiteral(" ／ ");
  qsizetype size = 0;
  // Counts a separator per action though there is one fewer, so slightly too much is reserved: two
  // actions with ids of 2 and names of 3 characters reserve 18 and use 15.
  for (const Action* a : actions) size += a->id.size() + 1 + a->name.size() + between.size();
  QString joined;
  joined.reserve(size);
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (i > 0) joined.append(between);
    joined.append(actions[i]->id).append(space).append(actions[i]->name);
  }
  return joined;
}

}  // namespace

LanePanelRow* LanePanel::_laneRow(const QList<const Action*>& actions, int position, bool bar,
                                  LanePanelRow* into) {
  // Joins the names afresh on each call; _laneRows() goes to laneRow() with the kept title
  // instead.
  return laneRow(actions, joinedNames(actions), position, bar, into);
}

LanePanelRow* LanePanel::laneRow(const QList<const Action*>& actions, const QString& title,
                                 int position, bool bar, LanePanelRow* into) {
  const Project& p = controller_.project();
  // The row speaks for one action of the lane: the first selected one, or the first of the list
  // when none is. It supplies colour, station, driver and the id that taps and the edit button
  // work on. The list must not be empty.
  const Action* lead = actions.first();
  for (const Action* a : actions) {
    if (controller_.isSelected(a->id)) {
      lead = a;
      break;
    }
  }
  LanePanelRow* row = into ? into : newRow(lead->layer);
  const qint64 slotCount = p.slotsOf(lead->layer);
  _laneSlotChip(lead->layer, row->chip());
  // The range spans all actions, gaps included: 30° to 120° and 90° to 200° read as 30° to 200°.
  // The end needs its own maximum, because the action that starts last need not end last.
  double start = actions.first()->startAngle;
  // Below any real end, so the first action replaces it.
  double end = -std::numeric_limits<double>::infinity();
  for (const Action* a : actions) {
    start = std::min(start, a->startAngle);
    end = std::max(end, a->startAngle + a->durationAngle);
  }
  const QString count = QString::number(actions.size());
  LaneRowContent c;
  c.kind = LaneRowContent::Kind::lane;
  c.badge = position + 1;
  c.badgeColor = lead->color;
  c.title = title;
  // Two lines at least, and one per slot beyond that: a lane with one slot gets 2, one with four
  // slots gets 4.
  c.titleMaxLines = static_cast<int>(std::max<qint64>(2, slotCount));
  c.detail = stationName(p, lead->stationId) + QStringLiteral(" · ") + lead->driver +
             QStringLiteral(" · 共 ") + count + QStringLiteral(" 个");
  c.rightTop = bar ? angleRange(start, end) : QStringLiteral("L") + QString::number(position + 1);
  c.rightBottom = count + QStringLiteral(" 个动作");
  // True exactly when some action of the lane is selected, as the loop above then made that one
  // the lead.
  c.selected = controller_.isSelected(lead->id);
  c.actionId = lead->id;
  c.editable = !flow();
  // The row stands for several actions, so it offers no delete button; the header's button removes
  // the selected one.
  c.deletable = false;
  row->setContent(c);
  return row;
}

QString LanePanel::laneTitle(const QList<const Action*>& actions) {
  // Kept while the document's actions stay the same: a tap that selects refreshes every row, and
  // a lane of thousands of actions would join all their names again. The kept list holds the
  // actions' storage, so the same addresses are the same actions.
  const Project& p = controller_.project();
  if (!(titledActions_ == p.actions)) {
    titledActions_ = p.actions;
    // Titles of the former document go all at once, so lanes that no longer exist do not pile up.
    laneTitles_.clear();
  }
  const qint64 lane = actions.first()->layer;
  const auto kept = laneTitles_.constFind(lane);
  // Compares addresses and their order. A document list with equal contents in other storage
  // passes the test above but differs here, and the title is joined anew.
  if (kept != laneTitles_.cend() && kept->first == actions) return kept->second;
  QString title = joinedNames(actions);
  laneTitles_.insert(lane, {actions, title});
  return title;
}

// Works in four steps: group the actions by lane, fill a row or run for each lane in render order,
// retire the widgets left over, then bring the column into the new order. The grouped pointers
// lead into the document, which must stay unchanged until the rows are filled.
QList<LanePanelRow*> LanePanel::_laneRows(bool bar) {
  const Project& p = controller_.project();
  const QList<qint64> lanes = p.renderLanes();
  QHash<qint64, QList<const Action*>> byLane;
  byLane.reserve(p.actions.size());
  for (const Action& a : p.actions) byLane[a.layer].append(&a);
  for (auto it = byLane.begin(); it != byLane.end(); ++it) {
    // Sorted by start angle; the stable sort keeps actions with equal starts in document order, so
    // names do not trade places between refreshes.
    std::stable_sort(it->begin(), it->end(), [](const Action* a, const Action* b) {
      return a->startAngle < b->startAngle;
    });
  }
  // The column's widgets in order: a row for each lane, but one run for each long stretch of
  // empty lanes, so that a document keeping thousands of them stays light.
  QList<QWidget*> order;
  qsizetype rowsUsed = 0, runsUsed = 0;
  // Widgets are reused by the order in which they are needed, not by lane: a row may show another
  // lane or another kind of content after a refresh, which is why the fillers set everything.
  const auto nextReuse = [](auto& list, qsizetype used) {
    return used < list.size() ? list[used] : nullptr;
  };
  for (qsizetype i = 0; i < lanes.size();) {
    const qint64 lane = lanes[i];
    const auto found = byLane.constFind(lane);
    if (found == byLane.cend()) {
      qsizetype end = i + 1;
      // A run takes in lanes with consecutive indices only, because EmptyLaneRun finds a lane by
      // adding an offset to the first. With lanes 5, 6 and 9 empty, the stretch ends after 6 and
      // lane 9 begins another.
      while (end < lanes.size() && !byLane.contains(lanes[end]) && lanes[end] == lanes[end - 1] + 1)
        ++end;
      if (end - i >= kLongEmptyRun) {
        EmptyLaneRun* run = nextReuse(runs_, runsUsed);
        if (!run) {
          // Given the column's own spacing, so lanes inside a run sit as far apart as separate
          // rows do.
          run = new EmptyLaneRun(rowsColumn_->spacing());
          connect(run, &EmptyLaneRun::chipTapped, this, [this](qint64 lane, QPoint corner) {
            guarded(this, [&] { showLaneSlotMenu(this, controller_, corner, lane); });
          });
          runs_.append(run);
        }
        std::vector<qint64> slotCounts;
        slotCounts.reserve(static_cast<size_t>(end - i));
        // One count per lane of the stretch, in the same order, since the run looks them up by its
        // own index.
        for (qsizetype k = i; k < end; ++k) slotCounts.push_back(p.slotsOf(lanes[k]));
        run->setLanes(static_cast<int>(i), lane, std::move(slotCounts));
        ++runsUsed;
        order.append(run);
        i = end;
        // A shorter stretch does not get here: it falls through and its first lane becomes an
        // ordinary row, then the next lane is looked at in turn.
        continue;
      }
    }
    LanePanelRow* reuse = nextReuse(rows_, rowsUsed);
    const int position = static_cast<int>(i);
    LanePanelRow* row = nullptr;
    if (found == byLane.cend()) {
      row = _emptyLaneRow(position, lane, reuse);
    } else if (found->size() == 1) {
      row = _actionRow(*found->first(), position, bar, reuse);
    } else {
      // Two or more actions share one row, with the title taken from the store so that a mere
      // change of selection does not join it again.
      row = laneRow(*found, laneTitle(*found), position, bar, reuse);
    }
    if (!reuse) rows_.append(row);
    ++rowsUsed;
    order.append(row);
    ++i;
  }
  // Rows and runs that are gone: the tap that removed the lane may still be on its way through
  // one of them, so they go later.
  const auto retire = [&](auto& list, qsizetype used) {
    // Widgets were used from the front of the list, so the ones left over are at its end.
    while (list.size() > used) {
      QWidget* gone = list.takeLast();
      rowsColumn_->removeWidget(gone);
      gone->hide();
      gone->deleteLater();
    }
  };
  retire(rows_, rowsUsed);
  retire(runs_, runsUsed);
  // The column follows the order, put together again from where it first differs.
  int same = 0;
  // Counts the leading widgets that are already in place. If the column holds A, B, D and the
  // order is A, B, C, the count is 2 and only what follows is taken out and added again. Taking an
  // item out deletes the layout's item, not the widget.
  while (same < rowsColumn_->count() && same < order.size() &&
         rowsColumn_->itemAt(same)->widget() == order[same]) {
    ++same;
  }
  while (rowsColumn_->count() > same) delete rowsColumn_->takeAt(same);
  // A widget added to a shown column shows itself later, and each such show lays the whole
  // column out again: many go into a hidden column that is shown once they are all in.
  QWidget* column = rowsColumn_->parentWidget();
  // A single addition is not worth hiding the column for, and a column that is not visible must
  // not be shown by this.
  const bool batch = order.size() - same > 1 && column->isVisible();
  if (batch) column->hide();
  for (qsizetype k = same; k < order.size(); ++k) rowsColumn_->addWidget(order[k]);
  if (batch) column->show();
  // Holds the rows but not the runs, so long stretches of empty lanes do not appear in it.
  return rows_;
}

QList<OptionRow*> LanePanel::_displayOptions(bool bar) {
  const Project& p = controller_.project();
  const ViewState& vs = p.viewState;
  AppController& c = controller_;
  // The units are read when the tap comes, so that nothing else in them is set back.
  const auto setWrap = [&c](bool v) {
    // copyWith replaces the one field named and carries the others over.
    c.setUnits(c.project().units.copyWith({.autoSplitWrap = v}));
  };
  struct Option {
    QString label;
    bool value;
    std::function<void(bool)> setter;
  };
  QList<Option> shown;
  // The bar view has its own list; the circular and the flowchart view both get the other one.
  if (bar) {
    shown = {
        {QStringLiteral("时间轴 / 相位双刻度"), vs.showRuler,
         [&c](bool v) { c.setViewFlag({.showRuler = v}); }},
        {QStringLiteral("依赖箭头 FS / SS"), vs.showDeps,
         [&c](bool v) { c.setViewFlag({.showDeps = v}); }},
        {QStringLiteral("跨循环片段标记"), p.units.autoSplitWrap, setWrap},
        {QStringLiteral("相位分区标注"), vs.showPhaseBands,
         [&c](bool v) { c.setViewFlag({.showPhaseBands = v}); }},
    };
  } else {
    shown = {
        {QStringLiteral("同心圆环背景"), vs.showRingBg,
         [&c](bool v) { c.setViewFlag({.showRingBg = v}); }},
        {QStringLiteral("顺序箭头（FS / SS）"), vs.showDeps,
         [&c](bool v) { c.setViewFlag({.showDeps = v}); }},
        {QStringLiteral("层半径标注"), vs.showLayerLabels,
         [&c](bool v) { c.setViewFlag({.showLayerLabels = v}); }},
        {QStringLiteral("跨循环高亮"), p.units.autoSplitWrap, setWrap},
    };
  }
  // Filled by position, so a row takes over a new label and setter when the view changes.
  for (qsizetype i = 0; i < shown.size(); ++i)
    options_[i]->setOption(shown[i].label, shown[i].value, shown[i].setter);
  return options_;
}

QList<StationLoadRow*> LanePanel::_stationLoads() {
  const Project& p = controller_.project();
  // Plain sums: overlapping actions of one station both count, so a load may pass 100 %.
  QHash<QString, double> totals;
  // Summed in one pass over the actions. An angle under an id that no station has stays in the
  // table and is not shown.
  for (const Action& a : p.actions) totals[a.stationId] += a.durationAngle;
  for (qsizetype i = 0; i < p.stations.size(); ++i) {
    const Station& s = p.stations[i];
    const double total = totals.value(s.id, 0.0);
    // The index moves by one and rows are added as soon as they run out, so equality is enough to
    // detect a missing row.
    if (i == loads_.size()) {
      auto* row = new StationLoadRow;
      loadsColumn_->addWidget(row);
      loads_.append(row);
    }
    // Dividing by 3.6 turns degrees of a full circle into percent: 90° is 25 %. A total of 450°
    // reads as 125 %, while the bar's fraction is clamped to 1 and stays full.
    loads_[i]->setLoad(s.id + QStringLiteral("  ") + s.name,
                       degrees(total) + QStringLiteral(" · ") + numfmt::fixedQ(total / 3.6, 1) +
                           QStringLiteral("%"),
                       std::clamp(total / 360.0, 0.0, 1.0));
  }
  // Rows of stations that are gone leave the layout and are hidden at once; the deletion waits for
  // the event loop, as with the lane rows.
  while (loads_.size() > p.stations.size()) {
    StationLoadRow* gone = loads_.takeLast();
    loadsColumn_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  return loads_;
}

}  // namespace ui
