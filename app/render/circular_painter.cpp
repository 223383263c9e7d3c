// The circular view's painter: one frame of drawing from a fresh CircularLayout, see
// circular_painter.h.
#include "render/circular_painter.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "layout/angles.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "model/units.h"
#include "render/paint_util.h"
#include "render/raster/frame_share.h"
#include "render/raster/line_raster.h"
#include "util/number_format.h"

using render::HAlign;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInnerRadius = CircularLayout::kInnerRadius;

constexpr double kPhaseRingWidth = 16;
constexpr double kGuideFrom = 34;
constexpr int kTickSteps = 72;  // every 5° around the dial
constexpr double kTickStep = 5;
constexpr double kTimeLabelGap = 14;  // least distance of a time label outside its angle label
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lane labels sit at the first of these angles that no action of the lane covers.
constexpr double kLabelAngles[] = {270, 278, 262, 286, 254, 294, 246, 302, 238, 310};
// A dependency label tries these multiples of 14 pixels off its own radius, in this order.
constexpr int kLabelTries[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5};
constexpr double kLabelStep = 14;
constexpr double kLabelPx = 8.5;
constexpr double kLabelBoxHeight = 14.45;
// The dashes of SS, FF and SF routes, as the SVG export draws them: 7 on, 5 off.
constexpr double kDashOn = 7;
constexpr double kDashPeriod = 12;
// The widest a dependency label at radius r may be: most of its ring's circumference.
double labelWidthFor(double r) { return std::clamp(r * 2 * kPi * 0.9, 40.0, 200.0); }

constexpr quint32 kWhite = 0xFFFFFFFF;

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  return QPen(QBrush(color), width, Qt::SolidLine, cap, Qt::MiterJoin);
}

qsizetype codePoints(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++n) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return n;
}

// Whether the cycle angle a falls in the action's range, with half a degree to spare at each end.
bool inArc(const Action& action, double a) {
  const double m = std::fmod(a, 360.0);
  const double s = action.startAngle;
  const double e = s + action.durationAngle;
  if (e > 360) return m >= s - 0.5 || m <= e - 360 + 0.5;
  return s - 0.5 <= m && m <= e + 0.5;
}

double wrapAngle(double a) {
  const double m = std::fmod(a, 360.0);
  return m < 0 ? m + 360 : m;
}

}  // namespace

// The dependency layer worked out: every route with what its drawing needs, and every label at
// the radius it took. It does not depend on where a painter draws, so a frame's strips share it.
struct CircularDepsPlan {
  struct Route {
    // In `found`, which is never changed once made: a copy of the plan shares it, and with it
    // what its routes point to.
    const ArcDepRoute* route;
    // Its points as the route gives them, worked out once: the predecessor's end, the arc's
    // ends, the tip and the start of a radial arrow.
    QPointF p0, p1, p2, p3, q0;
    QRectF bounds;  // of everything the route draws, its arrow included
    quint32 type;   // the type colour
    bool fs;
    bool critical;
    bool selected;
  };
  struct Label {
    double radius;
    double angle;
    size_t route;
    QString type;  // the type as the label ends
    QColor color;
    QRectF bounds;  // holds the label at any turn and the widest its text may be cut to
  };
  QList<ArcDepRoute> found;   // the routes as laid out, which `routes` point into
  std::vector<Route> routes;  // made first: all a strip needs to draw the lines
  std::vector<Label> labels;  // made next, placed over all the routes
};

// The masks of a frame's labels, made by every thread of it together: the actions' labels first
// (stage 0), then the dependencies' (stage 1), once they are placed.
struct CircularLabelsPlan {
  // What was made for one label: nothing where it lies outside the frame.
  struct Made {
    render::TurnedMask mask;
    double boxWidth = 0;  // the width of the box a strip lays it for
  };
  std::vector<Made> actions;  // by the actions' order
  std::vector<Made> deps;     // by the dependency labels' order
};

struct CircularPainter::Labels : render::LabelFrame {
  QImage measured;  // a picture of the frame's resolution, which prepare() measures texts for
  render::FrameShare<CircularLabelsPlan> share{QSizeF()};
};

// One paint of the circular view: the layout, the fonts and the visible area, then the layers in
// their order.
class CircularFrame {
 public:
  CircularFrame(const CircularPainter& in, QPainter& p, QSizeF size)
      : in_(in),
        t_(in.tokens_),
        p_(p),
        size_(size),
        layout_(in.project_, geom::Size{size.width(), size.height()}),
        text_(p),
        visible_(render::visibleArea(p)),
        lines_(render::LineRaster::forPainter(p)),
        c_(render::toQt(layout_.center())),
        tickR_(layout_.tickR()),
        scale_(p.combinedTransform().m11()) {}

  void run() {
    const ViewState& view = in_.project_.viewState;
    disc();
    if (view.showRingBg) ringBackgrounds();
    hub();
    if (view.showPhaseBands) phaseRing();
    if (view.showLayerLabels) laneLabels();
    // The masks of the frame's labels, made before the strips started.
    if (sharesLabels()) made_ = &in_.labels_->share.plan();
    if (view.showDeps) deps();
    actions();
    if (in_.drag_.guideAngle) guide(*in_.drag_.guideAngle);
    startMarker();
    directionArrow();
    if (view.showRuler) ticks();
  }

 private:
  QPointF at(double r, double a) const { return render::toQt(polar(layout_.center(), r, a)); }
  // A dial angle (degrees clockwise from the top) as the image's: radians from the x axis
  // towards the y axis.
  static double screenAngle(double a) { return (a - 90) * kPi / 180; }

  bool seen(const QRectF& r, double margin = 2) const {
    return r.adjusted(-margin, -margin, margin, margin).intersects(visible_);
  }
  bool ringSeen(double rIn, double rOut) const {
    return render::annulusMeets(c_, rIn, rOut, visible_);
  }

