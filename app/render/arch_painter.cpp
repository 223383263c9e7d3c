// The architecture painter: the document's items turned into Qt paths once and kept, and each
// frame drawn from them in the canvas's pixels; see arch_painter.h.
#include "render/arch_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <variant>
#include <vector>

#include "arch/arch_handles.h"
#include "arch/arch_outlines.h"
#include "arch/arch_placement.h"
#include "arch/arch_route_cache.h"
#include "arch/arch_routing.h"
#include "render/colors.h"
#include "util/label_colors.h"
#include "render/paint_util.h"
#include "render/raster/frame_share.h"
#include "render/raster/line_raster.h"
#include "render/raster/strip_paint.h"
#include "util/number_format.h"
#include "util/text_estimate.h"

using render::toQt;

namespace {

constexpr double kDashOn = 8;
constexpr double kDashPeriod = 14;  // 8 on, 6 off
constexpr double kConversionMs = 280;
constexpr double kRulerBand = 16;
// No paint draws more grid lines or ruler ticks along one axis than this, whatever a pan, a zoom
// or a canvas size asks (a grid that would need more is left out); with the lines counted by an
// integer, a huge pan that makes adding a step change nothing cannot keep a paint going either.
constexpr int kMostGridLines = 4096;
constexpr int kMostRulerTicks = 4096;

constexpr double kLabelPx = 12.5;
constexpr int kLabelWeight = 600;
constexpr double kLineHeight = 1.25;
constexpr double kConnLabelPx = 10.5;
constexpr int kConnLabelWeight = 400;
constexpr double kConnLabelMaxWidth = 180;
constexpr double kRulerPx = 9;
constexpr int kRulerWeight = 400;

// The labels' families; where they are missing Noto Sans CJK gives the Chinese and Latin glyphs
// alike, ahead of the generic family, which would set the Latin ones in another face.
const QStringList& labelFamilies() {
  static const QStringList families{
      QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
      QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")};
  return families;
}
// The symbols' letters and the ruler labels name no generic family.
const QStringList& smallFamilies() {
  static const QStringList families{QStringLiteral("Microsoft YaHei UI"),
                                    QStringLiteral("Microsoft YaHei"), QStringLiteral("Segoe UI"),
                                    QStringLiteral("Noto Sans CJK SC")};
  return families;
}

QColor color(quint32 argb) { return toQColor(argb); }

bool isFiniteValue(double v) { return std::isfinite(v); }

// ---- what the items look like, in world units -------------------------------------------------

struct RoundedBox {
  QRectF rect;
  double radius;
};

// One contour of a path in a form the line raster draws directly.
struct Piece {
  enum class Kind { box, ellipse, convex };
  Kind kind = Kind::box;
  QRectF rect;  // the box, or the ellipse's box
  double radius = 0;
  QPolygonF polygon;  // a convex polygon's corners
};

// A fill or a stroke of one path.
struct PathArt {
  enum class Kind { fill, stroke };
  Kind kind = Kind::fill;
  QPainterPath path;
  QRectF bounds;  // everything the paint can reach
  QColor color;
  double width = 0;
  bool round = true;  // round caps and joins; otherwise flat caps and mitre joins
  bool dashed = false;
  // A fill or a round stroke whose every contour is a plain or rounded rectangle (circles too),
  // an ellipse or (fills only) a convex polygon, none overlapping another: the line raster draws
  // those exactly and much faster than a path.
  std::vector<Piece> pieces;
  // A flat-ended stroke of level and upright segments that do not overlap: the rectangles it
  // covers, filled the same way.
  std::vector<QRectF> bars;
};

struct TextArt {
  QString text;
  QPointF topLeft;
  double px;
  int weight;
  QColor color;
};

struct LabelArt {
  QStringList lines;
  QPointF anchor;
  double px;
  double maxWidth;
  std::optional<QColor> own;  // text items take their stroke colour; the others the theme's
  // Over the shape's own details (a server's rails, a queue's chevrons): drawn on a plate of the
  // shape's fill over the page, so that none runs through its letters.
  std::optional<quint32> plateFill;
};

struct ShapeArt {
  ArchShape shape;
  std::vector<std::variant<PathArt, TextArt>> ops;  // in drawing order
  std::optional<LabelArt> label;
  QRectF cull;
};

struct ConnArt {
  ArchConnector connector;
  ArchPoints points;
  QPainterPath route;
  QRectF routeBounds;
  QColor color;
  std::optional<ArchTriangle> head;
  QPointF labelPoint;
  QRectF cull;
};

struct StrokeArt {
  ArchStroke stroke;  // the stroke drawn, for ink of the document
  QPainterPath path;
  QColor color;
  double width = 0;
  QRectF cull;
};

QRectF unite(const QRectF& a, const QRectF& b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  return a.united(b);
}

QRectF grown(const QRectF& r, double d) { return r.adjusted(-d, -d, d, d); }

QPainterPath qtPath(const geom::Path& path, bool fill) {
  QPainterPath out = render::toQPainterPath(path);
  // Overlapping contours of one fill (ports of a narrow switch) are filled, not cut out.
  if (fill) out.setFillRule(Qt::WindingFill);
  return out;
}

bool near(double a, double b, double eps) { return std::abs(a - b) <= eps; }

// The contour as a plain or rounded rectangle: lines along the edges of its box, cubics that are
// arcs of one radius about the corners' centres, as Path::addRect, addRRect and addOval (of a
// square) make them. None for any other contour.
std::optional<RoundedBox> roundedBoxOf(const geom::Contour& c) {
  if (!c.closed || c.segments.empty()) return std::nullopt;
  double l = c.start.x, r = l, t = c.start.y, b = t;
  for (const geom::Segment& s : c.segments) {
    const geom::Point e = s.end();
    l = std::min(l, e.x);
    r = std::max(r, e.x);
    t = std::min(t, e.y);
    b = std::max(b, e.y);
  }
  if (!(isFiniteValue(l) && isFiniteValue(r) && isFiniteValue(t) && isFiniteValue(b)) || !(r > l) ||
      !(b > t)) {
    return std::nullopt;
  }
  const double eps = 1e-7 * (1 + std::max({std::abs(l), std::abs(r), std::abs(t), std::abs(b)}));
  const auto onLevel = [&](double y) { return near(y, t, eps) || near(y, b, eps); };
  const auto onUpright = [&](double x) { return near(x, l, eps) || near(x, r, eps); };
  // Along one edge of the box, or no length at all.
  const auto alongEdge = [&](geom::Point p, geom::Point q) {
    return (near(p.y, q.y, eps) && onLevel(p.y)) || (near(p.x, q.x, eps) && onUpright(p.x));
  };
  const geom::Point s0 = c.start;
  double radius = 0;
  if (onLevel(s0.y)) {
    radius = std::min(s0.x - l, r - s0.x);
  } else if (onUpright(s0.x)) {
    radius = std::min(s0.y - t, b - s0.y);
  } else {
    return std::nullopt;
  }
  if (radius > std::min(r - l, b - t) / 2 + eps) return std::nullopt;
  const auto onCorner = [&](geom::Point p) {
    const double cx = p.x < (l + r) / 2 ? l + radius : r - radius;
    const double cy = p.y < (t + b) / 2 ? t + radius : b - radius;
    const bool inQuadrant = (p.x <= l + radius + eps || p.x >= r - radius - eps) &&
                            (p.y <= t + radius + eps || p.y >= b - radius - eps);
    return inQuadrant && near(std::hypot(p.x - cx, p.y - cy), radius, eps * 8);
  };
  const auto inside = [&](geom::Point p) {
    return p.x >= l - eps && p.x <= r + eps && p.y >= t - eps && p.y <= b + eps;
  };
  geom::Point at = s0;
  int arcs = 0;
  for (const geom::Segment& s : c.segments) {
    const geom::Point e = s.end();
    switch (s.kind) {
      case geom::SegmentKind::Line:
        if (!alongEdge(at, e)) return std::nullopt;
        break;
      case geom::SegmentKind::Cubic:
        if (!(radius > 0) || !onCorner(at) || !onCorner(e) || !inside(s.p[1]) || !inside(s.p[2])) {
          return std::nullopt;
        }
        ++arcs;
        break;
      case geom::SegmentKind::Quad:
        return std::nullopt;
    }
    at = e;
  }
  if (!alongEdge(at, s0)) return std::nullopt;
  // Round corners come as arcs; a plain rectangle has none and starts in a corner.
  if ((radius > eps) != (arcs > 0)) return std::nullopt;
  return RoundedBox{QRectF(QPointF(l, t), QPointF(r, b)), arcs > 0 ? radius : 0};
}

// The contour as the ellipse inscribed in its box, made of cubic arcs as Path::addOval makes it.
std::optional<QRectF> ellipseOf(const geom::Contour& c) {
  if (!c.closed || c.segments.size() < 4) return std::nullopt;
  double l = c.start.x, r = l, t = c.start.y, b = t;
  for (const geom::Segment& s : c.segments) {
    if (s.kind != geom::SegmentKind::Cubic) return std::nullopt;
    const geom::Point e = s.end();
    l = std::min(l, e.x);
    r = std::max(r, e.x);
    t = std::min(t, e.y);
    b = std::max(b, e.y);
  }
  if (!(isFiniteValue(l) && isFiniteValue(r) && isFiniteValue(t) && isFiniteValue(b)) || !(r > l) ||
      !(b > t)) {
    return std::nullopt;
  }
  const double cx = (l + r) / 2, cy = (t + b) / 2, a = (r - l) / 2, h = (b - t) / 2;
  const auto onIt = [&](geom::Point p) {
    const double u = (p.x - cx) / a, v = (p.y - cy) / h;
    return std::abs(u * u + v * v - 1) < 1e-6;
  };
  const auto inside = [&](geom::Point p) {
    const double eps = 1e-7 * (1 + std::abs(l) + std::abs(r) + std::abs(t) + std::abs(b));
    return p.x >= l - eps && p.x <= r + eps && p.y >= t - eps && p.y <= b + eps;
  };
  if (!onIt(c.start)) return std::nullopt;
  for (const geom::Segment& s : c.segments) {
    if (!onIt(s.end()) || !inside(s.p[1]) || !inside(s.p[2])) return std::nullopt;
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

// The closed polygon as a convex one, without repeated or collinear points; none when it turns
// both ways or has no area.
std::optional<QPolygonF> convexOf(const std::vector<geom::Point>& points) {
  QPolygonF polygon;
  for (const geom::Point& p : points) {
    if (polygon.isEmpty() || toQt(p) != polygon.back()) polygon.append(toQt(p));
  }
  if (polygon.size() > 1 && polygon.back() == polygon.front()) polygon.removeLast();
  const qsizetype n = polygon.size();
  if (n < 3) return std::nullopt;
  double turn = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF a = polygon[i], b = polygon[(i + 1) % n], d = polygon[(i + 2) % n];
    const double cross = (b.x() - a.x()) * (d.y() - b.y()) - (b.y() - a.y()) * (d.x() - b.x());
    if (!isFiniteValue(cross)) return std::nullopt;
    if (std::abs(cross) < 1e-12) continue;
    if (turn != 0 && (cross > 0) != (turn > 0)) return std::nullopt;
    turn = cross;
  }
  if (turn == 0) return std::nullopt;
  return polygon;
}

// Every contour as a piece, when they all are one and none comes within `gap` of another.
// Strokes take boxes and ellipses only: a polygon's outline goes through the raster's polylines.
std::vector<Piece> piecesOf(const geom::Path& path, bool fill, double gap = 0) {
  std::vector<Piece> out;
  for (const geom::Contour& c : path.contours()) {
    if (c.segments.empty()) continue;
    // Straight edges only: a curved convex outline (a cylinder's body) flattened finely enough
    // has so many edges that Qt fills it for less.
    const auto convex = [&]() -> std::optional<QPolygonF> {
      if (!fill || !c.closed || c.segments.size() > 8) return std::nullopt;
      std::vector<geom::Point> corners{c.start};
      for (const geom::Segment& s : c.segments) {
        if (s.kind != geom::SegmentKind::Line) return std::nullopt;
        corners.push_back(s.end());
      }
      return convexOf(corners);
    };
    Piece piece;
    if (const std::optional<RoundedBox> box = roundedBoxOf(c)) {
      piece.rect = box->rect;
      piece.radius = box->radius;
    } else if (const std::optional<QRectF> oval = ellipseOf(c)) {
      piece.kind = Piece::Kind::ellipse;
      piece.rect = *oval;
    } else if (const std::optional<QPolygonF> polygon = convex()) {
      piece.kind = Piece::Kind::convex;
      piece.polygon = *polygon;
      piece.rect = polygon->boundingRect();
    } else {
      return {};
    }
    for (const Piece& other : out) {
      if (grown(other.rect, gap).intersects(grown(piece.rect, gap))) return {};
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// Qt converts a path for drawing the first time it is drawn and keeps the result in the path's
// shared data, unguarded; the strips of a frame draw the same kept path at once, so it is drawn
// here once first, on the one thread that makes the paths, where nothing of it lands.
void convertForQt(const QPainterPath& path, bool fill) {
  thread_local QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&pixel);
  p.setRenderHint(QPainter::Antialiasing);
  if (fill) {
    p.fillPath(path, Qt::black);
  } else {
    p.strokePath(path, QPen(Qt::black, 1));
  }
}

// The rectangles a flat-ended pen covers along the path, when it is made of level and upright
// segments each its own open contour and none of them overlaps another.
std::vector<QRectF> barsOf(const geom::Path& path, double width) {
  std::vector<QRectF> out;
  const double h = width / 2;
  for (const geom::Contour& c : path.contours()) {
    if (c.segments.empty()) continue;
    if (c.closed || c.segments.size() != 1 || c.segments[0].kind != geom::SegmentKind::Line) {
      return {};
    }
    const geom::Point a = c.start, b = c.segments[0].p[1];
    QRectF bar;
    if (a.y == b.y && a.x != b.x) {
      bar = QRectF(QPointF(std::min(a.x, b.x), a.y - h), QPointF(std::max(a.x, b.x), a.y + h));
    } else if (a.x == b.x && a.y != b.y) {
      bar = QRectF(QPointF(a.x - h, std::min(a.y, b.y)), QPointF(a.x + h, std::max(a.y, b.y)));
    } else if (a == b) {
      continue;  // a flat-ended pen draws nothing along no length
    } else {
      return {};
    }
    for (const QRectF& other : out) {
      if (other.intersects(bar)) return {};
    }
    out.push_back(bar);
  }
  return out;
}

PathArt pathArt(const ArchPathOp& op) {
  PathArt a;
  a.color = color(op.pen.color);
  if (op.pen.style == ArchPaintStyle::fill) {
    a.kind = PathArt::Kind::fill;
    a.path = qtPath(op.path, true);
    a.bounds = grown(a.path.boundingRect(), 1);
    a.pieces = piecesOf(op.path, true);
    if (a.pieces.empty()) convertForQt(a.path, true);
    return a;
  }
  a.kind = PathArt::Kind::stroke;
  a.path = qtPath(op.path, false);
  a.width = op.pen.width;
  a.round = op.pen.cap == ArchStrokeCap::round && op.pen.join == ArchStrokeJoin::round;
  a.dashed = op.pen.dashed;
  // A mitre reaches a pen width beyond the path at its sharpest.
  a.bounds = grown(a.path.boundingRect(), (isFiniteValue(a.width) ? std::abs(a.width) : 0) + 1);
  if (!a.round && !a.dashed) {
    a.bars = barsOf(op.path, a.width);
    if (a.bars.empty()) convertForQt(a.path, false);
  }
  if (a.round && !a.dashed && isFiniteValue(a.width)) {
    a.pieces = piecesOf(op.path, false, a.width + 1);
  }
  return a;
}

// Where a shape's label is centred.
QPointF labelAnchor(const ArchShape& s) { return toQt(archLabelAnchor(s)); }

QRectF labelBox(const LabelArt& l) {
  const double half = l.lines.size() * kLineHeight * l.px / 2;
  return QRectF(l.anchor.x() - l.maxWidth / 2, l.anchor.y() - half, l.maxWidth, 2 * half)
      .adjusted(-0.25 * l.px, -0.25 * l.px, 0.25 * l.px, 0.25 * l.px);
}

ShapeArt makeShapeArt(const ArchShape& s) {
  ShapeArt art;
  art.shape = s;
  // Too far away to draw beside anything else: nothing of it is drawn.
  if (!archShapeWithinReach(s)) return art;
  for (const ArchDrawOp& op : archShapeDrawOps(s)) {
    if (const auto* path = std::get_if<ArchPathOp>(&op)) {
      PathArt piece = pathArt(*path);
      art.cull = unite(art.cull, piece.bounds);
      art.ops.emplace_back(std::move(piece));
    } else {
      const auto& t = std::get<ArchTextOp>(op);
      art.ops.emplace_back(TextArt{t.text, toQt(t.topLeft), t.size, t.weight, color(t.color)});
      // Wider than any line of that many letters can be: the cull only needs to hold it.
      art.cull = unite(art.cull,
                       QRectF(toQt(t.topLeft), QSizeF((t.text.size() + 1) * t.size, 1.6 * t.size)));
    }
  }
  if (!s.text.isEmpty()) {
    const bool isText = s.type == ArchShapeType::text;
    LabelArt label;
    label.lines = s.text.split(QLatin1Char('\n'));
    label.anchor = labelAnchor(s);
    label.px = isText ? std::clamp(0.72 * s.rect.height(), 10.0, 120.0) : kLabelPx;
    label.maxWidth = std::max(s.rect.width() - 12, 24.0);
    if (isText) label.own = color(s.stroke);
    if (!isText) {
      double widest = 0;
      for (const QString& line : label.lines) widest = std::max(widest, textest::width(line, label.px));
      const geom::Rect box = geom::Rect::fromCenter(
          {label.anchor.x(), label.anchor.y()}, std::min(widest, label.maxWidth),
          static_cast<double>(label.lines.size()) * kLineHeight * label.px);
      if (widest > 0 && archLabelCrossesDetails(s, box)) label.plateFill = s.fill;
    }
    art.cull = unite(art.cull, labelBox(label));
    art.label = std::move(label);
  }
  return art;
}

ConnArt makeConnArt(const ArchConnector& c, const ArchConnGeometry& g) {
  ConnArt art;
  art.connector = c;
  if (!archRouteWithinReach(g)) {
    art.connector.label.clear();
    return art;
  }
  art.points = g.points;
  art.route = render::toQPainterPath(g.path);
  art.color = color(c.color);
  art.head = archRouteArrowHead(g.points);
  art.labelPoint = toQt(g.labelPoint);
  art.routeBounds = grown(art.route.boundingRect(), 1.5);
  art.cull = art.routeBounds;
  if (art.head) {
    // The head's corners with a pixel's softening round them (a rectangle of no size would
    // count as none).
    for (const geom::Point& p : *art.head)
      art.cull = unite(art.cull, grown(QRectF(toQt(p), QSizeF(0, 0)), 1.5));
  }
  if (!c.label.isEmpty()) {
    // The box is at most 190 wide (the text cut at 180) and a line and 6 high, on its point or
    // beside the line where it would cover the head: there as wide as the text can be.
    const QRectF most(QPointF(-96, -16), QSizeF(192, 32));
    art.cull = unite(art.cull, most.translated(art.labelPoint));
    const double w = std::min(textest::width(c.label, kConnLabelPx), kConnLabelMaxWidth) + 10;
    art.cull = unite(art.cull, most.translated(toQt(archConnectorLabelCentre(
                                   g.points, g.labelPoint, w, most.height() - 12))));
  }
  return art;
}

StrokeArt makeStrokeArt(const ArchPoints& pts, QColor c, double width) {
  StrokeArt art;
  if (!archWithinReach(pts)) return art;
  art.path = render::toQPainterPath(archSmoothPath(pts));
  art.color = c;
  art.width = width;
  art.cull = grown(art.path.boundingRect(), (isFiniteValue(width) ? std::abs(width) / 2 : 0) + 1);
  return art;
}

bool sameList(const auto& a, const auto& b) {
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Arts of a list of items kept from the last document, each reused while its item is unchanged;
// the new ones made on the pool.
template <typename Item, typename Art, typename Same, typename Make>
void refresh(const QList<Item>& items, QList<Item>& keptItems,
             std::vector<std::shared_ptr<const Art>>& arts, Same&& same, Make&& make) {
  if (sameList(items, keptItems) && arts.size() == static_cast<size_t>(items.size())) return;
  std::vector<std::shared_ptr<const Art>> next;
  next.reserve(static_cast<size_t>(items.size()));
  std::vector<qsizetype> fresh;  // the items whose arts are made anew
  // Items moved to another place are found by id; an item edited in place is made again.
  std::optional<QHash<QString, size_t>> byId;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::shared_ptr<const Art> art;
    const bool inPlace = i < keptItems.size() && keptItems[i].id == item.id;
    if (inPlace && static_cast<size_t>(i) < arts.size() && same(*arts[static_cast<size_t>(i)], i)) {
      art = arts[static_cast<size_t>(i)];
    } else if (!inPlace && !arts.empty()) {
      // Not where it was: an item inserted or removed before it.
      if (!byId) {
        byId.emplace();
        for (size_t k = arts.size(); k-- > 0;)
          byId->insert(keptItems[static_cast<qsizetype>(k)].id, k);
      }
      const auto found = byId->constFind(item.id);
      if (found != byId->cend() && same(*arts[*found], i)) art = arts[*found];
    }
    if (!art) fresh.push_back(i);
    next.push_back(std::move(art));
  }
  // The arts of a document just opened (10,000 shapes) take longer than a frame on one thread.
  constexpr size_t kAlone = 256;  // below this, starting threads costs more than it saves
  const auto makeFresh = [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const qsizetype i = fresh[k];
      next[static_cast<size_t>(i)] = std::make_shared<const Art>(make(i));
    }
  };
  if (fresh.size() < kAlone) {
    makeFresh(0, fresh.size());
  } else {
    render::shareOut(fresh.size(), 128, makeFresh);
  }
  arts = std::move(next);
  keptItems = items;
}

}  // namespace

// ---- what is kept between frames ---------------------------------------------------------------

// The last frame's items as painted over the background, with what they were painted from.
struct ArchPaintPicture {
  QImage image;
  QList<ArchShape> shapes;
  QList<ArchConnector> connectors;
  QList<ArchStroke> strokes;
  QList<ArchLayer> layers;
  double zoom = 0, panX = 0, panY = 0, gridSize = 0;
  std::optional<Tokens> tokens;
  bool showSheet = false;
  QSizeF size;
  QRgb background = 0;
  // The arts painted, to tell which items an edit changed.
  std::vector<std::shared_ptr<const ShapeArt>> shapeArts;
  std::vector<std::shared_ptr<const ConnArt>> connArts;
  std::vector<std::shared_ptr<const StrokeArt>> strokeArts;
};

struct ArchPaintKept {
  QList<ArchShape> shapes;
  std::vector<std::shared_ptr<const ShapeArt>> shapeArts;
  ArchRouteCache routes;
  QList<ArchConnector> connectors;
  std::vector<std::shared_ptr<const ConnArt>> connArts;
  QList<ArchStroke> strokes;
  std::vector<std::shared_ptr<const StrokeArt>> strokeArts;
  // The first item of each id, for the selection.
  QList<ArchShape> indexedShapes;
  QList<ArchConnector> indexedConnectors;
  QList<ArchStroke> indexedStrokes;
  QHash<QString, qsizetype> shapeIndex, connectorIndex, strokeIndex;

  using Picture = ArchPaintPicture;
  std::optional<Picture> picture;

  void update(const ArchDoc& doc) {
    refresh(
        doc.shapes, shapes, shapeArts,
        [&](const ShapeArt& art, qsizetype i) { return art.shape == doc.shapes[i]; },
        [&](qsizetype i) { return makeShapeArt(doc.shapes[i]); });
    const QList<ArchConnGeometry>& geometries = routes.routes(doc);
    refresh(
        doc.connectors, connectors, connArts,
        [&](const ConnArt& art, qsizetype i) {
          return art.connector == doc.connectors[i] && art.points == geometries[i].points;
        },
        [&](qsizetype i) { return makeConnArt(doc.connectors[i], geometries[i]); });
    // The routes may change with the shapes while the connectors stay.
    for (qsizetype i = 0; routes.lastRouted() > 0 && i < doc.connectors.size(); ++i) {
      auto& art = connArts[static_cast<size_t>(i)];
      if (art->points != geometries[i].points) {
        art = std::make_shared<const ConnArt>(makeConnArt(doc.connectors[i], geometries[i]));
      }
    }
    refresh(
        doc.strokes, strokes, strokeArts,
        [&](const StrokeArt& art, qsizetype i) { return art.stroke == doc.strokes[i]; },
        [&](qsizetype i) {
          const ArchStroke& s = doc.strokes[i];
          StrokeArt art = makeStrokeArt(s.pts, color(s.color), s.width);
          art.stroke = s;
          return art;
        });
  }

  template <typename Item>
  static void index(const QList<Item>& items, QList<Item>& kept, QHash<QString, qsizetype>& out) {
    if (sameList(items, kept) && out.size() > 0) return;
    out.clear();
    out.reserve(items.size());
    for (qsizetype i = items.size(); i-- > 0;) out.insert(items[i].id, i);
    kept = items;
  }
  void indexIds(const ArchDoc& doc) {
    index(doc.shapes, indexedShapes, shapeIndex);
    index(doc.connectors, indexedConnectors, connectorIndex);
    index(doc.strokes, indexedStrokes, strokeIndex);
  }
};

ArchPaintCache::ArchPaintCache() : kept_(std::make_unique<ArchPaintKept>()) {}
ArchPaintCache::~ArchPaintCache() = default;

// ---- what one frame draws ----------------------------------------------------------------------

struct ArchFramePlan {
  double z = 1;  // the hairline factor
  // In document order; none where the item's layer is hidden (or a preview names no connector).
  std::vector<const ShapeArt*> shapes;
  std::vector<const ConnArt*> connectors;
  std::vector<const StrokeArt*> strokes;
  // Made for this frame: the items a drag or an edit shows elsewhere.
  std::deque<ShapeArt> ownShapes;
  std::deque<ConnArt> ownConnectors;

  struct Conversion {
    std::optional<StrokeArt> ink;  // none once it has faded out
    ShapeArt shape;
    double opacity;
    QRectF layer;  // what the shape's layer holds
  };
  std::vector<Conversion> conversions;

  // The selection's marks.
  std::vector<QPainterPath> frames;  // dashed, in the selection pen
  std::optional<QPainterPath> groupFrame;
  std::vector<QRectF> handles;
  std::vector<QPointF> dots;

  std::optional<StrokeArt> draft;

  // What of the world this frame draws otherwise than the document alone would: see
  // ArchPainter::changedArea.
  QRectF changed;
};

namespace {

// A path works out its bounds on first use and keeps them in its shared data; the strips of a
// frame read the plan's paths at once, so their bounds are worked out here, as they are made.
QPainterPath roundedRectPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  path.boundingRect();
  return path;
}

bool shown(const ArchDoc& doc, const QString& layerId) { return doc.isLayerVisible(layerId); }

bool isOpenShape(ArchShapeType t) {
  return t == ArchShapeType::line || t == ArchShapeType::polyline || t == ArchShapeType::curve;
}

}  // namespace

ArchPainter::ArchPainter(ArchDoc arch, Tokens tokens, ArchPainterInputs inputs,
                         ArchPaintCache* cache)
    : arch_(std::move(arch)), tokens_(tokens), inputs_(std::move(inputs)), cache_(cache) {}

ArchPainter::~ArchPainter() = default;

void ArchPainter::prepare() const { plan(); }

QRectF ArchPainter::changedArea(QSizeF size) const {
  const ArchFramePlan& p = plan();
  const double k = arch_.zoom;
  const QRectF canvas(QPointF(0, 0), size);
  if (!(k > 0) || !std::isfinite(k) || !std::isfinite(arch_.panX) || !std::isfinite(arch_.panY)) {
    return canvas;
  }
  const auto onCanvas = [&](const QRectF& world) {
    return QRectF(world.left() * k + arch_.panX, world.top() * k + arch_.panY, world.width() * k,
                  world.height() * k);
  };
  QRectF out = p.changed.isNull() ? QRectF() : onCanvas(p.changed);
  // Guides run across the whole view; the pointer's marks along the rulers' bands.
  const double half = 1.2 / 2 / p.z * k + 2;
  for (const double x : inputs_.guideXs) {
    if (std::isfinite(x))
      out = unite(out, QRectF(x * k + arch_.panX - half, 0, 2 * half, size.height()));
  }
  for (const double y : inputs_.guideYs) {
    if (std::isfinite(y))
      out = unite(out, QRectF(0, y * k + arch_.panY - half, size.width(), 2 * half));
  }
  if (inputs_.showRulers && inputs_.cursorWorld) out = canvas;
  return out.intersected(canvas);
}

ArchPaintKept& ArchPainter::kept() const {
  if (cache_ != nullptr) return *cache_->kept_;
  if (ownCache_ == nullptr) ownCache_ = std::make_unique<ArchPaintCache>();
  return *ownCache_->kept_;
}

bool ArchPainter::previewsItems() const {
  const ArchPainterInputs& in = inputs_;
  return in.previewShape || in.previewConnector || (in.moveDeltas && !in.moveDeltas->isEmpty()) ||
         (in.resizeId && in.resizeRect);
}

const ArchFramePlan& ArchPainter::plan() const {
  std::call_once(planned_, [this] {
    ArchPaintKept& kept = this->kept();
    const ArchDoc& doc = arch_;
    const ArchPainterInputs& in = inputs_;
    kept.update(doc);

    auto plan = std::make_unique<ArchFramePlan>();
    plan->z = archHairline(doc.zoom);

    // `_preview`: the shape as the drag or edit in progress shows it.
    const bool resizing = in.resizeId && in.resizeRect;
    const bool moving = in.moveDeltas && !in.moveDeltas->isEmpty();
    const bool anyPreview = in.previewShape || moving || resizing;
    // Every connector end is asked about; a drag of a few shapes is answered by comparing ids,
    // which is cheaper than hashing each end's id.
    QStringList few;
    if (moving && in.moveDeltas->size() <= 16) few = in.moveDeltas->keys();
    const auto previewed = [&](const QString& id) {
      if (in.previewShape && in.previewShape->id == id) return true;
      if (resizing && *in.resizeId == id) return true;
      if (!moving) return false;
      return in.moveDeltas->size() <= 16 ? few.contains(id) : in.moveDeltas->contains(id);
    };
    const auto preview = [&](const ArchShape& s) -> ArchShape {
      if (in.previewShape && in.previewShape->id == s.id) return *in.previewShape;
      if (moving) {
        const auto found = in.moveDeltas->constFind(s.id);
        if (found != in.moveDeltas->cend()) return s.translated(*found);
      }
      if (resizing && *in.resizeId == s.id) return s.copyWith({.rect = *in.resizeRect});
      return s;
    };

    plan->shapes.reserve(static_cast<size_t>(doc.shapes.size()));
    for (qsizetype i = 0; i < doc.shapes.size(); ++i) {
      const ArchShape& s = doc.shapes[i];
      if (!shown(doc, s.layerId)) {
        plan->shapes.push_back(nullptr);
      } else if (anyPreview && previewed(s.id)) {
        plan->shapes.push_back(&plan->ownShapes.emplace_back(makeShapeArt(preview(s))));
        plan->changed = unite(plan->changed, plan->shapes.back()->cull);
        plan->changed = unite(plan->changed, kept.shapeArts[static_cast<size_t>(i)]->cull);
      } else {
        plan->shapes.push_back(kept.shapeArts[static_cast<size_t>(i)].get());
      }
    }

    // Connectors that follow a previewed shape, and the one being edited, routed afresh; the
    // others keep their routes, which a preview cannot change.
    plan->connectors.reserve(static_cast<size_t>(doc.connectors.size()));
    QList<ArchConnector> rerouted;
    std::vector<size_t> reroutedAt;
    for (qsizetype i = 0; i < doc.connectors.size(); ++i) {
      const ArchConnector& c = doc.connectors[i];
      plan->connectors.push_back(shown(doc, c.layerId) ? kept.connArts[static_cast<size_t>(i)].get()
                                                       : nullptr);
      if (plan->connectors.back() == nullptr) continue;
      if (in.previewConnector && in.previewConnector->id == c.id) {
        rerouted.append(*in.previewConnector);
      } else if (anyPreview &&
                 ((c.fromId && previewed(*c.fromId)) || (c.toId && previewed(*c.toId)))) {
        rerouted.append(c);
      } else {
        continue;
      }
      reroutedAt.push_back(static_cast<size_t>(i));
    }
    if (!rerouted.isEmpty()) {
      const QList<ArchConnGeometry> routes = archConnectorGeometriesOf(
          doc, rerouted, anyPreview ? ArchShapeOverride(preview) : ArchShapeOverride());
      for (qsizetype k = 0; k < rerouted.size(); ++k) {
        const size_t at = reroutedAt[static_cast<size_t>(k)];
        plan->connectors[at] =
            &plan->ownConnectors.emplace_back(makeConnArt(rerouted[k], routes[k]));
        plan->changed = unite(plan->changed, plan->connectors[at]->cull);
        plan->changed = unite(plan->changed, kept.connArts[at]->cull);
      }
    }

    plan->strokes.reserve(static_cast<size_t>(doc.strokes.size()));
    for (qsizetype i = 0; i < doc.strokes.size(); ++i) {
      plan->strokes.push_back(shown(doc, doc.strokes[i].layerId)
                                  ? kept.strokeArts[static_cast<size_t>(i)].get()
                                  : nullptr);
    }

    // Conversions: the ink fades out while the shape fades in.
    for (const ArchConversion& c : in.conversions) {
      double t = (in.nowMs - c.startMs) / kConversionMs;
      t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
      ArchFramePlan::Conversion conv{std::nullopt, makeShapeArt(c.shape), std::round(t * 255) / 255,
                                     grown(toQt(c.shape.bounds()), 12)};
      const double inkAlpha = (1 - t) * 0.9;
      if (inkAlpha > 0) {
        conv.ink = makeStrokeArt(c.points, render::atOpacity(c.shape.stroke, inkAlpha), 2.2);
      }
      plan->conversions.push_back(std::move(conv));
    }

    // The selection: each id's first item among the shapes, the connectors and the ink.
    if (!in.selectedIds.isEmpty()) {
      // A few ids are looked for one by one; many through an index of the document's ids, kept
      // while the document stays.
      const bool indexed = in.selectedIds.size() > 8;
      if (indexed) kept.indexIds(doc);
      const auto firstOf = [&](const auto& items, const QHash<QString, qsizetype>& index,
                               const QString& id) -> qsizetype {
        if (indexed) return index.value(id, -1);
        for (qsizetype i = 0; i < items.size(); ++i) {
          if (items[i].id == id) return i;
        }
        return -1;
      };
      std::optional<geom::Rect> group;
      const auto merge = [&](const geom::Rect& box) {
        group = group ? group->expandToInclude(box) : box;
      };
      const double zoom = doc.zoom;
      for (const QString& id : in.selectedIds) {
        if (const qsizetype si = firstOf(doc.shapes, kept.shapeIndex, id); si >= 0) {
          const ArchShape& stored = doc.shapes[si];
          if (!shown(doc, stored.layerId)) continue;
          const ArchShape s = preview(stored);
          if (isOpenShape(s.type)) {
            if (s.type == ArchShapeType::line && s.a && s.b) {
              plan->dots.push_back(toQt(*s.a));
              plan->dots.push_back(toQt(*s.b));
            } else {
              for (const geom::Point& p : s.pts) plan->dots.push_back(toQt(p));
            }
            merge(s.bounds());
          } else {
            const geom::Rect frame = s.rect.inflate(4);
            plan->frames.push_back(roundedRectPath(toQt(frame), 4));
            for (const geom::Rect& h : archHandleRects(s.rect, zoom))
              plan->handles.push_back(toQt(h));
            merge(frame);
          }
        } else if (const qsizetype ci = firstOf(doc.connectors, kept.connectorIndex, id); ci >= 0) {
          const ConnArt* art = plan->connectors[static_cast<size_t>(ci)];
          if (art == nullptr || art->points.isEmpty()) continue;
          for (const geom::Point& p : art->points) plan->dots.push_back(toQt(p));
          const geom::Rect box = geom::Rect::fromPoints(art->points.first(), art->points.last());
          if (group) {
            merge(box);
          } else {
            group = box.inflate(6);
          }
        } else if (const qsizetype ki = firstOf(doc.strokes, kept.strokeIndex, id); ki >= 0) {
          const ArchStroke& k = doc.strokes[ki];
          if (!shown(doc, k.layerId)) continue;
          const geom::Rect frame = k.bounds().inflate(5);
          plan->frames.push_back(roundedRectPath(toQt(frame), 4));
          merge(frame);
        }
      }
      if (in.selectedIds.size() > 1 && group) {
        plan->groupFrame = roundedRectPath(toQt(group->inflate(8)), 6);
      }
    }

    if (in.draft && in.draft->size() >= 2) {
      plan->draft = makeStrokeArt(*in.draft, color(in.penColor), 2.2);
    }

    // Everything the inputs add, as far as its pens reach.
    const double reach = 6 / plan->z;
    for (const ArchFramePlan::Conversion& c : plan->conversions) {
      plan->changed = unite(plan->changed, c.layer);
      if (c.ink) plan->changed = unite(plan->changed, c.ink->cull);
    }
    for (const QPainterPath& frame : plan->frames) {
      plan->changed = unite(plan->changed, grown(frame.boundingRect(), reach));
    }
    if (plan->groupFrame) {
      plan->changed = unite(plan->changed, grown(plan->groupFrame->boundingRect(), reach));
    }
    for (const QRectF& h : plan->handles) plan->changed = unite(plan->changed, grown(h, reach));
    for (const QPointF& d : plan->dots) {
      plan->changed = unite(plan->changed, grown(QRectF(d, QSizeF(0, 0)), reach));
    }
    if (plan->draft) plan->changed = unite(plan->changed, plan->draft->cull);
    if (in.marquee)
      plan->changed = unite(plan->changed, grown(toQt(*in.marquee).normalized(), reach));
    plan_ = std::move(plan);
  });
  return *plan_;
}

// ---- painting ----------------------------------------------------------------------------------

namespace {

// Where one part of a frame draws: the painter, the line raster over its pixels when it has one,
// the text kits and what of the world lands on the device.
struct Surface {
  QPainter& p;
  std::unique_ptr<render::LineRaster> lines;
  render::TextKit text;   // shape and connector labels
  render::TextKit small;  // symbol letters and rulers
  QRectF visible;
  // The whole frame's view, the same in every strip: dashes that Qt strokes are made for all of
  // it, since Qt rasterises a path's pixels a shade differently with other pieces beside them.
  QRectF view;

  explicit Surface(QPainter& painter)
      : p(painter),
        lines(render::LineRaster::forPainter(painter)),
        text(painter, labelFamilies()),
        small(painter, smallFamilies()),
        visible(render::visibleArea(painter)),
        view(visible) {}

  // Inline: tens of thousands of items are tried against every strip of a frame.
  bool seen(const QRectF& r) const {
    return r.left() < visible.right() && r.right() > visible.left() && r.top() < visible.bottom() &&
           r.bottom() > visible.top();
  }
};

QPen flatPen(const QColor& c, double width) {
  return QPen(QBrush(c), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}
QPen roundPen(const QColor& c, double width) {
  return QPen(QBrush(c), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// `_dash`: every contour in dashes of 8 and gaps of 6 in the path's own units, each contour
// starting with a dash. Curves are flattened at the view's scale, so that the dashes follow them
// to a fraction of a pixel at any zoom.
QPainterPath dashes(const QPainterPath& path, double scale, const QRectF& visible) {
  const double k = scale > 0 && isFiniteValue(scale) ? scale : 1;
  const QTransform down = QTransform::fromScale(1 / k, 1 / k);
  QPainterPath out;
  for (const QPolygonF& contour : path.toSubpathPolygons(QTransform::fromScale(k, k))) {
    out.addPath(render::dashPolyline(down.map(contour), kDashOn, kDashPeriod, visible));
  }
  return out;
}

// Qt keeps what it works out for drawing a path in the path's shared data, unguarded. Kept paths
// that Qt draws beside the line raster are prepared for that as they are made (convertForQt);
// where there is no raster (a recording or vector device, an image of another format, which a
// frame in strips could still be) Qt draws everything, from a copy of its own.
QPainterPath forQt(const Surface& s, const QPainterPath& path) {
  if (s.lines || path.elementCount() == 0) return path;
  QPainterPath copy = path;
  const QPainterPath::Element first = copy.elementAt(0);
  copy.setElementPositionAt(0, first.x, first.y);  // detaches the copy
  return copy;
}

void fillPath(Surface& s, const QPainterPath& path, const QColor& c) {
  s.p.setPen(Qt::NoPen);
  s.p.setBrush(c);
  s.p.drawPath(forQt(s, path));
}

// A stroke with round caps and joins.
// Chords shorter than this many pixels are merged: a small shape or a scribble of ink seen from
// far off flattens into many of them.
constexpr double kMergePx = 0.25;

void strokeRound(Surface& s, const QPainterPath& path, double width, const QColor& c) {
  if (s.lines) {
    s.lines->stroke(path, width, c, kMergePx);
  } else {
    s.p.strokePath(forQt(s, path), roundPen(c, width));
  }
}

void fillBox(Surface& s, const QRectF& r, double radius, const QColor& c) {
  if (s.lines) {
    s.lines->fillRoundedRect(r, radius, c);
    return;
  }
  s.p.setPen(Qt::NoPen);
  s.p.setBrush(c);
  if (radius > 0) {
    s.p.drawRoundedRect(r, radius, radius);
  } else {
    s.p.drawRect(r);
  }
}

void drawPathArt(Surface& s, const PathArt& a, double scale) {
  if (!s.seen(a.bounds)) return;
  if (a.kind == PathArt::Kind::fill) {
    if (s.lines && !a.pieces.empty()) {
      for (const Piece& piece : a.pieces) {
        switch (piece.kind) {
          case Piece::Kind::box:
            s.lines->fillRoundedRect(piece.rect, piece.radius, a.color);
            break;
          case Piece::Kind::ellipse:
            s.lines->fillEllipse(piece.rect, a.color);
            break;
          case Piece::Kind::convex:
            s.lines->fillConvex(piece.polygon, a.color);
            break;
        }
      }
    } else {
      fillPath(s, a.path, a.color);
    }
    return;
  }
  if (a.dashed) {
    if (a.round && s.lines) {
      strokeRound(s, dashes(a.path, scale, s.visible), a.width, a.color);
    } else {
      s.p.strokePath(dashes(a.path, scale, s.view),
                     a.round ? roundPen(a.color, a.width) : flatPen(a.color, a.width));
    }
  } else if (a.round && s.lines && !a.pieces.empty()) {
    for (const Piece& piece : a.pieces) {
      if (piece.kind == Piece::Kind::ellipse) {
        s.lines->strokeEllipse(piece.rect, a.width, a.color);
      } else {
        s.lines->strokeRoundedRect(piece.rect, piece.radius, a.width, a.color);
      }
    }
  } else if (a.round) {
    strokeRound(s, a.path, a.width, a.color);
  } else if (s.lines && !a.bars.empty()) {
    for (const QRectF& bar : a.bars) s.lines->fillRoundedRect(bar, 0, a.color);
  } else {
    s.p.strokePath(forQt(s, a.path), flatPen(a.color, a.width));
  }
}

// A line of text with its top-left corner at the point.
void textAt(Surface& s, render::TextKit& kit, const QString& text, QPointF topLeft, const QColor& c,
            double px, int weight) {
  kit.draw(s.p, text, {topLeft.x(), topLeft.y() + kit.height(px, weight) / 2}, c, px, weight);
}

// `_label`: the lines of a label centred on its anchor, each cut with "…" to the width.
void drawLabel(Surface& s, const LabelArt& l, const QColor& c, const Tokens& t) {
  const double lineHeight = kLineHeight * l.px;
  const double top = l.anchor.y() - l.lines.size() * lineHeight / 2;
  if (l.plateFill) {
    double widest = 0;
    for (const QString& line : l.lines) {
      if (!line.isEmpty())
        widest = std::max(widest, s.text.elidedWithWidth(line, l.px, kLabelWeight, l.maxWidth).second);
    }
    const QRectF plate(l.anchor.x() - widest / 2 - 3, top - 1, widest + 6,
                       l.lines.size() * lineHeight + 2);
    fillBox(s, plate, 3, toQColor(labelcolors::over(*l.plateFill, t.canvas)));
  }
  for (qsizetype i = 0; i < l.lines.size(); ++i) {
    if (l.lines[i].isEmpty()) continue;
    const auto [line, width] = s.text.elidedWithWidth(l.lines[i], l.px, kLabelWeight, l.maxWidth);
    s.text.draw(s.p, line,
                {l.anchor.x() - width / 2, top + (static_cast<double>(i) + 0.5) * lineHeight}, c,
                l.px, kLabelWeight);
  }
}

// `_drawShape`: the outline, fills and details, then the label.
void drawShape(Surface& s, const ShapeArt& art, const Tokens& t, double scale) {
  for (const auto& op : art.ops) {
    if (const auto* path = std::get_if<PathArt>(&op)) {
      drawPathArt(s, *path, scale);
    } else {
      const TextArt& text = std::get<TextArt>(op);
      textAt(s, s.small, text.text, text.topLeft, text.color, text.px, text.weight);
    }
  }
  if (art.label) drawLabel(s, *art.label, art.label->own.value_or(color(t.text)), t);
}

}  // namespace

// One paint: the world under the document's view, then the rulers over it in pixels.
class ArchFrame {
 public:
  ArchFrame(const ArchPainter& in, QPainter& p, QSizeF size)
      : in_(in), doc_(in.arch_), t_(in.tokens_), plan_(in.plan()), p_(p), size_(size) {}

  void run(ArchPaintPart part) {
    const bool items = part != ArchPaintPart::overlays;
    const bool overlays = part != ArchPaintPart::items;
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setRenderHint(QPainter::TextAntialiasing);
    p_.save();
    p_.translate(doc_.panX, doc_.panY);
    p_.scale(doc_.zoom, doc_.zoom);
    {
      Surface world(p_);
      world.view = view();
      if (items) {
        grid(world);
        if (in_.inputs_.showSheet) sheet(world);
        connectors(world);
        shapes(world);
        ink(world);
      }
      if (overlays) {
        conversions(world);
        selection(world);
        guides(world);
        marquee(world);
        if (plan_.draft) drawStroke(world, *plan_.draft);
      }
    }
    p_.restore();
    if (overlays && in_.inputs_.showRulers) rulers();
    p_.restore();
  }

 private:
  double z() const { return plan_.z; }
  // What of the world the whole canvas shows, whatever part of it this paint covers.
  QRectF view() const {
    const double k = doc_.zoom;
    if (!(k > 0) || !isFiniteValue(k) || !isFiniteValue(doc_.panX) || !isFiniteValue(doc_.panY)) {
      return {};
    }
    return QRectF(-doc_.panX / k, -doc_.panY / k, size_.width() / k, size_.height() / k);
  }
  // The view's scale, for flattening curves that are dashed.
  double scale() const { return doc_.zoom; }

  void drawStroke(Surface& s, const StrokeArt& art) {
    if (art.path.isEmpty() || !s.seen(art.cull)) return;
    strokeRound(s, art.path, art.width, art.color);
  }

  // `_dash` stroked with a flat pen of `px` pixels.
  void dashed(Surface& s, const QPainterPath& path, double px, const QColor& c) {
    const QPainterPath d = dashes(path, scale(), s.view);
    if (!d.isEmpty()) s.p.strokePath(d, flatPen(c, px / z()));
  }

  // `_grid`: dots on the multiples of the grid step, doubled until they lie 9 pixels apart.
  void grid(Surface& s) {
    double g = doc_.gridSize;
    if (!(g > 4) || !isFiniteValue(g)) return;
    while (g * z() < 9) g *= 2;
    const double w = size_.width(), h = size_.height();
    const double x0 = -doc_.panX / z(), x1 = (w - doc_.panX) / z();
    const double y0 = -doc_.panY / z(), y1 = (h - doc_.panY) / z();
    const double kx0 = std::floor(x0 / g), kx1 = std::floor(x1 / g);
    const double ky0 = std::floor(y0 / g), ky1 = std::floor(y1 / g);
    if (!(isFiniteValue(kx0) && isFiniteValue(kx1) && isFiniteValue(ky0) && isFiniteValue(ky1)))
      return;
    if (kx1 - kx0 + 1 > kMostGridLines || ky1 - ky0 + 1 > kMostGridLines) return;
    const double r = 1.1 / z();
    // Only the dots on this part of the device are walked, counted from the first of the view.
    const QRectF area = grown(s.visible, r);
    const double fx = std::max(kx0, std::ceil(area.left() / g));
    const double lx = std::min(kx1, std::floor(area.right() / g));
    const double fy = std::max(ky0, std::ceil(area.top() / g));
    const double ly = std::min(ky1, std::floor(area.bottom() / g));
    if (!(lx >= fx && ly >= fy)) return;
    const int nx = static_cast<int>(lx - fx) + 1, ny = static_cast<int>(ly - fy) + 1;
    const QColor c = render::atOpacity(t_.gridDot, 0.6);
    if (s.lines) {
      std::vector<QPointF> centres;
      centres.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
      for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) centres.emplace_back((fx + i) * g, (fy + j) * g);
      }
      s.lines->fillDots(centres, r, c);
      return;
    }
    QPainterPath dots;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) dots.addEllipse(QPointF((fx + i) * g, (fy + j) * g), r, r);
    }
    fillPath(s, dots, c);
  }

  // The A0 sheet's frame, one pixel wide.
  void sheet(Surface& s) {
    const QRectF sheet = toQt(kArchSheet);
    const double w = 1 / z();
    if (!s.seen(grown(sheet, w))) return;
    const QColor c = color(t_.borderStrong);
    if (s.lines) {
      // The four sides of a mitred frame, each pixel covered once.
      const double h = w / 2;
      const QRectF sides[] = {QRectF(QPointF(sheet.left() - h, sheet.top() - h),
                                     QPointF(sheet.right() + h, sheet.top() + h)),
                              QRectF(QPointF(sheet.left() - h, sheet.bottom() - h),
                                     QPointF(sheet.right() + h, sheet.bottom() + h)),
                              QRectF(QPointF(sheet.left() - h, sheet.top() + h),
                                     QPointF(sheet.left() + h, sheet.bottom() - h)),
                              QRectF(QPointF(sheet.right() - h, sheet.top() + h),
                                     QPointF(sheet.right() + h, sheet.bottom() - h))};
      for (const QRectF& side : sides) s.lines->fillRoundedRect(side, 0, c);
      return;
    }
    s.p.setPen(flatPen(c, w));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawRect(sheet);
  }

  // `_connector` for every connector, each with its arrowhead and label.
  void connectors(Surface& s) {
    for (const ConnArt* art : plan_.connectors) {
      if (art == nullptr || !s.seen(art->cull)) continue;
      if (s.seen(art->routeBounds)) {
        if (art->connector.dashed) {
          const QPainterPath d = dashes(art->route, scale(), s.visible);
          if (!d.isEmpty()) strokeRound(s, d, 1.6, art->color);
        } else {
          strokeRound(s, art->route, 1.6, art->color);
        }
      }
      if (art->head) arrowHead(s, *art->head, art->color);
    }
    // The labels over all the lines: a later connector's line would run through an earlier one's.
    for (const ConnArt* art : plan_.connectors) {
      if (art == nullptr || art->connector.label.isEmpty() || !s.seen(art->cull)) continue;
      connLabel(s, *art);
    }
  }

  void arrowHead(Surface& s, const ArchTriangle& head, const QColor& c) {
    const QPointF a = toQt(head[0]), b = toQt(head[1]), d = toQt(head[2]);
    if (s.lines) {
      s.lines->fillTriangle(a, b, d, c);
      return;
    }
    const QPointF points[] = {a, b, d};
    s.p.setPen(Qt::NoPen);
    s.p.setBrush(c);
    s.p.drawPolygon(points, 3);
  }

  // `_connLabel`: one line cut at 180 on a rounded box 10 wider and 6 higher than the text.
  void connLabel(Surface& s, const ConnArt& art) {
    const auto [text, textWidth] = s.text.elidedWithWidth(art.connector.label, kConnLabelPx,
                                                          kConnLabelWeight, kConnLabelMaxWidth);
    const double w = textWidth + 10;
    const double h = s.text.height(kConnLabelPx, kConnLabelWeight) + 6;
    // On its line, or beside it where the box would cover the arrowhead.
    const QPointF centre = toQt(archConnectorLabelCentre(
        art.points, {art.labelPoint.x(), art.labelPoint.y()}, w, h));
    const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
    if (!s.seen(grown(box, 1))) return;
    fillBox(s, box, 5, color(t_.panel));
    const QColor border = color(t_.borderStrong);
    if (s.lines) {
      // Enough chords that the corners stay round at any zoom.
      const int chords = std::clamp(static_cast<int>(std::ceil(5 * doc_.zoom / 2)), 3, 24);
      s.lines->stroke(render::roundedRectOutline(box, 5, chords), 1, border);
    } else {
      s.p.setPen(flatPen(border, 1));
      s.p.setBrush(Qt::NoBrush);
      s.p.drawRoundedRect(box, 5, 5);
    }
    s.text.draw(s.p, text, {centre.x() - textWidth / 2, centre.y()}, color(t_.textSecondary),
                kConnLabelPx, kConnLabelWeight);
  }

  void shapes(Surface& s) {
    for (const ShapeArt* art : plan_.shapes) {
      if (art != nullptr && s.seen(art->cull)) drawShape(s, *art, t_, scale());
    }
  }

  void ink(Surface& s) {
    for (const StrokeArt* art : plan_.strokes) {
      if (art != nullptr) drawStroke(s, *art);
    }
  }

  void conversions(Surface& s) {
    for (const ArchFramePlan::Conversion& c : plan_.conversions) {
      if (c.ink) drawStroke(s, *c.ink);
      layer(s, c.layer, c.opacity, [&](Surface& into) { drawShape(into, c.shape, t_, scale()); });
    }
  }

  // Draws into a layer over `bounds` that is laid on the picture at `opacity`, so that the
  // parts of what is drawn blend with each other first and only then with what lies below.
  template <typename Draw>
  void layer(Surface& s, const QRectF& bounds, double opacity, Draw&& draw) {
    if (!(opacity > 0) || !s.seen(bounds)) return;
    QPaintDevice* device = s.p.device();
    if (device == nullptr) return;
    if (device->devType() != QInternal::Image) {
      // A recording or vector device takes the opacity part by part.
      s.p.save();
      s.p.setClipRect(bounds, Qt::IntersectClip);
      s.p.setOpacity(s.p.opacity() * opacity);
      Surface into(s.p);
      into.view = s.view;
      draw(into);
      s.p.restore();
      return;
    }
    const QTransform toDevice = s.p.deviceTransform();
    const QRect box = toDevice.mapRect(bounds)
                          .intersected(QRectF(0, 0, device->width(), device->height()))
                          .toAlignedRect();
    if (box.isEmpty()) return;
    const auto* target = static_cast<const QImage*>(device);
    QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDotsPerMeterX(target->dotsPerMeterX());
    picture.setDotsPerMeterY(target->dotsPerMeterY());
    picture.fill(Qt::transparent);
    {
      QPainter lp(&picture);
      lp.setRenderHints(s.p.renderHints());
      lp.setTransform(toDevice * QTransform::fromTranslate(-box.left(), -box.top()));
      Surface into(lp);
      into.view = s.view;
      draw(into);
    }
    s.p.save();
    // Laid in device pixels, whatever the painter's own transform.
    s.p.setWorldTransform(toDevice.inverted() * s.p.worldTransform());
    s.p.setOpacity(opacity);
    s.p.drawImage(box.topLeft(), picture);
    s.p.restore();
  }

  // `_selection`: frames and handles of each selected item, and the group's frame.
  void selection(Surface& s) {
    const QColor accent = color(t_.accent);
    for (const QPainterPath& frame : plan_.frames) {
      if (s.seen(grown(frame.boundingRect(), 2 / z()))) dashed(s, frame, 1.3, accent);
    }
    const double pen = 1.3 / z();
    const QColor panel = color(t_.panel);
    // `_handleRect`: a square filled with the panel colour, outlined in the accent.
    for (const QRectF& h : plan_.handles) {
      if (!s.seen(grown(h, pen))) continue;
      fillBox(s, h, 0, panel);
      s.p.setPen(flatPen(accent, pen));
      s.p.setBrush(Qt::NoBrush);
      s.p.drawRect(h);
    }
    // `_handleDot`: a circle of 4 pixels, likewise.
    const double r = 4 / z();
    for (const QPointF& d : plan_.dots) {
      const QRectF box(d.x() - r, d.y() - r, 2 * r, 2 * r);
      if (!s.seen(grown(box, pen))) continue;
      fillBox(s, box, r, panel);
      s.p.setPen(flatPen(accent, pen));
      s.p.setBrush(Qt::NoBrush);
      s.p.drawEllipse(box);
    }
    if (plan_.groupFrame) dashed(s, *plan_.groupFrame, 1.2, render::atOpacity(t_.accent, 0.6));
  }

  void guides(Surface& s) {
    const ArchPainterInputs& in = in_.inputs_;
    if (in.guideXs.isEmpty() && in.guideYs.isEmpty()) return;
    const double top = -doc_.panY / z(), bottom = (size_.height() - doc_.panY) / z();
    const double left = -doc_.panX / z(), right = (size_.width() - doc_.panX) / z();
    const QColor accent = color(t_.accent);
    for (const double x : in.guideXs) {
      if (!isFiniteValue(x)) continue;
      QPainterPath line;
      line.moveTo(x, top);
      line.lineTo(x, bottom);
      dashed(s, line, 1.2, accent);
    }
    for (const double y : in.guideYs) {
      if (!isFiniteValue(y)) continue;
      QPainterPath line;
      line.moveTo(left, y);
      line.lineTo(right, y);
      dashed(s, line, 1.2, accent);
    }
  }

  void marquee(Surface& s) {
    const std::optional<geom::Rect>& m = in_.inputs_.marquee;
    if (!m) return;
    const QRectF r = toQt(*m);
    fillPath(
        s,
        [&] {
          QPainterPath path;
          path.addRect(r);
          return path;
        }(),
        render::atOpacity(t_.accent, 0.1));
    QPainterPath outline;
    outline.addRect(r);
    dashed(s, outline, 1.2, color(t_.accent));
  }

  // `_rulers`: four bands with millimetre ticks and labels, the pointer's marks and the bands'
  // inner borders, in pixels.
  void rulers() {
    Surface s(p_);
    const double W = size_.width(), H = size_.height();
    const QColor band = render::atOpacity(t_.panel, 0.94);
    s.p.setPen(Qt::NoPen);
    s.p.setBrush(band);
    for (const QRectF& r :
         {QRectF(0, 0, W, kRulerBand), QRectF(0, H - kRulerBand, W, kRulerBand),
          QRectF(0, 0, kRulerBand, H), QRectF(W - kRulerBand, 0, kRulerBand, H)}) {
      s.p.drawRect(r);
    }
    const double step = ArchPainter::niceStep(80 / z());
    const QPen tick = flatPen(color(t_.textFaint), 1);
    const QColor label = color(t_.textMuted);
    const double labelHeight = s.small.height(kRulerPx, kRulerWeight);
    if (step > 0 && isFiniteValue(step)) {
      // Counted by an integer from the first tick: a sum of steps would drift, and at a huge pan
      // adding a step would change nothing at all.
      const auto ticks = [&](double pan, double extent, auto&& each) {
        const double last = (extent - pan) / z();
        const double first = std::floor((-pan / z()) / step);
        const double count = std::floor(last / step) - first + 1;
        if (!isFiniteValue(first) || !isFiniteValue(count) || count < 1) return;
        const int n = static_cast<int>(std::min(count, double(kMostRulerTicks)));
        for (int i = 0; i < n; ++i) {
          const double v = (first + i) * step;
          if (v > last) break;
          each(v, v * z() + pan);
        }
      };
      ticks(doc_.panX, W, [&](double v, double x) {
        s.p.setPen(tick);
        s.p.drawLine(QPointF(x, 11), QPointF(x, kRulerBand));
        s.p.drawLine(QPointF(x, H - kRulerBand), QPointF(x, H - 11));
        textAt(s, s.small, ArchPainter::_fmtMm(v), {x + 2, 6}, label, kRulerPx, kRulerWeight);
      });
      ticks(doc_.panY, H, [&](double v, double y) {
        s.p.setPen(tick);
        s.p.drawLine(QPointF(11, y), QPointF(kRulerBand, y));
        s.p.drawLine(QPointF(W - kRulerBand, y), QPointF(W - 11, y));
        // A quarter turn counter-clockwise, reading upwards centred on the tick: the label's
        // start at (W - 13.5, y + half its width), so its middle lies half its height right.
        if (!s.seen(QRectF(W - kRulerBand, y - 200, kRulerBand, 400))) return;
        s.p.save();
        s.p.translate(W - 13.5 + labelHeight / 2, y);
        s.p.rotate(-90);
        s.small.drawTurned(s.p, ArchPainter::_fmtMm(v), label, kRulerPx, kRulerWeight);
        s.p.restore();
      });
    }
    textAt(s, s.small, QStringLiteral("mm"), {2, 3}, label, kRulerPx, kRulerWeight);
    if (const std::optional<geom::Point>& c = in_.inputs_.cursorWorld) {
      const double x = c->x * doc_.zoom + doc_.panX, y = c->y * doc_.zoom + doc_.panY;
      s.p.setPen(flatPen(color(t_.accent), 1.2));
      s.p.drawLine(QPointF(x, 0), QPointF(x, kRulerBand));
      s.p.drawLine(QPointF(x, H - kRulerBand), QPointF(x, H));
      s.p.drawLine(QPointF(0, y), QPointF(kRulerBand, y));
      s.p.drawLine(QPointF(W - kRulerBand, y), QPointF(W, y));
    }
    s.p.setPen(flatPen(color(t_.borderStrong), 1));
    s.p.drawLine(QPointF(0, kRulerBand), QPointF(W, kRulerBand));
    s.p.drawLine(QPointF(0, H - kRulerBand), QPointF(W, H - kRulerBand));
    s.p.drawLine(QPointF(kRulerBand, 0), QPointF(kRulerBand, H));
    s.p.drawLine(QPointF(W - kRulerBand, 0), QPointF(W - kRulerBand, H));
  }

  const ArchPainter& in_;
  const ArchDoc& doc_;
  const Tokens& t_;
  const ArchFramePlan& plan_;
  QPainter& p_;
  QSizeF size_;
};

void ArchPainter::paint(QPainter& painter, QSizeF size, ArchPaintPart part) const {
  ArchFrame(*this, painter, size).run(part);
}

void ArchPainter::paintFrame(QImage& image, QSizeF size, const QColor& background,
                             render::StripBalance* balance) const {
  prepare();
  ArchPaintKept& kept = this->kept();
  const ArchDoc& d = arch_;
  const QRgb fill = background.rgba();
  // The same view of the same layers on the same image.
  const auto sameView = [&](const ArchPaintKept::Picture& p) {
    return p.image.size() == image.size() && p.image.format() == image.format() &&
           p.image.devicePixelRatio() == image.devicePixelRatio() && sameList(p.layers, d.layers) &&
           p.zoom == d.zoom && p.panX == d.panX && p.panY == d.panY && p.gridSize == d.gridSize &&
           p.tokens == tokens_ && p.showSheet == inputs_.showSheet && p.size == size &&
           p.background == fill;
  };
  const auto same = [&](const ArchPaintKept::Picture& p) {
    return sameView(p) && sameList(p.shapes, d.shapes) && sameList(p.connectors, d.connectors) &&
           sameList(p.strokes, d.strokes);
  };
  // After an edit that changed some items in place (a shape moved, a label renamed), what of the
  // canvas holds them, before and after, in device pixels; none when the edit changed more than
  // that (items added, removed or reordered) or most of the frame.
  const auto editedArea = [&](const ArchPaintKept::Picture& p) -> std::optional<QRect> {
    if (!sameView(p) || image.devicePixelRatio() != 1 ||
        p.shapeArts.size() != kept.shapeArts.size() || p.connArts.size() != kept.connArts.size() ||
        p.strokeArts.size() != kept.strokeArts.size()) {
      return std::nullopt;
    }
    QRectF world;
    bool inPlace = true;
    const auto compare = [&](const auto& before, const auto& now, auto&& idOf) {
      for (size_t i = 0; i < now.size() && inPlace; ++i) {
        if (before[i] == now[i]) continue;
        if (idOf(*before[i]) != idOf(*now[i])) inPlace = false;
        world = unite(world, unite(before[i]->cull, now[i]->cull));
      }
    };
    compare(p.shapeArts, kept.shapeArts, [](const ShapeArt& a) { return a.shape.id; });
    compare(p.connArts, kept.connArts, [](const ConnArt& a) { return a.connector.id; });
    compare(p.strokeArts, kept.strokeArts, [](const StrokeArt& a) { return a.stroke.id; });
    if (!inPlace) return std::nullopt;
    if (world.isNull()) return QRect();
    const double k = d.zoom;
    if (!(k > 0) || !std::isfinite(k) || !std::isfinite(d.panX) || !std::isfinite(d.panY)) {
      return std::nullopt;
    }
    // A pixel more on every side for the softened edges.
    const QRectF canvas(world.left() * k + d.panX - 1, world.top() * k + d.panY - 1,
                        world.width() * k + 2, world.height() * k + 2);
    if (!(std::isfinite(canvas.left()) && std::isfinite(canvas.right()) &&
          std::isfinite(canvas.top()) && std::isfinite(canvas.bottom()))) {
      return std::nullopt;
    }
    const QRect area = canvas.toAlignedRect() & image.rect();
    if (static_cast<double>(area.width()) * area.height() > 0.4 * image.width() * image.height()) {
      return std::nullopt;
    }
    return area;
  };
  // After a pan by whole pixels of an otherwise unchanged view, how far the kept picture moved;
  // none when anything else changed or the pan uncovers much of the canvas.
  const auto pannedBy = [&](const ArchPaintKept::Picture& p) -> std::optional<QPoint> {
    if (image.devicePixelRatio() != 1 || p.image.devicePixelRatio() != 1 ||
        p.image.size() != image.size() || p.image.format() != image.format() ||
        !sameList(p.layers, d.layers) || p.zoom != d.zoom || p.gridSize != d.gridSize ||
        p.tokens != tokens_ || p.showSheet != inputs_.showSheet || p.size != size ||
        p.background != fill || !sameList(p.shapes, d.shapes) ||
        !sameList(p.connectors, d.connectors) || !sameList(p.strokes, d.strokes)) {
      return std::nullopt;
    }
    const double dx = d.panX - p.panX, dy = d.panY - p.panY;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    const double rx = std::round(dx), ry = std::round(dy);
    // Every item lands on the same sub-pixel place as before, so its pixels only move.
    if (std::abs(dx - rx) > 1e-9 || std::abs(dy - ry) > 1e-9) return std::nullopt;
    const double w = image.width(), h = image.height();
    if (std::abs(rx) >= w || std::abs(ry) >= h) return std::nullopt;
    const double uncovered = std::abs(rx) * h + std::abs(ry) * w - std::abs(rx * ry);
    if (uncovered > 0.4 * w * h) return std::nullopt;
    return QPoint(static_cast<int>(rx), static_cast<int>(ry));
  };
  const bool previews = previewsItems();
  const auto strips = [&](ArchPaintPart part) {
    render::paintInStrips(
        image,
        [&](QPainter& p) {
          // Each strip fills its own pixels; a fill this large through a painter Qt would split
          // over its global pool and wait for.
          static_cast<QImage*>(p.device())->fill(background);
          paint(p, size, part);
        },
        0, balance);
  };
  const auto overlays = [&] {
    // In strips as well: over the whole image Qt would hand the rulers' long fills to its global
    // pool and wait for them.
    render::paintInStrips(image, [&](QPainter& p) { paint(p, size, ArchPaintPart::overlays); });
  };
  // `area` of the items painted again as a paint of everything paints there.
  const auto repaintItems = [&](const QRect& area) {
    if (area.isEmpty()) return;
    render::paintArea(image, area, [&](QPainter& painter) {
      painter.fillRect(area, background);
      paint(painter, size, ArchPaintPart::items);
    });
  };
  // The kept picture, with `area` of its items painted again.
  const auto fromKept = [&](const QRect& area) {
    std::memcpy(image.bits(), kept.picture->image.constBits(),
                static_cast<size_t>(image.sizeInBytes()));
    repaintItems(area);
  };
  // The kept picture moved by `shift`, with the bands the move uncovered painted again.
  const auto fromKeptMoved = [&](QPoint shift) {
    const int w = image.width(), h = image.height();
    const int bytes = image.depth() / 8;
    const int dx = shift.x(), dy = shift.y();
    const QImage& from = kept.picture->image;
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
    for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y) {
      std::memcpy(image.scanLine(y) + static_cast<qsizetype>(x0) * bytes,
                  from.constScanLine(y - dy) + static_cast<qsizetype>(x0 - dx) * bytes,
                  static_cast<size_t>(x1 - x0) * static_cast<size_t>(bytes));
    }
    repaintItems(dx > 0 ? QRect(0, 0, dx, h) : QRect(w + dx, 0, -dx, h));
    repaintItems(dy > 0 ? QRect(0, 0, w, dy) : QRect(0, h + dy, w, -dy));
  };
  if (previews) {
    // The items differ from the document's only where the previews are and were (a drag, a
    // resize, an edited connector): the kept picture with that area painted again, when the
    // picture is this view's and the area small. The kept picture stays the document's.
    if (kept.picture && same(*kept.picture) && image.devicePixelRatio() == 1) {
      const ArchFramePlan& p = plan();
      const double k = d.zoom;
      std::optional<QRect> area;
      if (p.changed.isNull()) {
        area = QRect();
      } else if (k > 0 && std::isfinite(k) && std::isfinite(d.panX) && std::isfinite(d.panY)) {
        const QRectF canvas(p.changed.left() * k + d.panX - 1, p.changed.top() * k + d.panY - 1,
                            p.changed.width() * k + 2, p.changed.height() * k + 2);
        if (std::isfinite(canvas.left()) && std::isfinite(canvas.right()) &&
            std::isfinite(canvas.top()) && std::isfinite(canvas.bottom())) {
          area = canvas.toAlignedRect() & image.rect();
        }
      }
      if (area && static_cast<double>(area->width()) * area->height() <=
                      0.4 * image.width() * image.height()) {
        fromKept(*area);
        overlays();
        return;
      }
    }
    strips(ArchPaintPart::all);
    return;
  }
  std::optional<QRect> edited;
  if (kept.picture && same(*kept.picture)) {
    fromKept(QRect());
  } else {
    std::optional<QPoint> panned;
    if (kept.picture) panned = pannedBy(*kept.picture);
    if (kept.picture && !panned) edited = editedArea(*kept.picture);
    if (panned) {
      fromKeptMoved(*panned);
    } else if (edited) {
      // The kept picture with the edited items' area painted again.
      fromKept(*edited);
    } else {
      strips(ArchPaintPart::items);
    }
    ArchPaintKept::Picture& p = kept.picture ? *kept.picture : kept.picture.emplace();
    if (p.image.size() == image.size() && p.image.format() == image.format()) {
      std::memcpy(p.image.bits(), image.constBits(), static_cast<size_t>(image.sizeInBytes()));
      p.image.setDevicePixelRatio(image.devicePixelRatio());
    } else {
      p.image = image.copy();
    }
    p.shapes = d.shapes;
    p.connectors = d.connectors;
    p.strokes = d.strokes;
    p.layers = d.layers;
    p.zoom = d.zoom;
    p.panX = d.panX;
    p.panY = d.panY;
    p.gridSize = d.gridSize;
    p.tokens = tokens_;
    p.showSheet = inputs_.showSheet;
    p.size = size;
    p.background = fill;
    p.shapeArts = kept.shapeArts;
    p.connArts = kept.connArts;
    p.strokeArts = kept.strokeArts;
  }
  overlays();
}

double ArchPainter::niceStep(double raw) {
  if (!(raw > 0) || !isFiniteValue(raw)) return raw;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * p >= raw) return m * p;
  }
  return 10 * p;
}

QString ArchPainter::_fmtMm(double v) {
  const double whole = std::round(v);
  if (std::abs(v - whole) < 0.05) {
    if (std::abs(whole) < 9e15) return QString::number(static_cast<qint64>(whole));
    return QString::number(whole, 'f', 0);
  }
  return numfmt::fixedQ(v, 1);
}
