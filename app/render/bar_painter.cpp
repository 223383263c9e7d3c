// The bar view's painter: one frame of drawing from a fresh BarLayout, see bar_painter.h.
#include "render/bar_painter.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

#include "layout/bar_layout.h"
#include "layout/dep_routes.h"
#include "model/units.h"
#include "render/colors.h"
#include "util/label_colors.h"
#include "render/paint_util.h"
#include "render/raster/frame_share.h"
#include "render/raster/line_raster.h"
#include "util/number_format.h"

using render::HAlign;

namespace {

// The view's horizontal bands, top to bottom.
constexpr double kGuideLabelY = 74;
constexpr double kGuideTop = 84;
constexpr double kBandTop = 92;
constexpr double kBandBottom = 124;
constexpr double kBandNameY = 108;
constexpr double kPhaseLabelY = 136;
constexpr double kTimeLabelY = 150;
constexpr double kRulerY = 164;
constexpr double kMinorTickEnd = 178;
constexpr double kMajorTickEnd = 192;
constexpr double kBoundaryTop = 192;

constexpr double kPlotLeft = BarLayout::kPlotLeft;
constexpr double kLaneLeft = 20;       // zebra bands and the drop highlight
constexpr double kCaptionRight = 198;  // right edge of the ruler captions
constexpr double kHeaderX = 60;        // names block and station line
constexpr double kHeaderWidth = 142;
constexpr double kSingleLaneBand = 36;  // a single-slot lane's band, whatever the pitch

constexpr int kRulerSteps = 24;  // ticks every 15° from 0° to 360°
constexpr double kRulerStep = 15;

// The dashes of SS, FF and SF arrows, as the SVG export draws them: 6 on, 4 off.
constexpr double kDashOn = 6;
constexpr double kDashPeriod = 10;

constexpr double kChipHeight = 14;
constexpr double kChipPx = 8.5;
constexpr int kChipWeight = 600;

constexpr quint32 kWhite = 0xFFFFFFFF;

// Where a chip may go, tried in this order, in units of its width (first) and of 17 pixels.
struct ChipTry {
  int widths;  // -1, 0 or 1 times (width + 6)
  int rows;    // times 17
};
constexpr ChipTry kChipTries[] = {{0, 0}, {0, -1}, {0, 1},  {0, -2},  {0, 2}, {0, -3}, {0, 3},
                                  {1, 0}, {-1, 0}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};

}  // namespace

// The dependency layer worked out: every route with what its drawing needs, and every chip at
// the place it took. It does not depend on where a painter draws, so a frame's strips share it.
struct BarDepsPlan {
  struct Route {
    QPolygonF line;
    QRectF bounds;
    QPointF tip;
    QPointF dir;
    quint32 type;  // the type colour
    bool fs;       // drawn solid; the other types dashed
    bool critical;
    bool selected;
  };
  struct Chip {
    QRectF rect;
    QString text;
    QColor color;
  };
  // Made first: the routes, all a strip needs to draw the lines.
  QList<BarDepRoute> built;
  std::vector<Route> routes;
  // Made next: the chips, placed over all the routes.
  std::vector<Chip> chips;
};

// The label masks a frame's strips make together: the frame's transform and image, and the
// bars handed out in chunks (stage 0; the plan itself holds nothing).
struct BarLabelsPlan {};
struct BarPainter::Labels : render::LabelFrame {
  render::FrameShare<BarLabelsPlan> share{QSizeF()};
};

namespace {

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
         Qt::PenJoinStyle join = Qt::MiterJoin) {
  return QPen(QBrush(color), width, Qt::SolidLine, cap, join);
}

}  // namespace

// One paint of the bar view: the layout, the fonts and the visible area, then the layers in
// their order.
class BarFrame {
 public:
  BarFrame(const BarPainter& in, QPainter& p, QSizeF size)
      : in_(in),
        t_(in.tokens_),
        p_(p),
        size_(size),
        layoutOwner_(layoutFor(in, size)),
        layout_(*layoutOwner_),
        text_(p),
        visible_(render::visibleArea(p)),
        lines_(render::LineRaster::forPainter(p)) {}

  void run() {
    const ViewState& view = in_.project_.viewState;
    if (view.showPhaseBands) phaseBands();
    if (in_.drag_.dropLane && layout_.laneIndexOf(*in_.drag_.dropLane) >= 0) dropLane();
    if (view.showRuler) ruler();
    boundaries();
    rows();
    if (view.showDeps) deps();
    besideLabels();
    if (in_.drag_.guideAngle) guide();
  }

 private:
  double xFor(double angle) const { return layout_.xFor(angle); }
  double plotRight() const { return layout_.plotRight(); }

  bool seen(const QRectF& r, double margin = 2) const {
    return r.adjusted(-margin, -margin, margin, margin).intersects(visible_);
  }
  bool rowsSeen(double top, double bottom) const {
    return bottom >= visible_.top() && top <= visible_.bottom();
  }