  // The visible area grown by a pen's reach, for the clipped strokes.
  QRectF reach(double width) const {
    const double m = width / 2 + 2;
    return visible_.adjusted(-m, -m, m, m);
  }
  // An arc with a flat-ended pen, as a ring sector through the line raster where it can draw
  // (see line_raster.h for why). Elsewhere only the part in view is offset and filled.
  void strokeArc(double r, double a0, double a1, const QPen& stroke) {
    const double width = stroke.widthF();
    if (lines_ && render::flatSolidPen(stroke)) {
      if (a1 < a0) std::swap(a0, a1);
      lines_->fillSector(c_, std::max(r - width / 2, 0.0), r + width / 2, screenAngle(a0),
                         screenAngle(a1), 0, stroke.color());
      return;
    }
    QPainterPath path;
    render::addVisibleArc(path, c_, r, a0, a1, reach(width));
    if (!path.isEmpty()) p_.strokePath(path, stroke);
  }
  void strokeCircle(double r, const QPen& stroke) {
    if (!ringSeen(r - stroke.widthF() / 2 - 1, r + stroke.widthF() / 2 + 1)) return;
    strokeArc(r, 0, 360, stroke);
  }
  void fillCircle(QPointF centre, double r, const QColor& color) {
    if (lines_) {
      lines_->fillSector(centre, 0, r, 0, 2 * kPi, 0, color);
      return;
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawEllipse(centre, r, r);
  }
  void fillTriangle(QPointF a, QPointF b, QPointF c, const QColor& color) {
    if (lines_) {
      lines_->fillTriangle(a, b, c, color);
      return;
    }
    const QPointF points[] = {a, b, c};
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawPolygon(points, 3);
  }

  // Text along the circle's tangent at angle a, turned over on the lower half of the dial so that
  // it reads upright there.
  // `text` gives the label's text; it is only asked for a label in view.
  template <typename Text>
  void arcLabel(const Text& text, const QColor& color, double r, double a, double px,
                double maxWidth) {
    const ArcPlace place(layout_, text_, r, a, px);
    // The box of the turned text, first at the widest the cut text can be, then at its own
    // width: a strip draws only the labels that reach into it.
    if (!seen(place.box(std::max(maxWidth, 0.0)))) return;
    const QString shown = text_.elided(text(), px, 700, maxWidth);
    if (!seen(place.box(text_.width(shown, px, 700)))) return;
    const QTransform before = p_.worldTransform();
    p_.translate(place.centre);
    p_.rotate(place.turn);
    text_.drawTurned(p_, shown, color, px, 700);
    p_.setWorldTransform(before);
  }

  // Where an arc label lies: centred at radius r and angle a, turned along the tangent there (and
  // over on the lower half of the dial), one line of text at px, weight 700.
  struct ArcPlace {
    ArcPlace(const CircularLayout& layout, render::TextKit& text, double r, double a, double px)
        : centre(render::toQt(polar(layout.center(), r, a))),
          turn(a > 90 && a < 270 ? a + 180 : a),
          height(text.height(px, 700)),
          cosine(std::abs(std::cos(turn * kPi / 180))),
          sine(std::abs(std::sin(turn * kPi / 180))) {}
    // The box of the turned text at a width.
    QRectF box(double width) const {
      const double ex = cosine * width / 2 + sine * height / 2;
      const double ey = sine * width / 2 + cosine * height / 2;
      return QRectF(centre.x() - ex, centre.y() - ey, 2 * ex, 2 * ey);
    }
    QPointF centre;
    double turn;
    double height;
    double cosine;
    double sine;
  };

  // --- Labels made together ---------------------------------------------------------------------

  bool sharesLabels() const {
    return in_.labels_ != nullptr && in_.labels_->share.made() && lines_ != nullptr &&
           in_.shared_ != nullptr && in_.shared_->made() && in_.shared_->size() == size_;
  }

  // What arcLabel() would lay for the label in the frame, made where no thread has made it: the
  // same tests of where it lies, against the whole frame, and the same text.
  template <typename Text>
  static void prepareArcLabel(const CircularPainter::Labels& labels, const CircularLayout& layout,
                              render::TextKit& kit, const Text& text, double r, double a, double px,
                              double maxWidth, CircularLabelsPlan::Made& made) {
    const ArcPlace place(layout, kit, r, a, px);
    const auto inFrame = [&](const QRectF& box) {
      return box.adjusted(-2, -2, 2, 2).intersects(labels.visible);
    };
    const double widest = std::max(maxWidth, 0.0);
    if (!inFrame(place.box(widest))) return;
    const QString shown = kit.elided(text(), px, 700, maxWidth);
    const double width = kit.width(shown, px, 700);
    if (!inFrame(place.box(width))) return;
    made.mask = kit.prepareTurned(labels.toDevice, labels.dpmX, labels.dpmY, shown, place.centre,
                                  place.turn, px, 700);
    // arcLabel() draws where both boxes reach into its strip; the larger holds the smaller.
    made.boxWidth = std::min(width, widest);
  }

  // Lays the label as arcLabel() would from what prepareArcLabel() made for it, without its text:
  // false where nothing was made for it there (then arcLabel() draws it).
  bool layMade(const CircularLabelsPlan::Made& made, const QColor& color, double r, double a,
               double px) {
    if (made.mask.mask == nullptr) return false;
    const ArcPlace place(layout_, text_, r, a, px);
    if (!seen(place.box(made.boxWidth))) return true;
    return text_.layTurned(p_, made.mask, place.centre, place.turn, color);
  }

  // The masks of the labels of the frame's actions and of its dependencies (their labels placed
  // in `deps`), made before its strips start, shared out over the painting threads: the labels
  // of the dial are rendered by every thread at once rather than by the strip each lies in.
  static void prepareLabels(const CircularPainter& in, const CircularLayout& layout,
                            const CircularDepsPlan& deps) {
    CircularPainter::Labels& labels = *in.labels_;
    const ActionList& actions = in.project_.actions;
    const auto make = [&](CircularLabelsPlan& plan, int stage) -> size_t {
      if (stage == 0) {
        plan.actions.resize(static_cast<size_t>(actions.size()));
        return plan.actions.size();
      }
      plan.deps.resize(deps.labels.size());
      return plan.deps.size();
    };
    const auto spread = [&](CircularLabelsPlan& plan, int stage, size_t begin, size_t end) {
      // Each thread measures with fonts of its own.
      render::TextKit kit(&labels.measured);
      for (size_t i = begin; i < end; ++i) {
        if (stage == 0) {
          const Action& a = actions.at(static_cast<qsizetype>(i));
          const ActionLabel l = actionLabel(layout, a);
          prepareArcLabel(
              labels, layout, kit,
              [&] { return actionLabelText(a, static_cast<qsizetype>(i) + 1); }, l.r, l.angle, 11,
              l.maxWidth, plan.actions[i]);
          continue;
        }
        const CircularDepsPlan::Label& label = deps.labels[i];
        if (!label.bounds.adjusted(-2, -2, 2, 2).intersects(labels.visible)) continue;
        const Dependency& dep = std::as_const(deps.found)[static_cast<qsizetype>(label.route)].dep;
        prepareArcLabel(
            labels, layout, kit, [&] { return depLabelText(dep, label); }, label.radius,
            wrapAngle(label.angle), kLabelPx, labelWidthFor(label.radius), plan.deps[i]);
      }
    };
    labels.share.make(make, spread);
  }

  // --- Dial, rings, hub -------------------------------------------------------------------------

  // Whole circles, each stroked `width` wide or, with no width, the disc within it, one after
  // the other: where the line raster draws, those in view in one pass over the rows.
  struct Circle {
    double r;
    double width;
    QColor color;
  };
  void circles(std::initializer_list<Circle> list) {
    if (!lines_) {
      for (const Circle& circle : list) {
        if (circle.width > 0) {
          strokeCircle(circle.r, pen(circle.color, circle.width));
        } else {
          fillCircle(c_, circle.r, circle.color);
        }
      }
      return;
    }
    std::vector<render::LineRaster::Ring> rings;
    for (const Circle& circle : list) {
      const double w = std::max(circle.width, 0.0);
      if (w == 0) {
        rings.push_back({0, circle.r, circle.color});
      } else if (ringSeen(circle.r - w / 2 - 1, circle.r + w / 2 + 1)) {
        rings.push_back({std::max(circle.r - w / 2, 0.0), circle.r + w / 2, circle.color});
      }
    }
    lines_->fillRings(c_, rings);
  }

  void disc() {
    const double r = tickR_ + 10;
    if (!ringSeen(0, r + 1)) return;
    circles({{r, 0, render::opaque(t_.dial)}, {r, 1.2, render::opaque(t_.borderStrong)}});
  }

  void ringBackgrounds() {
    const QList<qint64>& lanes = layout_.lanes();
    const double h = layout_.ringWidth();
    const QColor border = render::opaque(t_.ringBorder);
    for (qsizetype i = 0; i < lanes.size(); ++i) {
      const qint64 lane = lanes[i];
      const int n = static_cast<int>(layout_.slotsOf(lane));
      const QColor band = render::opaque(i % 2 == 0 ? t_.laneEven : t_.laneOdd);
      if (n == 1) {
        const double r = layout_.radiusFor(lane);
        circles({{r, h, band}, {r - h / 2, 1, border}, {r + h / 2, 1, border}});
        continue;
      }
      const double f = layout_.radiusFor(lane, 0);
      const double g = layout_.radiusFor(lane, n - 1);
      circles({{(f + g) / 2, g - f + h, band}, {f - h / 2, 1, border}, {g + h / 2, 1, border}});
      for (int j = 1; j < n; ++j) {
        const double rj = f + (j - 0.5) * layout_.pitch();
        const QPen dash = pen(render::atOpacity(t_.ringBorder, 0.95), 1);
        if (lines_) {
          for (const auto& [a0, a1] : render::dashCircleArcs(c_, rj, 6, 11, visible_)) {
            strokeArc(rj, a0, a1, dash);
          }
          continue;
        }
        const QPainterPath dashes = render::dashCircle(c_, rj, 6, 11, visible_);
        if (!dashes.isEmpty()) p_.strokePath(dashes, dash);
      }
    }
  }

  void hub() {
    fillCircle(c_, std::max(kInnerRadius - layout_.ringWidth() / 2, 8.0), render::opaque(t_.dial));
  }

  // --- Phase ring -------------------------------------------------------------------------------

  // Dashes of `on` every `period` along a-b, 1.4 wide and round-capped.
  void dashed(QPointF a, QPointF b, const QColor& color, double on = 3, double period = 6) {
    if (a == b) return;
    const QPainterPath dashes = render::dashPolyline(QPolygonF{a, b}, on, period, visible_);
    if (dashes.isEmpty()) return;
    if (lines_) {
      lines_->stroke(dashes, 1.4, color);
    } else {
      p_.strokePath(dashes, pen(color, 1.4, Qt::RoundCap));
    }
  }

  void phaseRing() {
    std::vector<const PhaseZone*> zones;
    for (const PhaseZone& z : in_.project_.phaseZones) {
      if (z.endAngle > z.startAngle) zones.push_back(&z);
    }
    if (zones.empty()) return;
    const double R = tickR_ - 16;
    strokeCircle(R, pen(render::opaque(t_.track), kPhaseRingWidth));
    for (size_t k = 0; k < zones.size(); ++k) {
      const PhaseZone& z = *zones[k];
      const quint32 colour = CircularPainter::kPhasePalette[k % 5];
      for (const auto& [from, to] : splitArcs(z.startAngle, z.endAngle)) {
        strokeArc(R, from, to, pen(render::atOpacity(colour, 0.85), kPhaseRingWidth));
      }
      const double span = std::min(z.endAngle - z.startAngle, 360.0);
      arcLabel([&z] { return z.name; }, render::opaque(t_.onAction), R,
               wrapAngle((z.startAngle + z.endAngle) / 2), 11,
               std::max(span / 360 * 2 * kPi * R - 10, 22.0));
      for (double angle : {z.startAngle, z.endAngle}) {
        dashed(at(R - 13, angle), at(R + 13, angle), render::atOpacity(colour, 0.9));
      }
    }
  }

  // --- Lane labels ------------------------------------------------------------------------------

  void laneLabels() {
    const QList<qint64>& lanes = layout_.lanes();
    std::vector<std::vector<const Action*>> byLane(static_cast<size_t>(lanes.size()));
    for (const Action& a : in_.project_.actions) {
      const int k = layout_.laneIndexOf(a.layer);
      if (k >= 0) byLane[static_cast<size_t>(k)].push_back(&a);
    }
    for (qsizetype i = 0; i < lanes.size(); ++i) {
      const qint64 lane = lanes[i];
      const int n = static_cast<int>(layout_.slotsOf(lane));
      const double r = layout_.radiusFor(lane) + (n - 1) * layout_.pitch() / 2;
      if (!ringSeen(r - 12, r + 12)) continue;
      text_.draw(p_, QStringLiteral("L") + QString::number(i + 1),
                 at(r, freeAngle(byLane[static_cast<size_t>(i)])), render::opaque(t_.laneLabel), 10,
                 700, HAlign::center);
    }
  }

  static double freeAngle(const std::vector<const Action*>& laneActions) {
    for (double a : kLabelAngles) {
      const bool taken = std::any_of(laneActions.begin(), laneActions.end(),
                                     [a](const Action* action) { return inArc(*action, a); });
      if (!taken) return a;
    }
    return 270;
  }

  // --- Dependencies -----------------------------------------------------------------------------

  void arrow(QPointF tip, QPointF dir, const QColor& color) {
    const double len = std::hypot(dir.x(), dir.y());
    if (len < 0.001) return;
    const QPointF u = dir / len;
    const QPointF base = tip - 6 * u;
    const QPointF normal(-u.y(), u.x());
    fillTriangle(tip, base + 3 * normal, base - 3 * normal, color);
  }

  // The routes in their order, then each label at the first radius near its own whose box is
  // clear of the labels before it; the boxes are estimated from the character count and stay
  // unrotated.
  // The plan's stage: 0 the routes, 1 their labels.
  // Stage 0 finds the routes, whose drawing every thread that needs them then works out in
  // shares (routeLooks); stage 1 places the labels from the routes as found, so it can start
  // while those shares are still being worked.
  static size_t planDeps(const CircularPainter& in, const CircularLayout& layout,
                         CircularDepsPlan& plan, int stage) {
    if (stage == 0) {
      plan.found = buildArcDepRoutes(in.project_, layout);
      plan.routes.resize(static_cast<size_t>(plan.found.size()));
      return plan.routes.size();
    }
    placeLabels(in, layout, plan);
    return 0;
  }

  // The dependency's key written into `key`, a buffer kept from one route to the next.
  static const QString& keyInto(const Dependency& dep, QString& key) {
    key.truncate(0);
    return key.append(dep.fromId).append(QLatin1String("->")).append(dep.toId);
  }
  // Whether the dependency is the selected one; `key` is a buffer for its key.
  static bool isSelected(const CircularPainter& in, const Dependency& dep, QString& key) {
    return in.drag_.selectedDep && *in.drag_.selectedDep == keyInto(dep, key);
  }

  // The routes from begin to end with what their drawing needs.
  static void routeLooks(const CircularPainter& in, const CircularLayout& layout,
                         CircularDepsPlan& plan, size_t begin, size_t end) {
    const Tokens& t = in.tokens_;
    const QPointF c = render::toQt(layout.center());
    const auto box = [](QPointF a, QPointF b) { return QRectF(a, b).normalized(); };
    QString key;  // one buffer for every route's key
    double lastA1 = std::numeric_limits<double>::quiet_NaN();
    QPointF lastU1;
    for (size_t i = begin; i < end; ++i) {
      const ArcDepRoute& route = std::as_const(plan.found)[static_cast<qsizetype>(i)];
      {
        keyInto(route.dep, key);
        const bool selected = in.drag_.selectedDep && *in.drag_.selectedDep == key;
        const bool fs = route.dep.type == DepType::fs;
        const quint32 type = fs ? t.depFs : t.depSs;
        const double lo = std::min(route.a0, route.a1), hi = std::max(route.a0, route.a1);
        // Each end's direction once: the route's points lie on two rays (as polar() has them).
        // A successor's routes come one after another: its start's direction is kept.
        if (route.a1 != lastA1) {
          lastA1 = route.a1;
          lastU1 = render::dialDirection(route.a1);
        }
        const QPointF u0 = render::dialDirection(route.a0), u1 = lastU1;
        const QPointF centre = render::toQt(route.center);
        const double rStart = route.rTip > route.r1 ? route.rTip + 28 : route.rTip - 28;
        const QPointF p0 = centre + route.r0 * u0, p1 = centre + route.rRoute * u0;
        const QPointF p2 = centre + route.rRoute * u1, p3 = centre + route.rTip * u1;
        const QPointF q0 = centre + rStart * u1;
        // What the route draws: its radial parts and its arc, or the whole dial about them
        // where the arc goes all round; the arrow head lies within 7 of the tip.
        QRectF bounds = QRectF(p3 - QPointF(7, 7), QSizeF(14, 14));
        if (route.radial) {
          bounds |= box(q0, p3);
        } else if (!(std::abs(route.a1 - route.a0) < 360)) {
          const double rIn = std::min({route.r0, route.rRoute, route.rTip}) - 30;
          const double rOut = std::max({route.r0, route.rRoute, route.rTip}) + 30;
          bounds |= render::sectorBounds(c, std::max(rIn, 0.0), rOut, lo, hi);
        } else {
          const bool forward = route.a0 <= route.a1;
          bounds |= box(p0, p1) | box(p2, p3) |
                    render::sectorBounds(c, route.rRoute, route.rRoute, lo, hi, forward ? u0 : u1,
                                         forward ? u1 : u0);
        }
        const bool critical = in.criticalDeps_.contains(key);
        plan.routes[i] = {&route, p0, p1, p2, p3, q0, bounds, type, fs, critical, selected};
      }
    }
  }

  static void placeLabels(const CircularPainter& in, const CircularLayout& layout,
                          CircularDepsPlan& plan) {
    const Tokens& t = in.tokens_;
    const QPointF c = render::toQt(layout.center());
    plan.labels.reserve(static_cast<size_t>(plan.found.size()));
    render::PlacedBoxes placed;
    // Each type and lag's text once: a chart has few, and formatting a lag costs more than
    // placing its label.
    std::map<std::pair<int, quint64>, QString> typeTexts;
    QString key;
    for (size_t i = 0; i < static_cast<size_t>(plan.found.size()); ++i) {
      const ArcDepRoute& route = std::as_const(plan.found)[static_cast<qsizetype>(i)];
      const double lag = route.dep.type == DepType::ss ? route.dep.offsetAngle : 0;
      auto [known, fresh] = typeTexts.try_emplace(
          std::pair(static_cast<int>(route.dep.type), std::bit_cast<quint64>(lag)));
      if (fresh) known->second = render::depTypeText(route.dep.type, lag);
      const QString& typeText = known->second;
      // The parts' counts add up: no part starts with the second half of a surrogate pair.
      const qsizetype count =
          codePoints(route.dep.fromId) + codePoints(route.dep.toId) + 2 + codePoints(typeText);
      const double w = static_cast<double>(count) * kLabelPx * 0.62 + 8;
      // Every try lies on the label's one angle: its direction is worked out once.
      const geom::Point unit = polar({0, 0}, 1, route.labelAngle);
      const auto boxAt = [&](double r) {
        const QPointF centre(c.x() + r * unit.x, c.y() + r * unit.y);
        return QRectF(centre.x() - w / 2, centre.y() - kLabelBoxHeight / 2, w, kLabelBoxHeight);
      };
      double radius = route.labelR - 5 * kLabelStep;
      for (int step : kLabelTries) {
        const double r = route.labelR + step * kLabelStep;
        if (!placed.collides(boxAt(r), 1.5)) {
          radius = r;
          break;
        }
      }
      placed.add(boxAt(radius));
      // Turned any way, the label stays within half its widest and its line box's height of
      // its centre.
      const QPointF centre(c.x() + radius * unit.x, c.y() + radius * unit.y);
      const double reach = labelWidthFor(radius) / 2 + kLabelPx * 2;
      plan.labels.push_back({radius, route.labelAngle, i, typeText,
                             render::opaque(isSelected(in, route.dep, key)  ? t.accent
                                            : route.dep.type == DepType::fs ? t.depFs
                                                                            : t.depSs),
                             QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)});
    }
  }

