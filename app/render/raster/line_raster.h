// Thin translucent lines and ring sectors drawn straight into the pixels of an image.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace render {

// Strokes polylines with round caps and joins, and fills ring sectors, triangles and rounded
// rectangles, into the 32-bit premultiplied image a painter is drawing on. A stroke is a union:
// where the parts of one polyline overlap (joins, arcs folded into short chords, a route doubling
// back) each pixel takes the colour once, at its strongest coverage. Coverage is the pixel
// centre's distance to the polyline against half the pen width (or to the shape's edge),
// softened over one pixel.
//
// Why: the dependency routes of a chart are thousands of long lines, a dial thousands of bands
// and a bar chart thousands of bars. Qt's raster engine (6.4), from any thread outside its global
// pool, hands every fill of more than 95 spans to that pool and waits for it, which for thousands
// of long thin lines costs more than the pixels themselves, on one thread and more so on several.
// On a Qt upgrade, check whether the hand-off still begins at that many spans.
class LineRaster {
 public:
  // A raster for the painter's device, or none when it cannot draw there directly: another kind
  // of device or pixel format, a clip, or a transform that rotates, shears or scales the two axes
  // differently. Then the caller strokes with the painter.
  static std::unique_ptr<LineRaster> forPainter(QPainter& painter);
  ~LineRaster();
  LineRaster(const LineRaster&) = delete;
  LineRaster& operator=(const LineRaster&) = delete;

  // Polylines in the painter's coordinates (at the time forPainter was called) and a pen width
  // in the same units.
  void stroke(const QPolygonF& polyline, double width, const QColor& color);
  // Every subpath of the path, curves flattened. With `merge` above 0, a point that lies closer
  // than that many device pixels to the last one kept is left out (the ends of a subpath stay):
  // a small shape or a stroke of ink seen from far off flattens into many chords shorter than a
  // pixel, each costing as much as a long one, and merging them moves the line by less than
  // `merge`.
  void stroke(const QPainterPath& path, double width, const QColor& color, double merge = 0);
  // Lone segments of one stroke, as a path of them: the parts of a route in view.
  void stroke(const QLineF* lines, qsizetype count, double width, const QColor& color);
  // The polyline dashed as dashPolyline dashes it: dash k covers the lengths [k period,
  // k period + on] along it, the last cut at its end, all of them one stroke with round ends (the
  // pieces of a dash that runs round a corner, and dashes whose softened edges meet far out, are
  // one union). Each segment's dashes are laid into the coverage in one go: a dashed line costs
  // about what the line does, not a stroke per dash.
  void strokeDashed(const QPolygonF& polyline, double on, double period, double width,
                    const QColor& color);
  // The same for a route given in runs: each a polyline that starts `start` along the route, for
  // a route whose parts out of view are left out (a long arc, say); `total` is its whole length.
  struct DashedRun {
    QPolygonF points;
    double start = 0;
  };
  void strokeDashed(const DashedRun* runs, qsizetype count, double total, double on, double period,
                    double width, const QColor& color);