  // Through the line raster where it draws (see line_raster.h for why). A radius past half the
  // width or height makes Qt's corners elliptical; those stay with Qt.
  void fillRounded(const QRectF& r, double radius, const QColor& color) {
    if (lines_ && radius <= r.width() / 2 && radius <= r.height() / 2) {
      lines_->fillRoundedRect(r, radius, color);
      return;
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawRoundedRect(r, radius, radius);
  }
  void strokeRounded(const QRectF& r, double radius, const QPen& stroke) {
    p_.setPen(stroke);
    p_.setBrush(Qt::NoBrush);
    p_.drawRoundedRect(r, radius, radius);
  }

  // A rounded rectangle's outline, through the line raster where it can draw.
  void outlineRounded(const QRectF& r, double radius, const QColor& color, double width) {
    if (lines_ && width > 0) {
      lines_->stroke(render::roundedRectOutline(r, radius), width, color);
      return;
    }
    strokeRounded(r, radius, pen(color, width));
  }

  // A line drawn with a flat-ended solid pen. Where the line raster draws, a level or upright one
  // is the rectangle it covers, filled there.
  void line(QPointF a, QPointF b, const QPen& stroke) {
    const double w = stroke.widthF();
    if (lines_ && (a.x() == b.x() || a.y() == b.y()) && a != b && render::flatSolidPen(stroke)) {
      const QRectF r = a.y() == b.y() ? QRectF(QPointF(std::min(a.x(), b.x()), a.y() - w / 2),
                                               QPointF(std::max(a.x(), b.x()), a.y() + w / 2))
                                      : QRectF(QPointF(a.x() - w / 2, std::min(a.y(), b.y())),
                                               QPointF(a.x() + w / 2, std::max(a.y(), b.y())));
      lines_->fillRoundedRect(r, 0, stroke.color());
      return;
    }
    p_.setPen(stroke);
    p_.drawLine(a, b);
  }

  // Dashes of 6 every 12, measured from a, the last cut at b.
  void dashedLine(QPointF a, QPointF b, const QPen& stroke) {
    const QPainterPath dashes = render::dashPolyline(QPolygonF{a, b}, 6, 12, visible_);
    if (dashes.isEmpty()) return;
    if (lines_ && (a.x() == b.x() || a.y() == b.y())) {
      for (const QPolygonF& dash : dashes.toSubpathPolygons()) {
        if (dash.size() == 2) line(dash[0], dash[1], stroke);
      }
      return;
    }
    p_.strokePath(dashes, stroke);
  }

  // One line of 10 px, cut with "…" to the width; nothing when that leaves no room.
  void textMax(const QString& text, QPointF at, const QColor& color, double maxWidth) {
    if (maxWidth <= 4) return;
    text_.draw(p_, text_.elided(text, 10, 400, maxWidth), at, color, 10, 400);
  }
  // One line of 11 px, weight 600, cut to the width and centred both ways.
  void textClipped(const QString& text, QPointF centre, const QColor& color, double maxWidth) {
    if (maxWidth <= 4) return;
    text_.draw(p_, text_.elided(text, 11, 600, maxWidth), centre, color, 11, 600, HAlign::center);
  }

  // --- Phase bands, drop lane, ruler, boundaries ------------------------------------------------

  void phaseBands() {
    for (const PhaseZone& zone : in_.project_.phaseZones) {
      if (!(zone.endAngle > zone.startAngle)) continue;
      const double x0 = xFor(zone.startAngle);
      const double w = std::max(xFor(zone.endAngle) - x0, 2.0);
      const QRectF band(x0, kBandTop, w, kBandBottom - kBandTop);
      fillRounded(band, 6, render::atOpacity(t_.accent, 0.08));
      strokeRounded(band, 6, pen(render::opaque(t_.borderStrong), 0));
      if (w > 26) {
        textClipped(zone.name, {x0 + w / 2, kBandNameY}, render::opaque(t_.textMuted), w - 10);
      }
      if (zone.endAngle > 360) {
        const QRectF past(QPointF(kPlotLeft, kBandTop),
                          QPointF(xFor(zone.endAngle - 360), kBandBottom));
        fillRounded(past, 6, render::atOpacity(t_.accent, 0.08));
      }
    }
  }

  void dropLane() {
    const qint64 lane = *in_.drag_.dropLane;
    const quint32 c = in_.drag_.dropValid ? t_.accent : t_.danger;
    const double top = layout_.yForLane(lane) - 8;
    const QRectF r(QPointF(kLaneLeft, top),
                   QPointF(plotRight(), top + layout_.slotsOf(lane) * layout_.pitch()));
    fillRounded(r, 10, render::atOpacity(c, 0.12));
    strokeRounded(r, 10, pen(render::atOpacity(c, 0.8), 1.4));
  }

  void ruler() {
    const UnitSettings& units = in_.project_.units;
    line(QPointF(kPlotLeft, kRulerY), QPointF(plotRight(), kRulerY),
         pen(render::opaque(t_.borderStrong), 1));
    // Whole steps counted by an integer: a sum of 15s would drift, and the labels read the step.
    for (int i = 0; i <= kRulerSteps; ++i) {
      const double angle = i * kRulerStep;
      const double x = xFor(angle);
      const bool major = i % 2 == 0;
      line(QPointF(x, kRulerY), QPointF(x, major ? kMajorTickEnd : kMinorTickEnd),
           pen(render::opaque(major ? t_.borderStrong : t_.border), 1));
      if (i % 4 != 0) continue;
      text_.draw(p_, pfmt(units, angle, 0), {x, kPhaseLabelY}, render::opaque(t_.accent), 10, 400,
                 HAlign::center);
      text_.draw(
          p_, render::tickTimeText(units.timeUnit, angle / 360.0 * in_.project_.cycle.durationMs),
          {x, kTimeLabelY}, render::opaque(t_.textMuted), 10, 400, HAlign::center);
    }
    const bool percent = units.phaseUnit == PhaseUnit::percent;
    text_.draw(p_,
               QStringLiteral("相位 / ") + (percent ? QStringLiteral("%") : QStringLiteral("°")),
               {kCaptionRight, kPhaseLabelY}, render::opaque(t_.accent), 10, 400, HAlign::right);
    text_.draw(p_, QStringLiteral("时间 / ") + timeUnitSuffix(units.timeUnit),
               {kCaptionRight, kTimeLabelY}, render::opaque(t_.textMuted), 10, 400, HAlign::right);
  }

  void boundaries() {
    const double bottom = layout_.plotBottom() - 4;
    for (const auto& [angle, colour] : {std::pair{0.0, t_.success}, std::pair{360.0, t_.warning}}) {
      const double x = xFor(angle);
      dashedLine({x, kBoundaryTop}, {x, bottom}, pen(render::atOpacity(colour, 0.7), 1.4));
    }
  }

  // --- Lanes and bars ---------------------------------------------------------------------------

  void rows() {
    const QList<qint64>& lanes = layout_.lanes();
    // The drawing order runs lane by lane, so each lane's bars are one stretch of it.
    std::vector<std::vector<const Action*>> byLane(static_cast<size_t>(lanes.size()));
    for (const Action* a : layout_.drawOrder()) {
      const int k = layout_.laneIndexOf(a->layer);
      if (k >= 0) byLane[static_cast<size_t>(k)].push_back(a);
    }
    const double pitch = layout_.pitch();
    for (qsizetype i = 0; i < lanes.size(); ++i) {
      const qint64 lane = lanes[i];
      const double top = layout_.yForLane(lane);
      const int n = static_cast<int>(layout_.slotsOf(lane));
      const double h = n * pitch;
      const double band = n == 1 ? kSingleLaneBand : h;
      // Everything of a lane lies between its band's top and a little below its last row.
      if (!rowsSeen(top - 10, top + std::max(band, h) + 16)) continue;
      const std::vector<const Action*>& actions = byLane[static_cast<size_t>(i)];

      if (i % 2 == 0) {
        fillRounded(QRectF(QPointF(kLaneLeft, top - 8), QPointF(plotRight(), top - 8 + band)), 10,
                    render::atOpacity(t_.card, 0.5));
      }
      for (int j = 1; j < n; ++j) {
        const double y = top - 8 + j * pitch;
        dashedLine({kPlotLeft, y}, {plotRight(), y},
                   pen(render::atOpacity(t_.borderStrong, 0.5), 1));
      }
      const double headerTop = n == 1 ? top : top + h / 2 - 18;
      // The header (badge, names and station line) keeps between the badge's left edge and the
      // names' width: a part of the frame beside it (a bar repainted after a tap) skips joining
      // the names of the lane.
      if (visible_.right() >= 32 - 8 && visible_.left() <= kHeaderX + kHeaderWidth + 8) {
        laneHeader(static_cast<int>(i), actions, n, headerTop, top + h - headerTop);
      }
      const double s = top + band - 4;
      line(QPointF(kPlotLeft, s), QPointF(plotRight(), s),
           pen(render::atOpacity(t_.borderStrong, 0.6), 1));
      // A row's duration tags share one place at its right end, so only an action alone in its
      // row gets one; two of them would print over each other into a wrong number.
      int perSlot[5] = {0, 0, 0, 0, 0};
      for (const Action* a : actions) ++perSlot[std::clamp(layout_.slotOf(*a), 0, 4)];
      for (const Action* a : actions) bar(*a, perSlot[std::clamp(layout_.slotOf(*a), 0, 4)] == 1);
    }
  }

  // y is the header's top; room the height from there to the bottom of the lane.
  void laneHeader(int position, const std::vector<const Action*>& actions, int n, double y,
                  double room) {
    const quint32 badge = actions.empty() ? t_.accent : actions.front()->color;
    fillRounded(QRectF(QPointF(32, y + 8), QPointF(50, y + 26)), 5, toQColor(badge));
    text_.draw(p_, QString::number(position + 1), {41, y + 17}, render::opaque(t_.onBadge), 10, 700,
               HAlign::center);
    if (actions.empty()) return;

    QStringList names;
    names.reserve(static_cast<qsizetype>(actions.size()));
    for (const Action* a : actions) names.append(a->id + QLatin1Char(' ') + a->name);
    const QString joined = names.join(QStringLiteral(" ／ "));
    // The line height of the block decides how many lines a multi-slot lane has room for. Its
    // header starts half way down the lane, so the room is what is left below that, not the
    // lane's whole height: a long block would otherwise run on into the next lane.
    const double lineHeight = joined.isEmpty() ? 14 : text_.height(11, 600);
    const int allowed =
        n == 1
            ? 2
            : std::clamp(static_cast<int>(std::floor((room - lineHeight - 8) / lineHeight)), 2, 40);
    const render::WrappedText block = text_.wrap(joined, 11, 600, kHeaderWidth, allowed);
    text_.drawWrapped(p_, block, {kHeaderX, y + 2}, render::opaque(t_.text), 11, 600);

    const Action& first = *actions.front();
    const Station* station = in_.project_.stationById(first.stationId);
    QString line = (station != nullptr ? station->name : first.stationId) + QStringLiteral(" · ") +
                   first.driver;
    if (actions.size() >= 2) {
      line += QStringLiteral(" · 共 ") + QString::number(actions.size()) + QStringLiteral(" 个");
    }
    // The station line starts 2 below the names block: centred there, its upper half would lie
    // over the block's last line. A single-slot lane keeps it at 32 while the block is one line.
    // It is left out where it would not end inside the lane.
    const double half = text_.height(10, 400) / 2;
    const double below = y + 2 + block.height() + 2 + half;
    const double centre = n == 1 ? std::max(y + 32, below) : below;
    if (centre + half <= y + room) {
      textMax(line, {kHeaderX, centre}, render::opaque(t_.textFaint), kHeaderWidth);
    }
  }

  void handle(QPointF c) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(render::opaque(t_.accent));
    p_.drawEllipse(c, 6, 6);
    p_.setPen(pen(render::opaque(kWhite), 2));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(c, 6, 6);
  }