  // The routes, then their labels over all of them.
  void deps() {
    render::StagedPlan<CircularDepsPlan> staged(in_.shared_.get(), size_);
    const auto make = [&](CircularDepsPlan& plan, int stage) {
      return planDeps(in_, layout_, plan, stage);
    };
    const auto spread = [&](CircularDepsPlan& plan, int stage, size_t begin, size_t end) {
      if (stage == 0) routeLooks(in_, layout_, plan, begin, end);
    };
    const CircularDepsPlan& plan = staged.upTo(0, make, spread);
    for (const CircularDepsPlan::Route& r : plan.routes) {
      if (!seen(r.bounds, 6)) continue;
      const ArcDepRoute& route = *r.route;
      const QColor drawn = render::opaque(r.selected ? t_.accent : r.type);
      const double width = r.selected ? 2.2 : r.critical ? 1.2 : r.fs ? 1 : 0.9;
      if (!r.fs) {
        // SS, FF and SF routes are dashed as the SVG export dashes them, 7 on and 5 off from the
        // predecessor along the legs and the arc; the halo under a critical one stays whole.
        if (r.critical) {
          const QPainterPath path = routePath(r);
          if (lines_) {
            lines_->stroke(path, 5, render::atOpacity(r.type, 0.2));
          } else {
            p_.strokePath(path, pen(render::atOpacity(r.type, 0.2), 5, Qt::RoundCap));
          }
        }
        if (lines_) {
          strokeDashedRoute(r, width, drawn);
        } else {
          p_.strokePath(routeDashes(r), pen(drawn, width, Qt::RoundCap));
        }
      } else if (lines_) {
        // Most routes show only straight parts (the arcs of those between far lanes run out of
        // view): those go to the raster as they are, without a path.
        QLineF legs[2];
        const int count = routeLegs(r, legs);
        if (count >= 0) {
          if (r.critical) lines_->stroke(legs, count, 5, render::atOpacity(r.type, 0.2));
          lines_->stroke(legs, count, width, drawn);
        } else {
          const QPainterPath path = routePath(r);
          if (r.critical) lines_->stroke(path, 5, render::atOpacity(r.type, 0.2));
          lines_->stroke(path, width, drawn);
        }
      } else {
        const QPainterPath path = routePath(r);
        if (r.critical) p_.strokePath(path, pen(render::atOpacity(r.type, 0.2), 5, Qt::RoundCap));
        p_.strokePath(path, pen(drawn, width, Qt::RoundCap));
      }
      const QPointF tip = r.p3;
      if (seen(QRectF(tip.x() - 7, tip.y() - 7, 14, 14))) {
        arrow(tip, tip - (route.radial ? r.q0 : r.p2), drawn);
      }
    }
    const CircularDepsPlan& placed = staged.upTo(1, make, spread);
    const CircularLabelsPlan* made = made_;
    for (size_t i = 0; i < placed.labels.size(); ++i) {
      const CircularDepsPlan::Label& label = placed.labels[i];
      if (!seen(label.bounds)) continue;
      if (made != nullptr && i < made->deps.size() &&
          layMade(made->deps[i], label.color, label.radius, wrapAngle(label.angle), kLabelPx)) {
        continue;
      }
      const Dependency& dep = plan.routes[label.route].route->dep;
      arcLabel([&] { return depLabelText(dep, label); }, label.color, label.radius,
               wrapAngle(label.angle), kLabelPx, labelWidthFor(label.radius));
    }
  }

