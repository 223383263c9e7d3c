// The flowchart view's painter: one frame of drawing from a FlowLayout, see flow_painter.h.
#include "render/flow_painter.h"

#include <QPainter>

#include "layout/flow_layout.h"
#include "render/paint_util.h"
#include "render/raster/line_raster.h"

using render::HAlign;

namespace {

constexpr double kRowPitch = FlowLayout::kRowPitch;
constexpr double kFirstRowY = FlowLayout::kFirstRowY;
constexpr double kRowHeight = FlowLayout::kNodeHeight;
constexpr double kRailX = 24;
constexpr double kRailWidth = FlowLayout::kRailColumnWidth;
constexpr double kColumnOutset = 26;  // a lane column reaches this far beyond its slots

constexpr double kChipPx = 8.5;
// Below this many device pixels to the em a line of text leaves a faint smudge, no letters, and
// laying thousands of them (a large chart fitted whole) cost more than all the rest of a frame.
constexpr double kLegiblePx = 1.0;
constexpr int kChipWeight = 600;

QPen roundPen(const QColor& color, double width) {
  return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

// One paint of the flowchart: rail, lane columns, edges, then the nodes over them. Fills and
// lines go straight into the image's pixels where the painter allows it (render::LineRaster):
// from the strips' threads every Qt fill and stroke takes a lock that they all share, and a
// chart of thousands of cards and arrows is made of little else.
class FlowFrame {
 public:
  FlowFrame(const FlowchartPainter& in, QPainter& p)
      : in_(in),
        t_(in.tokens_),
        p_(p),
        layoutOwner_(in.shared_
                         ? in.shared_
                         : std::make_shared<const FlowLayout>(in.project_, in.criticalDeps_)),
        layout_(*layoutOwner_),
        text_(p),
        visible_(render::visibleArea(p)),
        lines_(render::LineRaster::forPainter(p)),
        scale_(p.combinedTransform().m11()) {}

  void run() {
    if (layout_.nodes().isEmpty()) return;
    phaseRail();
    lanes();
    edges();
    nodes();
  }

 private:
  bool legible(double px) const { return px * scale_ >= kLegiblePx; }

  bool seen(const QRectF& r, double margin = 4) const {
    return r.adjusted(-margin, -margin, margin, margin).intersects(visible_);
  }

  // A rounded rectangle filled, its radius taken as at most half its width and height.
  void fillRounded(const QRectF& r, double radius, const QColor& color) {
    if (lines_) {
      lines_->fillRoundedRect(r, radius, color);
      return;
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawRoundedRect(r, radius, radius);
  }
  // Its outline, the pen centred on the edge.
  void outlineRounded(const QRectF& r, double radius, const QColor& color, double width) {
    if (lines_) {
      lines_->strokeRoundedRect(r, radius, width, color);
      return;
    }
    p_.setPen(QPen(color, width));
    p_.setBrush(Qt::NoBrush);
    p_.drawRoundedRect(r, radius, radius);
  }

  // Where the raster draws, a pixel takes its colour from its distance to the nearest dash:
  // with gaps of a few hundredths of a pixel that is the distance to the line itself, so far out
  // the dashes are drawn as the line they make, instead of as thousands of specks each.
  bool dashesMerge(double gap) const { return lines_ && gap * scale_ < 0.05; }

  void stroke(const QPolygonF& line, double width, const QColor& color) {
    if (lines_) {
      lines_->stroke(line, width, color);
      return;
    }
    QPainterPath path;
    path.addPolygon(line);
    p_.strokePath(path, roundPen(color, width));
  }
  void stroke(const QPainterPath& path, double width, const QColor& color) {
    if (lines_) {
      lines_->stroke(path, width, color);
      return;
    }
    p_.strokePath(path, roundPen(color, width));
  }

  void phaseRail() {
    for (const FlowPhaseSpan& span : layout_.phaseSpans()) {
      const QRectF r(
          QPointF(kRailX + kRailWidth * span.column,
                  static_cast<double>(span.fromRank) * kRowPitch + kFirstRowY - 6),
          QPointF(kRailX + kRailWidth * (span.column + 1),
                  static_cast<double>(span.toRank) * kRowPitch + kFirstRowY + kRowHeight + 6));
      if (!seen(r)) continue;
      fillRounded(r, 9, render::atOpacity(t_.accent, 0.1));
      outlineRounded(r, 9, render::atOpacity(t_.accent, 0.45), 1);
      if (!legible(10.5)) continue;
      // A quarter turn counter-clockwise: the name reads upwards along the rail.
      const QTransform before = p_.worldTransform();
      p_.translate(r.center());
      p_.rotate(-90);
      text_.draw(p_, span.zone.name, {0, 0}, render::opaque(t_.textMuted), 10.5, 700,
                 HAlign::center);
      p_.setWorldTransform(before);
    }
  }

  void lanes() {
    const geom::Rect bounds = layout_.bounds();
    for (qsizetype k = 0; k < layout_.lanes().size(); ++k) {
      const double left = layout_.laneStartX(k) - kColumnOutset;
      const double right = layout_.laneStartX(k) + layout_.laneWidth(k) + kColumnOutset;
      const QRectF r(QPointF(left, bounds.top + 20), QPointF(right, bounds.bottom - 20));
      if (!seen(r)) continue;
      fillRounded(r, 14, render::atOpacity(k % 2 == 1 ? t_.laneOdd : t_.laneEven, 0.55));
      if (!legible(11)) continue;
      text_.draw(p_, QStringLiteral("轨道 L") + QString::number(k + 1),
                 {r.center().x(), bounds.top + 36}, render::opaque(t_.textMuted), 11, 700,
                 HAlign::center);
    }
  }

  void edges() {
    for (const FlowEdgeRoute& route : layout_.routes()) {
      const FlowEdge& edge = route.edge;
      const bool typed = edge.type.has_value();
      const quint32 base = !typed ? t_.textMuted : *edge.type == DepType::fs ? t_.depFs : t_.depSs;
      const bool selected = in_.selectedDep_ && *in_.selectedDep_ == route.key();
      const quint32 colour = selected ? t_.accent : base;
      const QPolygonF line = render::toQPolygon(route.points);
      if (seen(line.boundingRect(), 20)) {
        if (edge.critical) stroke(line, 5, render::atOpacity(base, 0.18));
        const double width = selected ? 2.4 : edge.critical ? 1.8 : 1.2;
        const QColor drawn =
            selected ? render::opaque(t_.accent) : render::atOpacity(colour, typed ? 0.95 : 0.7);
        if (typed && *edge.type == DepType::ss && !dashesMerge(10 - 6)) {
          const QPainterPath dashes = render::dashPolyline(line, 6, 10, visible_);
          if (!dashes.isEmpty()) stroke(dashes, width, drawn);
        } else {
          stroke(line, width, drawn);
        }
        arrow(render::toQt(route.tip), render::toQt(route.tipDir), render::opaque(colour));
      }
      if (typed) {
        chip(render::toQt(route.labelPos), render::depTypeText(*edge.type, edge.offsetAngle),
             render::opaque(colour));
      }
    }
  }

  void arrow(QPointF tip, QPointF dir, const QColor& color) {
    const QPointF base = tip - 7 * dir;
    const QPointF normal(-dir.y(), dir.x());
    if (lines_) {
      lines_->fillTriangle(tip, base + 3.5 * normal, base - 3.5 * normal, color);
      return;
    }
    const QPointF points[] = {tip, base + 3.5 * normal, base - 3.5 * normal};
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawPolygon(points, 3);
  }

  // A chip is there for its text: where that cannot be read (a large chart fitted whole) it is
  // left out with it.
  void chip(QPointF centre, const QString& text, const QColor& color) {
    if (!legible(kChipPx)) return;
    // No glyph is wider than one and a half times the text's size: a chip that misses the view
    // by more than that is not measured.
    const double most = text.size() * kChipPx * 1.5 + 12;
    if (!seen(QRectF(centre.x() - most / 2, centre.y() - 7, most, 14))) return;
    const double w = text_.width(text, kChipPx, kChipWeight) + 12;
    const QRectF r(centre.x() - w / 2, centre.y() - 7, w, 14);
    if (!seen(r)) return;
    fillRounded(r, 5, render::opaque(t_.onBadge));
    outlineRounded(r, 5, color, 1);
    text_.draw(p_, text, {r.left() + 6, centre.y()}, color, kChipPx, kChipWeight);
  }

  void nodes() {
    for (const FlowNode& node : layout_.nodes()) {
      const QRectF r = render::toQt(node.rect);
      if (!seen(r, 6)) continue;
      if (!node.action) {
        fillRounded(r, r.height() / 2, render::opaque(t_.card));
        outlineRounded(r, r.height() / 2, render::opaque(t_.accent), 1.2);
        if (legible(13)) {
          text_.draw(p_, node.title, r.center(), render::opaque(t_.accent), 13, 700,
                     HAlign::center);
        }
        continue;
      }
      fillRounded(r.translated(1.5, 2), 10, render::atOpacity(t_.shadow, t_.shadowAlpha));
      fillRounded(r, 10, render::atOpacity(node.action->color, 0.92));
      if (in_.selectedIds_.contains(node.id)) {
        outlineRounded(r, 10, render::opaque(t_.accent), 1.8);
      } else {
        outlineRounded(r, 10, render::atOpacity(t_.outline, 0.25), 1);
      }
      if (in_.criticalIds_.contains(node.id)) outlineRounded(r, 10, render::opaque(t_.critical), 2);
      const double cx = r.center().x();
      if (legible(12)) {
        text_.draw(p_, node.title, {cx, r.top() + 21}, render::opaque(t_.onAction), 12, 700,
                   HAlign::center);
      }
      if (!legible(10)) continue;
      text_.draw(p_, node.subtitle, {cx, r.top() + 41}, render::atOpacity(t_.onAction, 0.85), 10,
                 400, HAlign::center);
    }
  }

  const FlowchartPainter& in_;
  const Tokens& t_;
  QPainter& p_;
  std::shared_ptr<const FlowLayout> layoutOwner_;
  const FlowLayout& layout_;
  render::TextKit text_;
  QRectF visible_;
  std::unique_ptr<render::LineRaster> lines_;  // none where the painter must draw them itself
  double scale_;                               // device pixels per unit, where lines_ draws
};

void FlowchartPainter::share(std::shared_ptr<const FlowLayout> layout) const {
  shared_ =
      layout ? std::move(layout) : std::make_shared<const FlowLayout>(project_, criticalDeps_);
}

void FlowchartPainter::paint(QPainter& painter, QSizeF) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  FlowFrame(*this, painter).run();
  painter.restore();
}