  static QString labelOf(const Project& project, const Action& a) {
    return a.name + QStringLiteral("  ") +
           tfmt(project.units, a.durationAngle / 360.0 * project.cycle.durationMs);
  }

  // Where a bar's label starts and in which weight: inside the bar (700) when it fits, else
  // beside it (600), to its left near the plot's end; none where it lies outside `visible`.
  struct Label {
    double x;
    int weight;
  };
  static std::optional<Label> placeLabel(const BarLayout& layout, const QString& label,
                                         const QRectF& r, render::TextKit& text,
                                         const QRectF& visible) {
    const auto seenIn = [&](const QRectF& box) {
      return box.adjusted(-2, -2, 2, 2).intersects(visible);
    };
    // A bar narrower than the label's margins cannot hold it, whatever its width: measuring it
    // in the weight it would have inside costs as much as shaping it (thousands of distinct
    // labels on a first frame).
    const double inside = r.width() >= 20 ? text.width(label, 11, 700) : 0;
    if (r.width() >= inside + 20) {
      if (!seenIn(QRectF(r.left() + 10, r.top(), inside, r.height()))) return std::nullopt;
      return Label{r.left() + 10, 700};
    }
    if (r.right() + 190 > layout.plotRight()) {
      const double w = text.width(label, 11, 600);
      const double x = r.left() - 10 - w;
      if (!seenIn(QRectF(x, r.top(), w, r.height()))) return std::nullopt;
      return Label{x, 600};
    }
    // Right of the bar, a label that starts in view is seen whatever its width, which then needs
    // no measuring: the draw shapes it once.
    const double x = r.right() + 10;
    const bool startsInView = x > visible.left() - 2 && x < visible.right() + 2;
    if (!(startsInView ? seenIn(QRectF(x, r.top(), 0, r.height()))
                       : seenIn(QRectF(x, r.top(), text.width(label, 11, 600), r.height())))) {
      return std::nullopt;
    }
    return Label{x, 600};
  }