  static QString depLabelText(const Dependency& dep, const CircularDepsPlan::Label& label) {
    return dep.fromId + QStringLiteral("→") + dep.toId + QLatin1Char(' ') + label.type;
  }

  // The parts of routePath in view where it has no arc there, one or two, or -1 where it has.
  int routeLegs(const CircularDepsPlan::Route& r, QLineF (&legs)[2]) const {
    const ArcDepRoute& route = *r.route;
    const QRectF area = reach(5);
    int count = 0;
    const auto add = [&](QPointF a, QPointF b) {
      if (const std::optional<QLineF> seen = render::visibleLine(a, b, area)) legs[count++] = *seen;
    };
    if (route.radial) {
      add(r.q0, r.p3);
      return count;
    }
    if (!(std::abs(route.a1 - route.a0) < 360) ||
        render::annulusMeets(c_, route.rRoute, route.rRoute, area)) {
      return -1;
    }
    add(r.p0, r.p1);
    add(r.p2, r.p3);
    return count;
  }

  // The dashes of the route that reach into view, measured along the whole of it from its start
  // as buildPath runs it: out along its first leg, round its arc, in along the last.
  std::vector<render::RoutePiece> routePieces(const CircularDepsPlan::Route& r) const {
    const ArcDepRoute& route = *r.route;
    if (route.radial) return {render::RoutePiece::line(r.q0, r.p3)};
    return {render::RoutePiece::line(r.p0, r.p1),
            render::RoutePiece::arcAbout(c_, route.rRoute, route.a0, route.a1),
            render::RoutePiece::line(r.p2, r.p3)};
  }
  // A sweep of a turn or more is not the arc about the centre that buildPath draws: such a route
  // is dashed along the path itself.
  static bool oddSweep(const ArcDepRoute& route) {
    return !route.radial && !(std::abs(route.a1 - route.a0) < 360);
  }
  QPainterPath routeDashes(const CircularDepsPlan::Route& r) const {
    if (oddSweep(*r.route)) {
      return render::dashPath(render::toQPainterPath(r.route->buildPath()), kDashOn, kDashPeriod,
                              reach(5), 0);
    }
    return render::dashPieces(routePieces(r), kDashOn, kDashPeriod, reach(5), 0);
  }
  // The same through the line raster: the legs, and the parts of the arc in view as chords within
  // a tenth of a device pixel of it, each dashed from where it lies along the whole route.
  void strokeDashedRoute(const CircularDepsPlan::Route& r, double width, const QColor& color) {
    const ArcDepRoute& route = *r.route;
    if (route.radial) {
      lines_->strokeDashed(QPolygonF{r.q0, r.p3}, kDashOn, kDashPeriod, width, color);
      return;
    }
    if (oddSweep(route)) {
      lines_->strokeDashed(render::toQPainterPath(route.buildPath()).toSubpathPolygons().value(0),
                           kDashOn, kDashPeriod, width, color);
      return;
    }
    const double leg0 = QLineF(r.p0, r.p1).length();
    const double degree = std::abs(route.rRoute) * kPi / 180;  // the arc's length a degree
    const double arc = std::abs(route.a1 - route.a0) * degree;
    runs_.clear();
    runs_.push_back({QPolygonF{r.p0, r.p1}, 0});
    const double chord = 0.1 / scale_;
    const double radius = std::abs(route.rRoute);
    const double step = radius > chord ? 2 * std::acos(1 - chord / radius) * 180 / kPi : 360;
    for (const auto& [from, to] :
         render::visibleArcs(c_, route.rRoute, route.a0, route.a1, reach(width))) {
      const int n = std::clamp(static_cast<int>(std::ceil(std::abs(to - from) / step)), 1, 4096);
      QPolygonF chords;
      chords.reserve(n + 1);
      for (int k = 0; k <= n; ++k) chords.append(at(route.rRoute, from + (to - from) * k / n));
      runs_.push_back({std::move(chords), leg0 + std::abs(from - route.a0) * degree});
    }
    runs_.push_back({QPolygonF{r.p2, r.p3}, leg0 + arc});
    lines_->strokeDashed(runs_.data(), static_cast<qsizetype>(runs_.size()),
                         leg0 + arc + QLineF(r.p2, r.p3).length(), kDashOn, kDashPeriod, width,
                         color);
  }

