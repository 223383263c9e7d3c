// The flowchart view's painter: one frame of drawing from a fresh FlowLayout, see flow_painter.h.
#include "render/flow_painter.h"

#include <QPainter>

#include "layout/flow_layout.h"
#include "render/paint_util.h"

using render::HAlign;

namespace {

constexpr double kRowPitch = FlowLayout::kRowPitch;
constexpr double kFirstRowY = FlowLayout::kFirstRowY;
constexpr double kRowHeight = FlowLayout::kNodeHeight;
constexpr double kRailX = 24;
constexpr double kRailWidth = FlowLayout::kRailColumnWidth;
constexpr double kColumnOutset = 26;  // a lane column reaches this far beyond its slots

constexpr double kChipPx = 8.5;
constexpr int kChipWeight = 600;

QPen roundPen(const QColor& color, double width) {
  return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

// One paint of the flowchart: rail, lane columns, edges, then the nodes over them.
class FlowFrame {
 public:
  FlowFrame(const FlowchartPainter& in, QPainter& p)
      : in_(in),
        t_(in.tokens_),
        p_(p),
        layout_(in.project_, in.criticalDeps_),
        text_(p),
        visible_(render::visibleArea(p)) {}

  void run() {
    if (layout_.nodes().isEmpty()) return;
    phaseRail();
    lanes();
    edges();
    nodes();
  }

 private:
  bool seen(const QRectF& r, double margin = 4) const {
    return r.adjusted(-margin, -margin, margin, margin).intersects(visible_);
  }

  void rounded(const QRectF& r, double radius, const QBrush& fill, const QPen& stroke) {
    p_.setPen(stroke);
    p_.setBrush(fill);
    p_.drawRoundedRect(r, radius, radius);
  }

  void phaseRail() {
    for (const FlowPhaseSpan& span : layout_.phaseSpans()) {
      const QRectF r(
          QPointF(kRailX + kRailWidth * span.column,
                  static_cast<double>(span.fromRank) * kRowPitch + kFirstRowY - 6),
          QPointF(kRailX + kRailWidth * (span.column + 1),
                  static_cast<double>(span.toRank) * kRowPitch + kFirstRowY + kRowHeight + 6));
      if (!seen(r)) continue;
      rounded(r, 9, render::atOpacity(t_.accent, 0.1), QPen(render::atOpacity(t_.accent, 0.45), 1));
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
      rounded(r, 14, render::atOpacity(k % 2 == 1 ? t_.laneOdd : t_.laneEven, 0.55), Qt::NoPen);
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
        QPainterPath path;
        path.addPolygon(line);
        if (edge.critical) p_.strokePath(path, roundPen(render::atOpacity(base, 0.18), 5));
        const double width = selected ? 2.4 : edge.critical ? 1.8 : 1.2;
        const QPen stroke = roundPen(
            selected ? render::opaque(t_.accent) : render::atOpacity(colour, typed ? 0.95 : 0.7),
            width);
        if (typed && *edge.type == DepType::ss) {
          const QPainterPath dashes = render::dashPath(path, 6, 10, visible_);
          if (!dashes.isEmpty()) p_.strokePath(dashes, stroke);
        } else {
          p_.strokePath(path, stroke);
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
    const QPointF points[] = {tip, base + 3.5 * normal, base - 3.5 * normal};
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawPolygon(points, 3);
  }

  void chip(QPointF centre, const QString& text, const QColor& color) {
    const double w = text_.width(text, kChipPx, kChipWeight) + 12;
    const QRectF r(centre.x() - w / 2, centre.y() - 7, w, 14);
    if (!seen(r)) return;
    rounded(r, 5, render::opaque(t_.onBadge), QPen(color, 1));
    text_.draw(p_, text, {r.left() + 6, centre.y()}, color, kChipPx, kChipWeight);
  }

  void nodes() {
    for (const FlowNode& node : layout_.nodes()) {
      const QRectF r = render::toQt(node.rect);
      if (!seen(r, 6)) continue;
      if (!node.action) {
        rounded(r, r.height() / 2, render::opaque(t_.card), QPen(render::opaque(t_.accent), 1.2));
        text_.draw(p_, node.title, r.center(), render::opaque(t_.accent), 13, 700, HAlign::center);
        continue;
      }
      rounded(r.translated(1.5, 2), 10, render::atOpacity(t_.shadow, t_.shadowAlpha), Qt::NoPen);
      rounded(r, 10, render::atOpacity(node.action->color, 0.92), Qt::NoPen);
      const QPen outline = in_.selectedIds_.contains(node.id)
                               ? QPen(render::opaque(t_.accent), 1.8)
                               : QPen(render::atOpacity(t_.outline, 0.25), 1);
      rounded(r, 10, Qt::NoBrush, outline);
      if (in_.criticalIds_.contains(node.id)) {
        rounded(r, 10, Qt::NoBrush, QPen(render::opaque(t_.critical), 2));
      }
      const double cx = r.center().x();
      text_.draw(p_, node.title, {cx, r.top() + 21}, render::opaque(t_.onAction), 12, 700,
                 HAlign::center);
      text_.draw(p_, node.subtitle, {cx, r.top() + 41}, render::atOpacity(t_.onAction, 0.85), 10,
                 400, HAlign::center);
    }
  }

  const FlowchartPainter& in_;
  const Tokens& t_;
  QPainter& p_;
  FlowLayout layout_;
  render::TextKit text_;
  QRectF visible_;
};

void FlowchartPainter::paint(QPainter& painter, QSizeF) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  FlowFrame(*this, painter).run();
  painter.restore();
}