  // Whether placeLabel, for a bar too narrow to hold its label, gives none whatever the label's
  // width: one beside the bar that starts past the right of the view, or that ends before its
  // left. A frame cut into columns then makes and measures the label only where it may be seen.
  bool labelMissesView(const QRectF& r) const {
    if (r.width() >= 20) return false;
    // As placeLabel's boxes are grown by 2 for the test against the view.
    if (r.right() + 190 > layout_.plotRight()) return r.left() - 10 + 2 < visible_.left();
    return r.right() + 10 - 2 > visible_.right();
  }

  // The masks of the labels in the frame, made before its strips start and shared out over the
  // painting threads (see BarPainter::shareLabels): bars in view, as bar() culls them, and their
  // labels where they lie in the frame. The strips find them kept.
  static void prepareLabels(const BarPainter& in, const BarLayout& layout, QPaintDevice* device) {
    BarPainter::Labels& labels = *in.labels_;
    const std::vector<const Action*>& order = layout.drawOrder();
    labels.share.make(
        [&](BarLabelsPlan&, int stage) { return stage == 0 ? order.size() : size_t{0}; },
        [&](BarLabelsPlan&, int, size_t begin, size_t end) {
          // Each thread measures with fonts of its own.
          render::TextKit text(device);
          for (size_t i = begin; i < end; ++i) {
            const Action& a = *order[i];
            const QRectF r = render::toQt(layout.rectFor(a));
            if (r.bottom() + 10 < labels.visible.top() || r.top() - 10 > labels.visible.bottom()) {
              continue;
            }
            const QString label = labelOf(in.project_, a);
            if (const std::optional<Label> l = placeLabel(layout, label, r, text, labels.visible)) {
              text.prepare(labels.toDevice, labels.pixels, labels.dpmX, labels.dpmY, label,
                           {l->x, r.center().y()}, 11, l->weight);
            }
          }
        });
  }