  // The route's path, as buildPath gives it, cut to what the widest of its pens can reach in
  // view. The arc of buildPath runs about the dial's centre from a0 to a1 in the direction of
  // the sweep, which is what addVisibleArc draws as long as the sweep is below a whole turn.
  QPainterPath routePath(const CircularDepsPlan::Route& r) const {
    const ArcDepRoute& route = *r.route;
    const QRectF area = reach(5);
    QPainterPath path;
    if (route.radial) {
      render::addVisibleLine(path, r.q0, r.p3, area);
      return path;
    }
    if (!(std::abs(route.a1 - route.a0) < 360)) return render::toQPainterPath(route.buildPath());
    render::addVisibleLine(path, r.p0, r.p1, area);
    render::addVisibleArc(path, c_, route.rRoute, route.a0, route.a1, area);
    render::addVisibleLine(path, r.p2, r.p3, area);
    return path;
  }

  // --- Actions ----------------------------------------------------------------------------------

  // A band of the dial: the ring of height h about radius r from a0 to a1, its corners rounded,
  // through the line raster where it can draw (see strokeArc).
  void fillBand(double r, double h, double a0, double a1, const QColor& color) {
    if (!lines_) {
      p_.setPen(Qt::NoPen);
      p_.setBrush(color);
      p_.drawPath(bandPath(r, h, a0, a1));
      return;
    }
    // The corners as bandPath rounds them, less on a band too short for that.
    const double ro = r + h / 2, ri = r - h / 2;
    double k = bandCorner(h, a0, a1);
    const double sweep = (a1 - a0) * kPi / 180;
    k = std::min(k, 0.4 * sweep * r);
    const double shrink = r > 0 ? k / r : 0;
    lines_->fillSector(c_, std::max(ri + k, 0.0), std::max(ro - k, ri + k),
                       screenAngle(a0) + shrink, screenAngle(a1) - shrink, k, color);
  }