  // A shape of one or more ring sectors that takes each pixel once, at its strongest coverage:
  // add them, then fill it.
  //
  // The ring between the radii `inner` and `outer` about `centre` from the angle `from` to `to`
  // (radians, from the x axis towards the y axis, to >= from; a whole turn or more is the whole
  // ring) with every point within `round` of it added: round 0 gives square ends, a ring of no
  // thickness and round w / 2 an arc stroked w wide with round ends. Lengths in the painter's
  // units.
  void addSector(QPointF centre, double inner, double outer, double from, double to, double round);
  void fill(const QColor& color);
  // A triangle filled (an arrow head), its coverage from the pixel centre's distance outside its
  // nearest edge, softened over one pixel; nothing for one of no area.
  void fillTriangle(QPointF a, QPointF b, QPointF c, const QColor& color);
  // A convex polygon filled the same way (diamonds, hexagons); nothing for one of no area or
  // one that is not convex.
  void fillConvex(const QPolygonF& polygon, const QColor& color);
  // The ellipse inscribed in the rectangle, filled, and its outline stroked `width` wide: the
  // coverage from the pixel centre's distance to the ellipse, softened over one pixel (near the
  // edge the distance is estimated from the ellipse's equation, exact on a circle; for a pen
  // wider than two pixels it is found by iteration).
  void fillEllipse(const QRectF& rect, const QColor& color);
  void strokeEllipse(const QRectF& rect, double width, const QColor& color);
  // Discs of one radius about the centres (the dots of a grid), each as the disc fillRoundedRect
  // gives for a square rounded by half its side, at a fraction of its cost.
  void fillDots(const std::vector<QPointF>& centres, double radius, const QColor& color);
  // A rectangle with its corners rounded by `radius`, taken as at most half its width and
  // height: in a corner the coverage comes from the pixel centre's distance to the arc, softened
  // over one pixel, elsewhere it is the share of the pixel inside, as Qt fills drawRoundedRect.
  void fillRoundedRect(const QRectF& rect, double radius, const QColor& color);
  // The outline of such a rectangle (a circle when it is a square rounded by half its side)
  // stroked `width` wide with round joins: the pixels whose centres lie within width / 2 of it,
  // softened over one pixel as the strokes are, each blended once. Far cheaper than stroking its
  // outline as a polyline, which a small shape's many short chords make costly.
  void strokeRoundedRect(const QRectF& rect, double radius, double width, const QColor& color);
  // One sector on its own, as addSector then fill, its pixels blended as they are covered.
  void fillSector(QPointF centre, double inner, double outer, double from, double to, double round,
                  const QColor& color);
  // Whole rings about one centre, each from `inner` to `outer` in its colour, filled one after
  // the other as fillSector fills each (square ends, the whole turn), in one pass over the rows:
  // a band with its borders, say.
  struct Ring {
    double inner;
    double outer;
    QColor color;
  };
  void fillRings(QPointF centre, const std::vector<Ring>& rings);

 private:
  LineRaster(QImage& image, const QTransform& toDevice, double scale);
  // The rows skipTop to skipBottom are left out where the segment is vertical, the columns
  // skipLeft to skipRight where it is horizontal (see stroke).
  void addSegment(QPointF a, QPointF b, double half, int skipTop = 1, int skipBottom = 0,
                  int skipLeft = 1, int skipRight = 0);
  void touch(int y, int first, int last);
  // What strokeDashed lays along each segment, in device pixels.
  struct Dashes {
    double on, period, total;
    double half, reach, reach2, inner2;
    QRgb premultiplied;  // the colour
  };
  // Segment `self` of the stroke, whose box is boxes_[self].
  void addDashedSegment(QPointF a, QPointF b, double along, double len, const Dashes& dashes,
                        size_t self);
  // A stroke of one segment, from a to b in device pixels.
  void strokeSegment(QPointF a, QPointF b, double half, const QColor& color);
  // Lone segments in device pixels, each from a[i] to b[i].
  void strokeSegments(const QPointF* a, const QPointF* b, qsizetype count, double half,
                      const QColor& color);
  void blendColumns(const QColor& color);
  void blendSpans(const QColor& color);

  QTransform toDevice_;
  double scale_;  // device pixels per unit of the painter's coordinates
  int width_;
  int height_;
  uchar* pixels_;  // taken once: scanLine() on the image checks for sharing on every call
  qsizetype stride_;
  std::vector<std::uint8_t> coverage_;  // one byte per pixel, kept at zero between strokes
  struct Touched {
    int top;
    int bottom;
    int first;
    int last;
  };
  // The rows and columns whose pixel centres lie within `reach` of the span from a to b on each
  // axis: all that a segment from a to b can cover. None (top > bottom) when its ends are not
  // finite or it misses the image.
  Touched boxWithin(QPointF a, QPointF b, double reach) const;
  // The rows and columns each segment reached, while stroking: a box for an axis-aligned one,
  // else one entry a row.
  std::vector<Touched> touched_;
  // The same for horizontal segments, whose rows have one coverage across most of their length.
  std::vector<Touched> even_;
  std::vector<std::uint8_t> profile_;  // one axis-aligned segment's coverage per column
  // The middle rows of a polyline's vertical segments that no other part of it reaches: their
  // coverage is the same on every row, so they are blended straight from it.
  struct Column {
    int top;
    int bottom;
    int first;
    int last;
    double x;
    double reach;
  };
  std::vector<Column> columns_;
  // The same across for horizontal segments: one coverage along each row (`x` is then the
  // segment's y).
  std::vector<Column> spans_;
  struct Direct;
  const Direct* direct_ = nullptr;  // while a stroke's rows are blended without the buffer
  std::vector<QPointF> points_;     // the polyline in device pixels, while stroking
  std::vector<Touched> boxes_;      // and what each of its segments can reach
};

}  // namespace render