  void bar(const Action& a, bool tagged) {
    const QRectF r = render::toQt(layout_.rectFor(a));
    const double mid = r.center().y();
    // Everything of a bar (shadow, handles, its texts centred on its middle) keeps within a few
    // pixels of its rows, so a bar whose rows are out of view costs no text measuring.
    if (!rowsSeen(r.top() - 10, r.bottom() + 10)) return;
    if (seen(r, 8)) {
      const bool selected = in_.selectedIds_.contains(a.id);
      fillRounded(r.translated(1.5, 2), 3, render::atOpacity(t_.shadow, t_.shadowAlpha));
      fillRounded(r, 3, render::atOpacity(a.color, 0.92));
      outlineRounded(r, 3, render::atOpacity(t_.outline, selected ? 0.9 : 0.25), 1);
      if (in_.criticalIds_.contains(a.id)) outlineRounded(r, 3, render::opaque(t_.critical), 2);
      if (selected) {
        handle({r.left(), mid});
        handle({r.right(), mid});
      }
    }

    if (a.startAngle + a.durationAngle > 360.0001 && in_.project_.units.autoSplitWrap) {
      const double e = a.startAngle + a.durationAngle - 360;
      const double xw = xFor(e);
      fillRounded(QRectF(kPlotLeft, r.top(), std::max(xw - kPlotLeft, 2.0), r.height()), 3,
                  render::atOpacity(a.color, t_.wrapAlpha));
      const QString wrapText =
          QStringLiteral("跨循环延续 ") + numfmt::fixedQ(e, 0) + QStringLiteral("°");
      if (seen(QRectF(xw + 18, r.top(), text_.width(wrapText, 10, 400), r.height()))) {
        text_.draw(p_, wrapText, {xw + 18, mid}, render::opaque(t_.warning), 10, 400);
      }
    }

    if (!labelMissesView(r)) {
      const QString label = labelOf(in_.project_, a);
      if (const std::optional<Label> l = placeLabel(layout_, label, r, text_, visible_)) {
        if (l->weight == 700) {
          text_.draw(p_, label, {l->x, mid}, render::opaque(t_.onAction), 11, 700);
        } else {
          // Beside the bar it is drawn after the arrows and chips, over them (see besideLabels),
          // in a shade of the bar's colour that reads on the lane behind it.
          const quint32 behind = laneBackground(a.layer);
          beside_.push_back({label, QPointF(l->x, mid), labelcolors::readableOn(a.color, behind),
                             behind});
        }
      }
    }

    if (!tagged) return;
    const QString tag =
        QStringLiteral("Δ") + numfmt::fixedQ(a.durationAngle, 0) + QStringLiteral("°");
    const double tagWidth = text_.width(tag, 10, 400);
    if (seen(QRectF(plotRight() - 4 - tagWidth, r.top(), tagWidth, r.height()))) {
      text_.draw(p_, tag, {plotRight() - 4, mid}, render::opaque(t_.textFaint), 10, 400,
                 HAlign::right);
    }
  }

  // What lies behind a label beside a bar: the lane's zebra band over the canvas in the lanes
  // that have one, else the canvas.
  quint32 laneBackground(qint64 lane) const {
    const int k = layout_.laneIndexOf(lane);
    if (k >= 0 && k % 2 == 0) return labelcolors::over(render::atOpacity(t_.card, 0.5).rgba(), t_.canvas);
    return t_.canvas | 0xFF000000u;
  }

  // The labels beside their bars, over everything but the drag guide: each on a plate of what
  // lies behind it, so that no arrow, chip or other text runs through it.
  void besideLabels() {
    const double h = text_.height(11, 600);
    for (const Beside& b : beside_) {
      const double w = text_.width(b.text, 11, 600);
      const QRectF plate(b.at.x() - 2, b.at.y() - h / 2, w + 4, h);
      if (!seen(plate)) continue;
      fillRounded(plate, 2, toQColor(b.behind));
      text_.draw(p_, b.text, b.at, toQColor(b.color), 11, 600);
    }
  }