  // The radius of a band's corners: up to 3, none on a band too thin or too short.
  static double bandCorner(double h, double a0, double a1) {
    const double k = std::min(h / 2 - 0.5, 3.0);
    return k > 0.5 && a1 - a0 > 0.5 ? k : 0;
  }

  QPainterPath bandPath(double r, double h, double a0, double a1) const {
    const double ro = r + h / 2, ri = r - h / 2;
    const double k = bandCorner(h, a0, a1);
    QPainterPath path;
    if (k > 0) {
      const double degrees = 180 / kPi;
      const double uo = std::min(k / ro * degrees, 0.4 * (a1 - a0));
      const double ui = std::min(k / ri * degrees, 0.4 * (a1 - a0));
      path.moveTo(at(ro, a0 + uo));
      render::arcTo(path, c_, ro, a0 + uo, a1 - uo);
      path.quadTo(at(ro, a1), at(ro - k, a1));
      path.lineTo(at(ri + k, a1));
      path.quadTo(at(ri, a1), at(ri, a1 - ui));
      render::arcTo(path, c_, ri, a1 - ui, a0 + ui);
      path.quadTo(at(ri, a0), at(ri + k, a0));
      path.lineTo(at(ro - k, a0));
      path.quadTo(at(ro, a0), at(ro, a0 + uo));
      path.closeSubpath();
      return path;
    }
    path.moveTo(at(ro, a0));
    path.lineTo(at(ro, a1));
    path.lineTo(at(ri, a1));
    path.lineTo(at(ri, a0));
    path.closeSubpath();
    return path;
  }

  void handle(QPointF centre) {
    fillCircle(centre, 6, render::opaque(t_.accent));
    p_.setPen(pen(render::opaque(kWhite), 2));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(centre, 6, 6);
  }

  void actions() {
    qsizetype position = 0;
    for (const Action& a : in_.project_.actions) action(a, ++position);
  }

  // The box of each range of the action's ring with room for its selection marks: the arc lies
  // 8 outside the band and the handles reach 7 round their centres.
  template <typename Each>
  static void markedRanges(const CircularLayout& layout, QPointF c, const Action& a,
                           const QList<std::pair<double, double>>& ranges, Each&& each) {
    const double r = layout.radiusFor(a.layer, layout.slotOf(a));
    const double h = layout.ringWidth();
    for (const auto& [from, to] : ranges) {
      each(render::sectorBounds(c, r - h / 2 - 8, r + h / 2 + 12, from, std::max(from, to)));
    }
  }

 public:
  // The boxes of the action's two handles, at its ring's radius `r`: a ring of 6 with its 2-wide
  // rim round each end.
  template <typename Each>
  static void handleBoxes(const CircularLayout& layout, const Action& a, double r, Each&& each) {
    for (const double angle : {a.startAngle, std::min(a.startAngle + a.durationAngle, 360.0)}) {
      const QPointF centre = render::toQt(polar(layout.center(), r, angle));
      each(QRectF(centre - QPointF(8, 8), QSizeF(16, 16)));
    }
  }

  // Everything the action's selection marks can touch: its ranges' boxes and its handles.
  static QRectF marksBounds(const CircularLayout& layout, const Action& a) {
    const QPointF c = render::toQt(layout.center());
    const double r = layout.radiusFor(a.layer, layout.slotOf(a));
    const double s = a.startAngle;
    const double e = s + a.durationAngle;
    QRectF box;
    markedRanges(layout, c, a, splitArcs(s, e), [&](const QRectF& part) { box |= part; });
    handleBoxes(layout, a, r, [&](const QRectF& handle) { box |= handle; });
    // As much as the culling of what a paint draws allows beyond what it tests.
    return box.adjusted(-3, -3, 3, 3);
  }

 private:
  void action(const Action& a, qsizetype position) {
    const double r = layout_.radiusFor(a.layer, layout_.slotOf(a));
    const double h = layout_.ringWidth();
    const double s = a.startAngle;
    const double e = s + a.durationAngle;
    const QList<std::pair<double, double>> ranges = splitArcs(s, e);
    bool anySeen = false;
    markedRanges(layout_, c_, a, ranges,
                 [&](const QRectF& part) { anySeen = anySeen || seen(part); });
    // A handle's ring reaches past the ends of the ranges' boxes, across the radius: a strip
    // that holds only the rim of a handle still has to draw it.
    if (!anySeen && in_.selectedIds_.contains(a.id))
      handleBoxes(layout_, a, r, [&](const QRectF& handle) { anySeen = anySeen || seen(handle); });
    if (!anySeen) return;
    // Looked up only for what the strip draws: each strip passes over every action.
    const bool selected = in_.selectedIds_.contains(a.id);
    const bool critical = in_.criticalIds_.contains(a.id);

    for (qsizetype i = 0; i < ranges.size(); ++i) {
      const auto& [from, to] = ranges[i];
      const double opacity = i == 1 && e > 360.0001 ? t_.wrapAlpha : 1.0;
      fillBand(r, h, from, to, render::atOpacity(a.color, opacity));
    }
    if (critical) {
      for (const auto& [from, to] : ranges) {
        strokeArc(r, from, to, pen(render::opaque(t_.critical), 2));
      }
    }
    if (selected) {
      for (const auto& [from, to] : ranges) {
        strokeArc(r + h / 2 + 8, from, to, pen(render::opaque(t_.accent), 1.6));
      }
      handle(at(r, s));
      handle(at(r, std::min(e, 360.0)));
    }
    const ActionLabel label = actionLabel(layout_, a);
    const QColor color = render::opaque(t_.onAction);
    const CircularLabelsPlan* made = made_;
    const size_t index = static_cast<size_t>(position - 1);
    if (made != nullptr && index < made->actions.size() &&
        layMade(made->actions[index], color, label.r, label.angle, 11)) {
      return;
    }
    arcLabel([&] { return actionLabelText(a, position); }, color, label.r, label.angle, 11,
             label.maxWidth);
  }

  // Where an action's label lies on its band, and how wide it may be.
  struct ActionLabel {
    double r;
    double angle;
    double maxWidth;
  };
  static ActionLabel actionLabel(const CircularLayout& layout, const Action& a) {
    const double r = layout.radiusFor(a.layer, layout.slotOf(a));
    const double s = a.startAngle;
    const double e = s + a.durationAngle;
    const double p = std::clamp(e > 360.0001 ? 360 - s : a.durationAngle, 0.0, 360.0);
    return {r, wrapAngle((s + e) / 2), std::max(2 * kPi * r * p / 360 - 12, 20.0)};
  }
  // Its text: the action's place in the document, counted from 1, its id and its name.
  static QString actionLabelText(const Action& a, qsizetype position) {
    return QString::number(position) + QStringLiteral(". ") + a.id + QLatin1Char(' ') + a.name;
  }

  // --- Guide, start marker, direction arrow, ticks
  // ------------------------------------------------

  void guide(double g) {
    dashed(at(kGuideFrom, g), at(tickR_ + 6, g), render::opaque(t_.accent), 6, 12);
    text_.draw(p_, numfmt::fixedQ(g, 1) + QStringLiteral("°"), at(tickR_ + 22, g),
               render::opaque(t_.accent), 11, 700, HAlign::center);
  }

  void startMarker() {
    const double y0 = c_.y() - tickR_ - 68;
    fillTriangle({c_.x(), y0}, {c_.x() - 9, y0 - 15}, {c_.x() + 9, y0 - 15},
                 render::opaque(t_.accent));
    text_.draw(p_, QStringLiteral("0° · 12 点钟"), {c_.x(), y0 - 30}, render::opaque(t_.accent), 11,
               600, HAlign::center);
  }

  void directionArrow() {
    const double A = tickR_ + 72;
    const QColor colour = render::opaque(t_.accent2);
    p_.strokePath(render::arcPath(c_, A, 25, 60), pen(colour, 1.8, Qt::RoundCap));
    const QPointF end = at(A, 60);
    const QPointF u(std::cos(60 * kPi / 180), std::sin(60 * kPi / 180));
    const QPointF base = end - 7 * u;
    const QPointF normal(-u.y(), u.x());
    fillTriangle(end, base + 3.5 * normal, base - 3.5 * normal, colour);
    text_.draw(p_, QStringLiteral("顺时针 CW"), at(A + 20, 42), colour, 10, 600, HAlign::center);
  }

  void ticks() {
    const Project& project = in_.project_;
    // The time labels reach some 80 beyond the tick ring where they stand aside at 3 and 9.
    if (!ringSeen(tickR_ - 2, tickR_ + 100)) return;
    for (int i = 0; i < kTickSteps; ++i) {
      const double a = i * kTickStep;
      const bool major = i % 6 == 0;
      const bool middle = !major && i % 2 == 0;
      const double length = major ? 20 : middle ? 13 : 7;
      p_.setPen(major ? pen(render::opaque(t_.borderStrong), 1.4)
                      : pen(render::opaque(t_.border), 1));
      p_.drawLine(at(tickR_, a), at(tickR_ + length, a));
      if (!major) continue;
      const bool quarter = i % 18 == 0;
      const QString angleText = numfmt::fixedQ(a, 0) + QStringLiteral("°");
      const int angleWeight = quarter ? 700 : 400;
      text_.draw(p_, angleText, at(tickR_ + 34, a),
                 render::opaque(quarter ? t_.accent : t_.textMuted), 10, angleWeight,
                 HAlign::center);
      const QString timeText =
          render::tickTimeText(project.units.timeUnit, a / 360.0 * project.cycle.durationMs);
      const double clearance = timeLabelClearance(a, text_.width(angleText, 10, angleWeight),
                                                  text_.width(timeText, 10, 400));
      text_.draw(p_, timeText, at(tickR_ + 34 + clearance, a), render::opaque(t_.textMuted), 10,
                 400, HAlign::center);
    }
  }

  // How far out along the ray the time label sits from the angle label: 14, or as much more as
  // keeps the two apart where the ray runs sideways. At 3 and 9 o'clock the labels lie side by
  // side, and 14 pixels are less than half their widths together.
  double timeLabelClearance(double a, double angleWidth, double timeWidth) {
    const double ux = std::abs(std::sin(a * kPi / 180));
    const double uy = std::abs(std::cos(a * kPi / 180));
    // Digits fill the cap height; a little air above and below is enough between two of them.
    const double inkHeight = text_.metrics(10, 400).capHeight() + 4;
    const double sideways = ux > 1e-9 ? ((angleWidth + timeWidth) / 2 + 2) / ux : kInf;
    const double upright = uy > 1e-9 ? inkHeight / uy : kInf;
    return std::max(kTimeLabelGap, std::min(sideways, upright));
  }

  friend class CircularPainter;
  friend class CircularFrameMemo;