  // --- Dependencies -----------------------------------------------------------------------------

  void arrow(QPointF tip, QPointF dir, const QColor& color) {
    const QPointF base = tip - 6.5 * dir;
    const QPointF normal(-dir.y(), dir.x());
    if (lines_) {
      lines_->fillTriangle(tip, base + 3.25 * normal, base - 3.25 * normal, color);
      return;
    }
    const QPointF points[] = {tip, base + 3.25 * normal, base - 3.25 * normal};
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawPolygon(points, 3);
  }

  // The routes in their order and the chips placed after them, each chip at the first of its
  // candidate places that is clear of the chips before it; one with no clear place stays at
  // its anchor.
  // The plan's stage: 0 the routes, 1 the chips placed along them.
  static void planDeps(const BarPainter& in, const BarLayout& layout, render::TextKit& text,
                       BarDepsPlan& plan, int stage) {
    const Tokens& t = in.tokens_;
    if (stage == 0) {
      plan.built = buildBarDepRoutes(in.project_, layout);
      plan.routes.reserve(static_cast<size_t>(plan.built.size()));
      for (const BarDepRoute& route : plan.built) {
        const QString key = route.key();
        const bool selected = in.drag_.selectedDep && *in.drag_.selectedDep == key;
        const quint32 type = route.dep.type == DepType::fs ? t.depFs : t.depSs;
        QPolygonF line = render::toQPolygon(route.points);
        const QRectF bounds = line.boundingRect();
        plan.routes.push_back({std::move(line), bounds, render::toQt(route.tip),
                               render::toQt(route.tipDir), type, route.dep.type == DepType::fs,
                               in.criticalDeps_.contains(key), selected});
      }
      return;
    }
    plan.chips.reserve(plan.routes.size());
    render::PlacedBoxes placed;
    // The labels beside bars, which are drawn over the chips: a chip keeps off them.
    render::PlacedBoxes labels;
    if (!plan.built.isEmpty()) {
      const QRectF everywhere(-1e9, -1e9, 2e9, 2e9);
      const double h = text.height(11, 600);
      for (const Action* a : layout.drawOrder()) {
        const QRectF r = render::toQt(layout.rectFor(*a));
        if (r.width() >= 20 && r.width() >= text.width(labelOf(in.project_, *a), 11, 700) + 20)
          continue;
        const QString label = labelOf(in.project_, *a);
        if (const std::optional<Label> l = placeLabel(layout, label, r, text, everywhere)) {
          labels.add(QRectF(l->x - 2, r.center().y() - h / 2, text.width(label, 11, 600) + 4, h));
        }
      }
    }
    for (qsizetype i = 0; i < plan.built.size(); ++i) {
      const BarDepRoute& route = plan.built[i];
      const BarDepsPlan::Route& drawn = plan.routes[static_cast<size_t>(i)];
      const QString chip = render::depTypeText(route.dep.type, route.dep.offsetAngle);
      const double cw = text.width(chip, kChipPx, kChipWeight) + 12;
      const QPointF anchor = route.runLength >= route.chipGap + cw
                                 ? render::toQt(route.labelPos)
                                 : render::toQt(route.altLabelAnchor) + QPointF(cw / 2, 0);
      const QRectF home(anchor.x() - cw / 2, anchor.y() - kChipHeight / 2, cw, kChipHeight);
      QRectF taken = home;
      for (const ChipTry& c : kChipTries) {
        const QRectF r = home.translated(c.widths * (cw + 6), c.rows * 17.0);
        if (!placed.collides(r, 1.5) && !labels.collides(r, 1.5)) {
          taken = r;
          break;
        }
      }
      placed.add(taken);
      plan.chips.push_back(
          {taken, chip, drawn.selected ? render::opaque(t.accent) : render::opaque(drawn.type)});
    }
  }

  // Arrows in their order, then the chips over all of them.
  void deps() {
    render::StagedPlan<BarDepsPlan> staged(in_.shared_.get(), size_);
    const auto make = [&](BarDepsPlan& plan, int stage) {
      planDeps(in_, layout_, text_, plan, stage);
    };
    const BarDepsPlan& plan = staged.upTo(0, make);
    for (const BarDepsPlan::Route& route : plan.routes) {
      if (!seen(route.bounds, 8)) continue;
      const QColor drawn = route.selected ? render::opaque(t_.accent) : render::opaque(route.type);
      const double width = route.selected ? 2 : route.critical ? 1.1 : 0.85;
      const QColor lineColor = route.selected ? drawn : render::atOpacity(route.type, 0.95);
      // SS, FF and SF lines are dashed as the SVG export dashes them, 6 on and 4 off from the
      // predecessor; the halo under a critical one stays whole.
      if (lines_) {
        if (route.critical) lines_->stroke(route.line, 5, render::atOpacity(route.type, 0.18));
        if (route.fs) {
          lines_->stroke(route.line, width, lineColor);
        } else {
          lines_->strokeDashed(route.line, kDashOn, kDashPeriod, width, lineColor);
        }
      } else {
        const QPainterPath path =
            route.fs ? render::visiblePolyline(route.line, visible_.adjusted(-6, -6, 6, 6))
                     : render::dashPolyline(route.line, kDashOn, kDashPeriod, visible_);
        if (route.critical) {
          p_.strokePath(render::visiblePolyline(route.line, visible_.adjusted(-6, -6, 6, 6)),
                        pen(render::atOpacity(route.type, 0.18), 5, Qt::RoundCap));
        }
        p_.strokePath(path, pen(lineColor, width, Qt::RoundCap));
      }
      // The head reaches 6.5 back from its tip and 3.25 to each side.
      if (seen(QRectF(route.tip - QPointF(7, 7), QSizeF(14, 14)))) {
        arrow(route.tip, route.dir, drawn);
      }
    }
    for (const BarDepsPlan::Chip& chip : staged.upTo(1, make).chips) {
      if (seen(chip.rect)) chipRect(chip);
    }
  }