  const CircularPainter& in_;
  const Tokens& t_;
  QPainter& p_;
  QSizeF size_;
  CircularLayout layout_;
  render::TextKit text_;
  QRectF visible_;
  std::unique_ptr<render::LineRaster> lines_;  // none where the painter must draw them itself
  QPointF c_;
  double tickR_;
  double scale_;                                     // device pixels per unit, where lines_ draws
  std::vector<render::LineRaster::DashedRun> runs_;  // one dashed route's at a time
  // The labels' masks the frame's threads made together, for the stages this strip has asked
  // for: none where the strips do not share them.
  const CircularLabelsPlan* made_ = nullptr;
};

struct CircularFrameMemo::Kept {
  Project project;
  Tokens tokens;
  IdSet criticalIds;
  IdSet criticalDeps;
  IdSet selectedIds;
  CircularDragState drag;
  QSizeF size;
  std::shared_ptr<render::FrameShare<CircularDepsPlan>> plan;
};

void CircularFrameMemo::keep(const CircularPainter& painter, QSizeF size) {
  if (!painter.shared_ || !painter.shared_->made() || painter.shared_->size() != size) {
    kept_.reset();
    return;
  }
  kept_ = std::make_shared<const Kept>(Kept{painter.project_, painter.tokens_, painter.criticalIds_,
                                            painter.criticalDeps_, painter.selectedIds_,
                                            painter.drag_, size, painter.shared_});
}

void CircularFrameMemo::clear() { kept_.reset(); }

std::optional<CircularFrameMemo::Change> CircularFrameMemo::selectionChange(
    const CircularPainter& painter, QSizeF size) const {
  if (!kept_) return std::nullopt;
  const Kept& k = *kept_;
  if (k.size != size || k.drag.guideAngle != painter.drag_.guideAngle ||
      !(k.tokens == painter.tokens_)) {
    return std::nullopt;
  }
  // The document as kept but with the new selection: the same value when nothing else changed.
  // Lists shared between the two compare at once.
  Project before = k.project;
  before.viewState.selectedIds = painter.project_.viewState.selectedIds;
  if (!(before == painter.project_) || !(k.criticalIds == painter.criticalIds_) ||
      !(k.criticalDeps == painter.criticalDeps_)) {
    return std::nullopt;
  }
  Change change{{}, k.plan};
  const bool actions = !(k.selectedIds == painter.selectedIds_);
  const bool dependency = k.drag.selectedDep != painter.drag_.selectedDep;
  if (!actions && !dependency) return change;
  const CircularLayout layout(painter.project_, geom::Size{size.width(), size.height()});
  if (actions) {
    for (const Action& a : painter.project_.actions) {
      if (k.selectedIds.contains(a.id) != painter.selectedIds_.contains(a.id)) {
        change.areas.push_back(CircularFrame::marksBounds(layout, a));
      }
    }
  }
  if (dependency) {
    // The kept plan, whole, with the looks of the routes whose selection changed made anew.
    // Kept only once made (see keep()).
    CircularDepsPlan plan = k.plan->plan();
    std::vector<char> changed(plan.routes.size(), 0);
    for (size_t i = 0; i < plan.routes.size(); ++i) {
      CircularDepsPlan::Route& r = plan.routes[i];
      const bool selected =
          painter.drag_.selectedDep && *painter.drag_.selectedDep == r.route->dep.key();
      if (selected == r.selected) continue;
      r.selected = selected;
      changed[i] = 1;
      // As far as the routes' culling reaches beyond their boxes.
      change.areas.push_back(r.bounds.adjusted(-9, -9, 9, 9));
    }
    for (CircularDepsPlan::Label& label : plan.labels) {
      if (!changed[label.route]) continue;
      const CircularDepsPlan::Route& r = plan.routes[label.route];
      label.color = render::opaque(r.selected ? painter.tokens_.accent
                                   : r.fs     ? painter.tokens_.depFs
                                              : painter.tokens_.depSs);
      change.areas.push_back(label.bounds.adjusted(-3, -3, 3, 3));
    }
    change.plan = std::make_shared<render::FrameShare<CircularDepsPlan>>(size, std::move(plan));
  }
  return change;
}

void CircularPainter::reuse(const CircularFrameMemo::Change& change) const {
  if (change.plan) shared_ = change.plan;
}

void CircularPainter::share(QSizeF size) const {
  shared_ = std::make_shared<render::FrameShare<CircularDepsPlan>>(size);
}

void CircularPainter::prepare() const {
  if (!shared_) return;
  const QSizeF size = shared_->size();
  const CircularLayout layout(project_, geom::Size{size.width(), size.height()});
  const auto make = [&](CircularDepsPlan& plan, int stage) {
    return CircularFrame::planDeps(*this, layout, plan, stage);
  };
  const auto spread = [&](CircularDepsPlan& plan, int stage, size_t begin, size_t end) {
    if (stage == 0) CircularFrame::routeLooks(*this, layout, plan, begin, end);
  };
  const CircularDepsPlan& deps = shared_->make(make, spread);
  // Then the labels' masks: the dependencies' labels are placed by now.
  if (labels_) CircularFrame::prepareLabels(*this, layout, deps);
}

void CircularPainter::shareLabels(const QTransform& toDevice, const QImage& image) const {
  labels_ = shared_ ? render::labelFrameFor<Labels>(toDevice, image) : nullptr;
  if (!labels_) return;
  // Texts are measured for the resolution of the pictures they are drawn on.
  labels_->measured = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  labels_->measured.setDotsPerMeterX(labels_->dpmX);
  labels_->measured.setDotsPerMeterY(labels_->dpmY);
}

std::vector<double> CircularPainter::rowCosts(QSizeF size, const QTransform& toDevice,
                                              int rows) const {
  // About what an action's band with its label took on a first frame, a dependency's route with
  // its label, and a row of the rest (the rings, the ticks).
  constexpr double kAction = 50e-6;
  constexpr double kDep = 60e-6;
  constexpr double kRow = 20e-6;
  const size_t n = static_cast<size_t>(std::max(rows, 0));
  std::vector<double> cost(n, kRow);
  if (n == 0) return cost;
  const CircularLayout layout(project_, geom::Size{size.width(), size.height()});
  const auto add = [&](double r, double angle, double what) {
    const double y = toDevice.map(render::toQt(polar(layout.center(), r, angle))).y();
    if (!(y >= 0) || !(y < rows)) return;
    cost[static_cast<size_t>(y)] += what;
  };
  const bool deps = project_.viewState.showDeps;
  for (const Action& a : project_.actions) {
    const double r = layout.radiusFor(a.layer, layout.slotOf(a));
    add(r, wrapAngle(a.startAngle + a.durationAngle / 2), kAction);
    // A route ends at its successor's start, and its label lies near there.
    if (deps) {
      for (qsizetype i = 0; i < a.deps.size(); ++i) add(r, a.startAngle, kDep);
    }
  }
  return cost;
}

void CircularPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  CircularFrame(*this, painter, size).run();
  painter.restore();
}