  void chipRect(const BarDepsPlan::Chip& chip) {
    const QRectF& r = chip.rect;
    fillRounded(r, 5, render::opaque(t_.onBadge));
    outlineRounded(r, 5, chip.color, 1);
    text_.draw(p_, chip.text, {r.left() + 6, r.center().y()}, chip.color, kChipPx, kChipWeight);
  }

  // --- Guide ------------------------------------------------------------------------------------

  void guide() {
    const double g = *in_.drag_.guideAngle;
    const double x = xFor(std::clamp(g, 0.0, 360.0));
    dashedLine({x, kGuideTop}, {x, layout_.plotBottom() - 4}, pen(render::opaque(t_.accent), 1.4));
    text_.draw(p_, numfmt::fixedQ(g, 1) + QStringLiteral("°"), {x, kGuideLabelY},
               render::opaque(t_.accent), 11, 700, HAlign::center);
  }

  friend class BarPainter;

  const BarPainter& in_;
  const Tokens& t_;
  QPainter& p_;
  QSizeF size_;
  // The strips' shared layout where share() made one for this size, else one of its own: laying
  // out the rows of a large chart costs about half a millisecond.
  static std::shared_ptr<const BarLayout> layoutFor(const BarPainter& in, QSizeF size) {
    if (in.sharedLayout_ && in.shared_ && in.shared_->size() == size) return in.sharedLayout_;
    return std::make_shared<const BarLayout>(in.project_, geom::Size{size.width(), size.height()});
  }

  std::shared_ptr<const BarLayout> layoutOwner_;
  const BarLayout& layout_;
  render::TextKit text_;
  QRectF visible_;
  std::unique_ptr<render::LineRaster> lines_;  // none where the painter must draw them itself
  struct Beside {
    QString text;
    QPointF at;      // its left end, on the bar's middle
    quint32 color;   // of the text
    quint32 behind;  // of its plate
  };
  std::vector<Beside> beside_;
};

struct BarFrameKeep::Kept {
  Project project;  // its view state left out: no part of what is kept depends on it
  QSizeF size;
  Tokens tokens;
  IdSet criticalDeps;
  std::optional<QString> selectedDep;
  int dpi = 0;
  std::shared_ptr<render::FrameShare<BarDepsPlan>> share;
  std::shared_ptr<const BarLayout> layout;
};

BarFrameKeep::BarFrameKeep() = default;
BarFrameKeep::~BarFrameKeep() = default;

namespace {

Project withoutViewState(const Project& p) {
  Project out = p;
  out.viewState = ViewState{};
  return out;
}

int dpiOf(const QPaintDevice* device) { return device != nullptr ? device->logicalDpiY() : 0; }

}  // namespace

void BarPainter::share(QSizeF size, QPaintDevice* device, BarFrameKeep* keep) const {
  sharedDevice_ = device;
  if (keep != nullptr) {
    const Project document = withoutViewState(project_);
    const auto& k = keep->kept_;
    if (k && k->size == size && k->dpi == dpiOf(device) && k->tokens == tokens_ &&
        k->selectedDep == drag_.selectedDep && k->project == document &&
        k->criticalDeps == criticalDeps_) {
      shared_ = k->share;
      sharedLayout_ = k->layout;
      return;
    }
    shared_ = std::make_shared<render::FrameShare<BarDepsPlan>>(size);
    sharedLayout_ =
        std::make_shared<const BarLayout>(project_, geom::Size{size.width(), size.height()});
    keep->kept_ = std::make_unique<BarFrameKeep::Kept>(
        BarFrameKeep::Kept{document, size, tokens_, criticalDeps_, drag_.selectedDep,
                           dpiOf(device), shared_, sharedLayout_});
    return;
  }
  shared_ = std::make_shared<render::FrameShare<BarDepsPlan>>(size);
  sharedLayout_ =
      std::make_shared<const BarLayout>(project_, geom::Size{size.width(), size.height()});
}

std::optional<std::vector<QRectF>> BarPainter::selectionChange(const Project& before,
                                                               const Project& after, QSizeF size,
                                                               const BarFrameKeep* keep) {
  if (before.viewState.mode != ViewMode::bar) return std::nullopt;
  Project same = before;
  same.viewState.selectedIds = after.viewState.selectedIds;
  if (!(same == after)) return std::nullopt;
  // Past this many bars a repaint of the whole frame costs no more than the parts.
  constexpr qsizetype kMostBars = 64;
  IdSet was, now;
  for (const QString& id : before.viewState.selectedIds) was.insert(id);
  for (const QString& id : after.viewState.selectedIds) now.insert(id);
  IdSet changed;
  for (const QString& id : was) {
    if (!now.contains(id)) changed.insert(id);
  }
  for (const QString& id : now) {
    if (!was.contains(id)) changed.insert(id);
  }
  std::vector<QRectF> areas;
  if (changed.isEmpty()) return areas;
  if (changed.size() > kMostBars) return std::nullopt;
  std::shared_ptr<const BarLayout> layout;
  if (keep != nullptr && keep->kept_ && keep->kept_->size == size &&
      keep->kept_->project == withoutViewState(after)) {
    layout = keep->kept_->layout;
  } else {
    layout = std::make_shared<const BarLayout>(after, geom::Size{size.width(), size.height()});
  }
  for (const Action* a : layout->drawOrder()) {
    if (!changed.contains(a->id)) continue;
    if (static_cast<qsizetype>(areas.size()) >= kMostBars) return std::nullopt;
    // The end handles reach 7 past the bar's ends (a radius of 6 and half their 2-pixel ring),
    // the outlines 1 past its edges; a little more for the softened edge.
    areas.push_back(render::toQt(layout->rectFor(*a)).adjusted(-9, -9, 9, 9));
  }
  return areas;
}

std::vector<double> BarPainter::rowCosts(QSizeF size, const QTransform& toDevice, int rows) const {
  // About what a bar with its label took on a first frame, and a row of the rest (bands, lines,
  // the routes' share).
  constexpr double kBar = 30e-6;
  constexpr double kRow = 20e-6;
  // Rows inside a bar's reach cost next to nothing: a division there would cut the bar in two,
  // and both strips would lay its label.
  constexpr double kCovered = 1e-12;
  const size_t n = static_cast<size_t>(std::max(rows, 0));
  const std::shared_ptr<const BarLayout> layout =
      sharedLayout_ && shared_ && shared_->size() == size
          ? sharedLayout_
          : std::make_shared<const BarLayout>(project_, geom::Size{size.width(), size.height()});
  // A bar's drawing (its shadow, handles and the texts centred on it) keeps within 10 of its
  // rows, as the painter culls it: the rows from..to it reaches, and how many bars reach each.
  struct Reach {
    int from, to;
  };
  std::vector<Reach> reaches;
  reaches.reserve(layout->drawOrder().size());
  std::vector<int> starts(n + 1, 0);
  for (const Action* a : layout->drawOrder()) {
    const geom::Rect r = layout->rectFor(*a);
    const double top = toDevice.map(QPointF(0, r.top - 10)).y();
    const double bottom = toDevice.map(QPointF(0, r.bottom + 10)).y();
    if (!(bottom >= 0) || !(top < rows)) continue;
    const int from = static_cast<int>(std::max(std::floor(top), 0.0));
    const int to = static_cast<int>(std::min(std::ceil(bottom), double(rows - 1)));
    reaches.push_back({from, to});
    ++starts[static_cast<size_t>(from)];
    --starts[static_cast<size_t>(to) + 1];
  }
  std::vector<double> cost(n, kRow);
  int covering = 0;
  for (size_t y = 0; y < n; ++y) {
    covering += starts[y];
    if (covering > 0) cost[y] = kCovered;
  }
  // Each bar's cost on the first row below it that no bar reaches, where a division leaves it
  // whole above.
  std::vector<int> free(n + 1, rows);
  for (size_t y = n; y-- > 0;) free[y] = cost[y] == kCovered ? free[y + 1] : static_cast<int>(y);
  for (const Reach& r : reaches) {
    const int below = free[static_cast<size_t>(r.to)];
    if (below < rows) cost[static_cast<size_t>(below)] += kBar;
  }
  return cost;
}

void BarPainter::prepare() const {
  if (!shared_) return;
  const BarLayout& layout = *sharedLayout_;
  render::TextKit text(sharedDevice_);
  shared_->make([&](BarDepsPlan& plan, int stage) {
    BarFrame::planDeps(*this, layout, text, plan, stage);
  });
  if (labels_) BarFrame::prepareLabels(*this, layout, sharedDevice_);
}

void BarPainter::shareLabels(const QTransform& toDevice, const QImage& image) const {
  labels_ = shared_ ? render::labelFrameFor<Labels>(toDevice, image) : nullptr;
}

void BarPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  BarFrame(*this, painter, size).run();
  painter.restore();
}
